#pragma once

#include <string_view>

namespace updater {

// Whether the bytes are an ELF program for the machine this build runs on.
bool is_program_for_this_system(std::string_view bytes);

}  // namespace updater
