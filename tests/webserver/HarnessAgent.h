// Test tool: one harness process (vlm_harness of VLM_BIN_DIR) with its output read line by line.
#pragma once

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace harness_agent {
using Clock = std::chrono::steady_clock;
// Runs a child process with its standard output on a pipe and ties its life to an object. The
// constructor forks and returns without waiting, so port() and id() hold nothing until Started()
// has parsed the first line that Line() takes from the pipe. Stop() ends and reaps the child; the
// destructor does it where the caller has not.
constexpr int kStartSeconds = 120;

// One harness process, its output read line by line.
class Agent {
public:
    Agent(const std::string& name, const std::vector<std::string>& extra = {}) {
        const char* bin = std::getenv("VLM_BIN_DIR");
        std::string program = std::string(bin != nullptr ? bin : ".") + "/vlm_harness";
        int out[2];
        // With no pipe both descriptor and pid stay -1, so the destructor has nothing to stop or
        // close.
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            std::vector<std::string> words{program, name};
            words.insert(words.end(), extra.begin(), extra.end());
            std::vector<char*> argv;
            for (std::string& word : words) argv.push_back(word.data());
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // _exit skips the exit handlers and stdio buffers that the child copied from the test
            // program.
            _exit(127);
        }
        // While the parent held a write end, read() would not report end of file after the child's
        // exit.
        close(out[1]);
        output_ = out[0];
    }
    ~Agent() {
        if (pid_ > 0 && !stopped_) Stop();
        if (output_ >= 0) close(output_);
    }
    // The next line of output, empty after the time-out.
    std::string Line(int seconds) {
        auto end = Clock::now() + std::chrono::seconds(seconds);
        for (;;) {
            size_t newline = buffer_.find('\n');
            if (newline != std::string::npos) {
                std::string line = buffer_.substr(0, newline);
                buffer_.erase(0, newline + 1);
                return line;
            }
            // The rest is worked out anew each round, so output arriving in pieces cannot stretch
            // the time-out.
            int left =
                static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
            if (left <= 0) return std::string();
            pollfd wait{output_, POLLIN, 0};
            if (poll(&wait, 1, left) <= 0) continue;
            char chunk[256];
            ssize_t got = read(output_, chunk, sizeof chunk);
            // End of file returns at once; an unfinished last line stays in the buffer.
            if (got <= 0) return std::string();
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }
    // Waits for the start line; false when the agent did not start.
    bool Started() {
        std::string line = Line(kStartSeconds);
        unsigned port = 0;
        char id[16] = {};
        if (std::sscanf(line.c_str(), "started port=%u id=%15s", &port, id) != 2) return false;
        port_ = port;
        id_ = id;
        return true;
    }
    // Sends SIGTERM; the exit status.
    int Stop() {
        // Keeps the destructor from signalling a pid that is already reaped and may be in use
        // again.
        stopped_ = true;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        // A child killed by the signal gives -1, so 0 proves that it handled SIGTERM and exited by
        // itself.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    unsigned port() const { return port_; }
    const std::string& id() const { return id_; }

private:
    pid_t pid_ = -1;
    int output_ = -1;
    std::string buffer_;
    unsigned port_ = 0;
    std::string id_;
    bool stopped_ = false;
};

}  // namespace harness_agent
