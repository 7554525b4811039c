#pragma once

#include "json/json.hpp"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

// pelso-harness as a child process with pipes: commands in, JSON lines out.
class HarnessProcess {
public:
    HarnessProcess(const std::filesystem::path& program, const std::filesystem::path& data_dir,
                   const std::optional<json::Value>& config = std::nullopt);
    ~HarnessProcess();
    HarnessProcess(const HarnessProcess&) = delete;
    HarnessProcess& operator=(const HarnessProcess&) = delete;

    // Sends a command line and returns its id.
    int send(const std::string& command, const json::Value& args = json::Value::object());
    void send_raw(const std::string& line);
    // Closes the child's standard input.
    void close_input();

    // The next line matching `want`, waiting up to `limit`; earlier lines are kept.
    std::optional<json::Value> wait_for(const std::function<bool(const json::Value&)>& want,
                                        std::chrono::milliseconds limit = std::chrono::seconds(30));
    std::optional<json::Value> answer(int id, std::chrono::milliseconds limit = std::chrono::seconds(30));
    // Every line received so far, in order.
    std::vector<json::Value> lines() const;
    // The exit status once the child ended, waiting up to `limit`.
    std::optional<int> wait_exit(std::chrono::milliseconds limit = std::chrono::seconds(30));

private:
    void read_output(int fd);

    int pid_ = -1;
    int input_ = -1;
    int next_id_ = 1;
    std::thread reader_;
    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<json::Value> lines_;
    bool output_closed_ = false;
    std::filesystem::path config_path_;
    std::optional<int> exit_status_;
};

}  // namespace testing_support
