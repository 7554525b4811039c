/*
 * Finds a process's direct children in the process table and measures how often their threads go
 * to sleep, from the counters in /proc. A caller takes two snapshots with
 * voluntary_switches_of_tree and hands them to switches_between, which matches threads by id.
 */
#include "gtk/process_tree.hpp"

#include "common/process_table.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

namespace gtk_test {

namespace {

std::string first_line(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

}  // namespace

// The root comes first and is listed even if it is not in the table. Only direct children follow,
// not grandchildren.
std::vector<int> process_tree(int pid) {
    std::vector<int> tree{pid};
    for (const auto& process : testing_support::process_table())
        if (process.parent == pid) tree.push_back(process.pid);
    return tree;
}

std::vector<std::string> running_children(int pid) {
    std::vector<std::string> names;
    for (const auto& process : testing_support::process_table())
        if (process.parent == pid && process.running) names.push_back(testing_support::process_name(process.pid));
    return names;
}

std::map<int, ThreadSwitches> voluntary_switches_of_tree(int pid) {
    std::map<int, ThreadSwitches> switches;
    for (const int process : process_tree(pid)) {
        const std::filesystem::path folder = "/proc/" + std::to_string(process);
        const std::string process_name = first_line(folder / "comm");
        std::error_code error;
        // A process that ended since the table was read gives an empty range through the error
        // code, so it adds no threads.
        for (const auto& task : std::filesystem::directory_iterator(folder / "task", error)) {
            std::ifstream status(task.path() / "status");
            std::string line;
            // Matching from the start of the line keeps out nonvoluntary_ctxt_switches. The number
            // is what follows the colon; stol skips the tab before it.
            while (std::getline(status, line))
                if (line.starts_with("voluntary_ctxt_switches:"))
                    switches[std::stoi(task.path().filename().string())] = {
                        process_name + "/" + first_line(task.path() / "comm"), std::stol(line.substr(line.find(':') + 1))};
        }
    }
    return switches;
}

std::vector<ThreadSwitches> switches_between(const std::map<int, ThreadSwitches>& before,
                                             const std::map<int, ThreadSwitches>& after) {
    std::vector<ThreadSwitches> woken;
    for (const auto& [thread, now] : after) {
        const auto earlier = before.find(thread);
        // A thread at 150 before and 180 after counts 30; one seen only after, at 12, counts 12.
        // Threads that ended in between are dropped, as the loop walks only the later snapshot.
        const long count = now.count - (earlier == before.end() ? 0 : earlier->second.count);
        if (count > 0) woken.push_back({now.name, count});
    }
    std::sort(woken.begin(), woken.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
    return woken;
}

}  // namespace gtk_test
