#pragma once

#include <stop_token>

namespace runtime {

// What a task watches to learn that the runtime is shutting down.
using StopToken = std::stop_token;

}  // namespace runtime
