#pragma once

#include <string>
#include <vector>

namespace testing_support {

// One process of this machine, as /proc tells it.
struct ProcessEntry {
    int pid = 0;
    int parent = 0;
    // An ended process not yet reaped ('Z') has done all it will.
    bool running = false;
};

// Every process there is now; one that ends while it is read is left out.
std::vector<ProcessEntry> process_table();

// The process's name as the kernel shortens it (15 bytes).
std::string process_name(int pid);

// Whether the process runs with `pair` ("NAME=value") in its environment.
bool has_environment(int pid, const std::string& pair);

}  // namespace testing_support
