// A child process of a test: runs a program with extra environment variables,
// collects its standard output and error, and is killed by its own process id
// if it is still running when the owner ends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

struct ChildResult {
    int status = -1;  // exit status, or 128 + signal number
    std::string out;
    std::string err;
    bool timedOut = false;
};

class ChildProcess {
public:
    // argv[0] is looked up in PATH when it holds no "/"; environment entries are
    // "NAME=value" and replace inherited ones of the same name.
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t Pid() const { return pid_; }
    // True while the child has not ended (it is reaped once it has).
    bool Running();
    // Collects the output until the child has ended and closed its streams, or
    // kills it when the time runs out.
    ChildResult Wait(std::chrono::milliseconds timeout);

private:
    void Reap(int options);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    bool reaped_ = false;
    int waitStatus_ = 0;
};

// Runs a program to its end.
ChildResult RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                     std::chrono::milliseconds timeout = std::chrono::seconds(30));
