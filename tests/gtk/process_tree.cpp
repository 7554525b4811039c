#include "gtk/process_tree.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace gtk_test {

namespace {

struct Stat {
    char state = 0;
    int parent = 0;
};

Stat stat_of(const std::filesystem::path& stat) {
    std::ifstream in(stat);
    std::string text;
    std::getline(in, text);
    // The name in parentheses may hold spaces: fields follow its closing one.
    const auto close = text.rfind(')');
    if (close == std::string::npos) return {};
    std::istringstream fields(text.substr(close + 2));
    Stat read;
    fields >> read.state >> read.parent;
    return read;
}

std::string first_line(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool all_digits(const std::string& name) {
    return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::vector<int> process_tree(int pid) {
    std::vector<int> tree{pid};
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const auto name = entry.path().filename().string();
        if (all_digits(name) && stat_of(entry.path() / "stat").parent == pid) tree.push_back(std::stoi(name));
    }
    return tree;
}

std::vector<std::string> running_children(int pid) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const auto name = entry.path().filename().string();
        if (!all_digits(name)) continue;
        const Stat stat = stat_of(entry.path() / "stat");
        if (stat.parent == pid && stat.state != 'Z') names.push_back(first_line(entry.path() / "comm"));
    }
    return names;
}

std::map<int, ThreadSwitches> voluntary_switches_of_tree(int pid) {
    std::map<int, ThreadSwitches> switches;
    for (const int process : process_tree(pid)) {
        const std::filesystem::path folder = "/proc/" + std::to_string(process);
        const std::string process_name = first_line(folder / "comm");
        std::error_code error;
        for (const auto& task : std::filesystem::directory_iterator(folder / "task", error)) {
            std::ifstream status(task.path() / "status");
            std::string line;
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
        const long count = now.count - (earlier == before.end() ? 0 : earlier->second.count);
        if (count > 0) woken.push_back({now.name, count});
    }
    std::sort(woken.begin(), woken.end(), [](const auto& a, const auto& b) { return a.count > b.count; });
    return woken;
}

}  // namespace gtk_test
