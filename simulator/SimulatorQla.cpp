// The process's descriptors of the QLogic drivers' HBA API nodes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "QlaDriver.h"
#include "Simulator.h"

namespace vlmsim {

// Serves open, close and ioctl on the QLogic nodes, with a QlaDescriptor kept for each open number
// in qla_fds_. The return value tells whether the call was for such a node, not whether it worked:
// a refused open returns true with fd -1 and errno set.
bool Simulator::OpenQla(const char* path, int flags, int& fd) {
    const auto driver = ParseQlaNode(path);
    if (!driver) return false;
    int error = OpenError([&](Machine& m) { return QlaOpenError(m, *driver); });
    fd = error == 0 ? OpenNode(error, [&](int opened) { qla_fds_[opened] = QlaDescriptor{*driver, 0}; }) : -1;
    RecordOpen(QlaNodeName(*driver), flags, fd, error);
    if (fd < 0) errno = error;
    return true;
}

bool Simulator::CloseQla(int fd, int& result) {
    {
        std::lock_guard<std::mutex> guard(nodes_mutex_);
        if (qla_fds_.erase(fd) == 0) return false;
    }
    result = ::close(fd);
    journal_.Record("close fd=" + std::to_string(fd) + " result=" + std::to_string(result));
    return true;
}

bool Simulator::IoctlQla(int fd, unsigned long request, void* arg, int& result) {
    QlaDescriptor descriptor;
    {
        std::lock_guard<std::mutex> guard(nodes_mutex_);
        const auto it = qla_fds_.find(fd);
        if (it == qla_fds_.end()) return false;
        // Works on a copy so that the mutex is not held while the driver call runs.
        descriptor = it->second;
    }
    const DriverCall call = CallDriver(
        [&](Machine& m) { return QlaIoctl(m, descriptor, request, arg, int64_t(std::time(nullptr)), kLocalHost); },
        [&] { return "ioctl node=" + QlaNodeName(descriptor.driver); });
    {
        std::lock_guard<std::mutex> guard(nodes_mutex_);
        const auto it = qla_fds_.find(fd);
        // Stores what the call changed in the copy. The new lookup is needed because the
        // descriptor may have been closed meanwhile, and its entry must not come back.
        if (it != qla_fds_.end()) it->second = descriptor;
    }
    result = Finish(call);
    return true;
}

}  // namespace vlmsim
