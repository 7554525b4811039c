#pragma once

#include <string>
#include <vector>

namespace gtk_test {

// Resident, proportional and unique set sizes of a process, from
// smaps_rollup. The unique size (pages no other process maps) does not move
// with what else runs on the machine, as the proportional one does.
struct ProcessMemory {
    int pid = 0;
    std::string name;
    long rss_kb = 0;
    long pss_kb = 0;
    long uss_kb = 0;
};

// The process and its children (the web engine's helpers).
std::vector<ProcessMemory> memory_of_tree(int pid);

}  // namespace gtk_test
