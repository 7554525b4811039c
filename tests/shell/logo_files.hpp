#pragma once

#include "context/context.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace logo_files {

inline constexpr std::string_view keys[] = {"claude", "codex", "gemini-cli", "copilot", "cursor"};

// A provider logo as the build embeds it, or the committed file when this
// build has no embedded page.
inline std::string bytes(std::string_view key) {
    const std::string name = std::string(key) + ".png";
    if (auto embedded = context::asset("/providers/" + name)) return *embedded;
    std::ifstream in(std::filesystem::path(PELSO_SOURCE_DIR) / "web" / "public" / "providers" / name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace logo_files
