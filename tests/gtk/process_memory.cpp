/*
 * Reads the memory figures of a process and its direct children from /proc, one record per process
 * in the order process_tree gives them.
 */
#include "gtk/process_memory.hpp"

#include "gtk/process_tree.hpp"

#include <fstream>
#include <sstream>

namespace gtk_test {

namespace {

ProcessMemory read_memory(int pid) {
    ProcessMemory memory{pid, "", 0, 0, 0};
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::getline(comm, memory.name);
    // A process that has ended, or whose file cannot be read, keeps zeros here instead of failing.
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
        // Unique size is the sum of two lines: 120 kB clean and 880 kB dirty give 1000.
        if (key == "Private_Clean:" || key == "Private_Dirty:") memory.uss_kb += value;
    }
    return memory;
}

}  // namespace

std::vector<ProcessMemory> memory_of_tree(int pid) {
    std::vector<ProcessMemory> tree;
    for (const int process : process_tree(pid)) tree.push_back(read_memory(process));
    return tree;
}

}  // namespace gtk_test
