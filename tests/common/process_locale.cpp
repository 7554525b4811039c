/*
 * Saves the process's locale name as its own string before switching, since a later setlocale may
 * overwrite the returned text.
 */
#include "common/process_locale.hpp"

#include <clocale>

namespace testing_support {

ScopedProcessLocale::ScopedProcessLocale(const char* name)
    : previous_(std::setlocale(LC_ALL, nullptr)), active_(std::setlocale(LC_ALL, name) != nullptr) {}

ScopedProcessLocale::~ScopedProcessLocale() { std::setlocale(LC_ALL, previous_.c_str()); }

}  // namespace testing_support
