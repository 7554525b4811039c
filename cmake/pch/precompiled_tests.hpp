// The test suites' heavy headers, parsed once per suite.
#pragma GCC system_header
#include "precompiled.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
