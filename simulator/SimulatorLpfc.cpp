// The process's descriptors of the lpfc diagnostic device.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <ctime>

#include "LpfcDriver.h"
#include "Simulator.h"
#include "lpfc/LpfcDfc.h"

namespace vlmsim {

int Simulator::OpenLpfc(int flags) {
  int error = 0;
  if (!Transact([&](Machine& m) {
        error = LpfcOpenError(m);
        return false;
      }))
    error = ENODEV;
  int fd = -1;
  if (error == 0) {
    // A real descriptor reserves the number, so it never clashes with others.
    fd = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (fd < 0) {
      error = errno;
    } else {
      std::lock_guard<std::mutex> guard(nodes_mutex_);
      lpfc_fds_.insert(fd);
    }
  }
  char flags_text[16];
  std::snprintf(flags_text, sizeof flags_text, "0x%x", flags);
  journal_.Record(std::string("open path=" LPFC_DFC_DEVICE " flags=") + flags_text + " result=" + std::to_string(fd) +
                  (fd < 0 ? " errno=" + std::to_string(error) : ""));
  if (fd < 0) errno = error;
  return fd;
}

bool Simulator::CloseLpfc(int fd, int& result) {
  {
    std::lock_guard<std::mutex> guard(nodes_mutex_);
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
  DriverCall call;
  if (!Transact([&](Machine& m) {
        call = LpfcIoctl(m, request, arg, int64_t(std::time(nullptr)), kLocalHost);
        return call.changed;
      })) {
    call.result = -1;
    call.error = ENODEV;
    call.journal = "ioctl node=" LPFC_DFC_DEVICE " request=" + std::to_string(request) + " result=-1 errno=" +
                   std::to_string(ENODEV);
  }
  journal_.Record(call.journal);
  if (call.result < 0) errno = call.error;
  result = call.result;
  return true;
}

}  // namespace vlmsim
