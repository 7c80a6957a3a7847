// The process's descriptors of the QLogic drivers' HBA API nodes.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "QlaDriver.h"
#include "Simulator.h"

namespace vlmsim {

bool Simulator::OpenQla(const char* path, int flags, int& fd) {
  const auto driver = ParseQlaNode(path);
  if (!driver) return false;
  int error = 0;
  if (!Transact([&](Machine& m) {
        error = QlaOpenError(m, *driver);
        return false;
      }))
    error = ENODEV;
  fd = -1;
  if (error == 0) {
    // A real descriptor reserves the number, so it never clashes with others.
    fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
    } else {
      std::lock_guard<std::mutex> guard(nodes_mutex_);
      qla_fds_[fd] = QlaDescriptor{*driver, 0};
    }
  }
  char flags_text[16];
  std::snprintf(flags_text, sizeof flags_text, "0x%x", flags);
  journal_.Record("open path=" + QlaNodeName(*driver) + " flags=" + flags_text + " result=" + std::to_string(fd) +
                  (fd < 0 ? " errno=" + std::to_string(error) : ""));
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
    descriptor = it->second;
  }
  DriverCall call;
  if (!Transact([&](Machine& m) {
        call = QlaIoctl(m, descriptor, request, arg, int64_t(std::time(nullptr)), kLocalHost);
        return call.changed;
      })) {
    call.result = -1;
    call.error = ENODEV;
    call.journal = "ioctl node=" + QlaNodeName(descriptor.driver) + " result=-1 errno=" + std::to_string(ENODEV);
  }
  {
    std::lock_guard<std::mutex> guard(nodes_mutex_);
    const auto it = qla_fds_.find(fd);
    if (it != qla_fds_.end()) it->second = descriptor;
  }
  journal_.Record(call.journal);
  if (call.result < 0) errno = call.error;
  result = call.result;
  return true;
}

}  // namespace vlmsim
