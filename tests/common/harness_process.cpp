/*
 * Runs a program as a child process, writes commands to its standard input one per line and parses
 * its standard output as JSON lines on a reader thread. The reader shares lines_ and
 * output_closed_ with the calling threads under mutex_ and signals arrived_ after each change, and
 * answers find their commands by id. Teardown has an order: the input closes first, so a child
 * that stops at end of input can leave by itself, then the child is reaped, then the reader is
 * joined.
 */
#include "common/harness_process.hpp"

#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {

HarnessProcess::HarnessProcess(const std::filesystem::path& program, const std::filesystem::path& data_dir,
                               const std::optional<json::Value>& config) {
    std::vector<std::string> args{program.string(), "--data-dir", data_dir.string()};
    if (config) {
        // The file lies beside the data directory, not in it: /tmp/a/data gives
        // /tmp/a/data-harness.json.
        config_path_ = data_dir.parent_path() / (data_dir.filename().string() + "-harness.json");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the child starts.
        std::ofstream(config_path_) << config->dump();
        args.push_back("--config");
        args.push_back(config_path_.string());
    }
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[0]);
        ::close(in[1]);
        ::close(out[0]);
        ::close(out[1]);
        // These pointers lead into the strings of args, which must stay unchanged until execv; the
        // null pointer ends the list.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    input_ = in[1];
    // The parent's copy of the write end is closed by now; left open, it would keep the reader
    // from ever seeing end of file. The reader owns this descriptor and closes it.
    reader_ = std::thread([this, fd = out[0]] { read_output(fd); });
}

HarnessProcess::~HarnessProcess() {
    close_input();
    if (!wait_exit(std::chrono::seconds(10))) {
        ::kill(pid_, SIGKILL);
        wait_exit(std::chrono::seconds(10));
    }
    if (reader_.joinable()) reader_.join();
    if (!config_path_.empty()) std::filesystem::remove(config_path_);
}

int HarnessProcess::send(const std::string& command, const json::Value& args) {
    const int id = next_id_++;
    send_raw(json::Value{{"id", id}, {"cmd", command}, {"args", args}}.dump());
    return id;
}

// A pipe may take only part of the text, so the loop goes on from what was written. After
// close_input the descriptor is -1 and this throws.
void HarnessProcess::send_raw(const std::string& line) {
    const std::string text = line + "\n";
    std::size_t written = 0;
    while (written < text.size()) {
        const auto n = ::write(input_, text.data() + written, text.size() - written);
        if (n <= 0) throw std::runtime_error("write to the harness failed");
        written += static_cast<std::size_t>(n);
    }
}

void HarnessProcess::close_input() {
    if (input_ >= 0) ::close(input_);
    // The -1 lets the destructor call this again after a test already did.
    input_ = -1;
}

// Reads come in arbitrary pieces, so a partial line stays in the buffer until its newline arrives.
// Text after the last newline is dropped at the end.
void HarnessProcess::read_output(int fd) {
    std::string buffer;
    char chunk[4096];
    while (true) {
        const auto n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        buffer.append(chunk, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = buffer.find('\n')) != std::string::npos) {
            auto line = json::Value::parse(buffer.substr(0, end), nullptr, false);
            buffer.erase(0, end + 1);
            std::lock_guard lock(mutex_);
            // Parsing reports failure by a discarded value instead of throwing; a bad line still
            // takes its place in the order, as a plain string.
            lines_.push_back(line.is_discarded() ? json::Value("unparsable line") : std::move(line));
            arrived_.notify_all();
        }
    }
    ::close(fd);
    std::lock_guard lock(mutex_);
    output_closed_ = true;
    arrived_.notify_all();
}

// Each call searches from the first line, so a line found before can be found again. `want` runs
// with mutex_ held and must not call back into lines() or wait_for().
std::optional<json::Value> HarnessProcess::wait_for(const std::function<bool(const json::Value&)>& want,
                                                    std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    std::size_t seen = 0;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        for (; seen < lines_.size(); ++seen)
            if (want(lines_[seen])) return lines_[seen];
        // Checked only after the scan, so lines that came just before the end still match.
        if (output_closed_) return std::nullopt;
        // On a timeout with unseen lines the loop scans once more before giving up.
        if (arrived_.wait_until(lock, deadline) == std::cv_status::timeout && seen == lines_.size())
            return std::nullopt;
    }
}

std::optional<json::Value> HarnessProcess::answer(int id, std::chrono::milliseconds limit) {
    return wait_for(
        [id](const json::Value& line) {
            return line.is_object() && line.contains("id") && line["id"].is_number_integer() && line["id"] == id;
        },
        limit);
}

std::vector<json::Value> HarnessProcess::lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
}

std::optional<int> HarnessProcess::wait_exit(std::chrono::milliseconds limit) {
    if (pid_ < 0) return exit_status_;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        const pid_t done = ::waitpid(pid_, &status, WNOHANG);
        if (done == pid_) {
            // Once reaped, the pid may be reused by the system; -1 keeps later calls off it and
            // makes them return the stored status.
            pid_ = -1;
            // A child killed by signal 9 gives 128 + 9 = 137, as a shell reports it.
            exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return exit_status_;
        }
        if (done < 0) return exit_status_;
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace testing_support
