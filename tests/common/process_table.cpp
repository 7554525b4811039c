/*
 * Answers questions about running processes from the kernel's /proc folders: which exist, what
 * they are called and what is in their environment. Nothing is cached, so each call opens the
 * files again and two calls can differ. A process whose file cannot be read gives no entry, an
 * empty name or false.
 */
#include "common/process_table.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace testing_support {

namespace {

std::filesystem::path folder_of(int pid) { return "/proc/" + std::to_string(pid); }

}  // namespace

std::vector<ProcessEntry> process_table() {
    std::vector<ProcessEntry> table;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        // Only folders named entirely in digits are processes, which also leaves std::stoi below
        // nothing but digits to read.
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream in(entry.path() / "stat");
        std::string text;
        if (!std::getline(in, text)) continue;
        // The name in parentheses may hold spaces: fields follow its closing one.
        const auto close = text.rfind(')');
        // For "7 (a) b) S 1" the last parenthesis is the second one, and the text two characters
        // on is "S 1": state, then parent.
        if (close == std::string::npos || close + 2 >= text.size()) continue;
        std::istringstream fields(text.substr(close + 2));
        char state = 0;
        ProcessEntry process{.pid = std::stoi(name)};
        if (!(fields >> state >> process.parent)) continue;
        process.running = state != 'Z';
        table.push_back(process);
    }
    return table;
}

std::string process_name(int pid) {
    std::ifstream in(folder_of(pid) / "comm");
    std::string line;
    std::getline(in, line);
    return line;
}

bool has_environment(int pid, const std::string& pair) {
    std::ifstream environment(folder_of(pid) / "environ", std::ios::binary);
    // Entries in environ end in a NUL, not a newline, and are compared whole: "A=1" does not match
    // "A=10".
    for (std::string entry; std::getline(environment, entry, '\0');)
        if (entry == pair) return true;
    return false;
}

}  // namespace testing_support
