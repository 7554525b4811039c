#pragma once

#include <map>
#include <string>
#include <vector>

namespace gtk_test {

// The process and its children (the web engine's helpers).
std::vector<int> process_tree(int pid);

// The names of the children of `pid` that still run: one that has ended but
// is not yet reaped has done all it will.
std::vector<std::string> running_children(int pid);

struct ThreadSwitches {
    std::string name;  // "<process>/<thread>", as the kernel shortens them
    long count = 0;
};

// Voluntary context switches so far of every thread of the tree, by thread
// id: each one is a thread going to sleep, so their growth over a quiet spell
// counts how often the processes wake.
std::map<int, ThreadSwitches> voluntary_switches_of_tree(int pid);

// Switches from `before` to `after` by thread, busiest first; a thread born
// in between counts from zero.
std::vector<ThreadSwitches> switches_between(const std::map<int, ThreadSwitches>& before,
                                             const std::map<int, ThreadSwitches>& after);

}  // namespace gtk_test
