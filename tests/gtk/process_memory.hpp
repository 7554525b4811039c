#pragma once

#include <string>
#include <vector>

namespace gtk_test {

// Resident and proportional set sizes of a process, from smaps_rollup.
struct ProcessMemory {
    int pid = 0;
    std::string name;
    long rss_kb = 0;
    long pss_kb = 0;
};

// The process and its children (the web engine's helpers).
std::vector<ProcessMemory> memory_of_tree(int pid);

}  // namespace gtk_test
