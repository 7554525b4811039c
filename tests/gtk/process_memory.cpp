#include "gtk/process_memory.hpp"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace gtk_test {

namespace {

ProcessMemory read_memory(int pid) {
    ProcessMemory memory{pid, "", 0, 0, 0};
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, memory.name);
    std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string line;
    std::getline(rollup, line);  // the address range the figures sum up
    while (std::getline(rollup, line)) {
        std::istringstream fields(line);
        std::string key;
        long value = 0;
        fields >> key >> value;
        if (key == "Rss:") memory.rss_kb = value;
        if (key == "Pss:") memory.pss_kb = value;
        if (key == "Private_Clean:" || key == "Private_Dirty:") memory.uss_kb += value;
    }
    return memory;
}

int parent_of(const std::filesystem::path& stat) {
    std::ifstream in(stat);
    std::string text;
    std::getline(in, text);
    // The name in parentheses may hold spaces: fields follow its closing one.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::istringstream fields(text.substr(close + 2));
    char state = 0;
    int parent = 0;
    fields >> state >> parent;
    return parent;
}

}  // namespace

std::vector<ProcessMemory> memory_of_tree(int pid) {
    std::vector<ProcessMemory> tree{read_memory(pid)};
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        if (parent_of(entry.path() / "stat") == pid) tree.push_back(read_memory(std::stoi(name)));
    }
    return tree;
}

}  // namespace gtk_test
