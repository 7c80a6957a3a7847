// Tests of detaching a mode's descriptors: the standard ones it closes come
// back on /dev/null, the others in its range are closed and the rest stay.
#include "ProcessControl.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace {

// Outside every range the modes close, so the child can still report.
constexpr int kReportDescriptor = 300;
constexpr int kOtherDescriptor = 200;

std::string DescriptorKind(int fd) {
    char link[256];
    const ssize_t n = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link);
    if (n <= 0) {
        return "closed";
    }
    const std::string target(link, static_cast<size_t>(n));
    return target.rfind("pipe:", 0) == 0 ? "pipe" : target;
}

// Runs DetachDescriptors in a child whose descriptors 0, 1, 2 and 200 are a
// pipe, and returns what each of them is afterwards.
std::string DetachInChild(int first, int last) {
    int report[2];
    int held[2];
    if (pipe(report) != 0 || pipe(held) != 0) {
        return "no pipe";
    }
    const pid_t child = fork();
    if (child == 0) {
        dup2(report[1], kReportDescriptor);
        for (int fd : {0, 1, 2, kOtherDescriptor}) {
            dup2(fd == 0 ? held[0] : held[1], fd);
        }
        ProcessControl::DetachDescriptors(first, last);
        std::string kinds;
        for (int fd : {0, 1, 2, kOtherDescriptor}) {
            kinds += std::to_string(fd) + ":" + DescriptorKind(fd) + " ";
        }
        const ssize_t written = write(kReportDescriptor, kinds.data(), kinds.size());
        _exit(written == static_cast<ssize_t>(kinds.size()) ? 0 : 1);
    }
    close(report[1]);
    close(held[0]);
    close(held[1]);
    std::string kinds;
    char buffer[256];
    ssize_t n;
    while ((n = read(report[0], buffer, sizeof buffer)) > 0) {
        kinds.append(buffer, static_cast<size_t>(n));
    }
    close(report[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return kinds;
}

TEST(DetachDescriptors, ReopensTheClosedStandardDescriptorsOnNull) {
    struct Case {
        int first;
        int last;
        std::string kinds;
    };
    const Case cases[] = {
        // The daemon and capture: nothing inherited stays.
        {0, 255, "0:/dev/null 1:/dev/null 2:/dev/null 200:closed "},
        // Input keeps its standard input.
        {1, 2, "0:pipe 1:/dev/null 2:/dev/null 200:pipe "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + " to " + std::to_string(c.last));
        EXPECT_EQ(DetachInChild(c.first, c.last), c.kinds);
    }
}

}  // namespace
