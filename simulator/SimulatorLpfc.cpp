// The process's descriptors of the lpfc diagnostic device.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "LpfcDriver.h"
#include "Simulator.h"
#include "lpfc/LpfcDfc.h"

namespace vlmsim {

// Handles open, close and ioctl for the simulated lpfc device, whose descriptors are the numbers
// in lpfc_fds_. A number enters the set only after the machine has let the open pass; CloseLpfc
// and IoctlLpfc look it up under nodes_mutex_ and return false, with `result` untouched, when it
// is not there.
int Simulator::OpenLpfc(int flags) {
    int error = OpenError([](Machine& m) { return LpfcOpenError(m); });
    const int fd = error == 0 ? OpenNode(error, [&](int opened) { lpfc_fds_.insert(opened); }) : -1;
    RecordOpen(LPFC_DFC_DEVICE, flags, fd, error);
    if (fd < 0) errno = error;
    return fd;
}

bool Simulator::CloseLpfc(int fd, int& result) {
    {
        std::lock_guard<std::mutex> guard(nodes_mutex_);
        // Erased before close(), because the number may be given to another open as soon as it is
        // free.
        if (lpfc_fds_.erase(fd) == 0) return false;
    }
    result = ::close(fd);
    journal_.Record("close fd=" + std::to_string(fd) + " result=" + std::to_string(result));
    return true;
}

bool Simulator::IoctlLpfc(int fd, unsigned long request, void* arg, int& result) {
    {
        std::lock_guard<std::mutex> guard(nodes_mutex_);
        if (lpfc_fds_.count(fd) == 0) return false;
    }
    result = Finish(
        CallDriver([&](Machine& m) { return LpfcIoctl(m, request, arg, int64_t(std::time(nullptr)), kLocalHost); },
                   [&] { return "ioctl node=" LPFC_DFC_DEVICE " request=" + std::to_string(request); }));
    return true;
}

}  // namespace vlmsim
