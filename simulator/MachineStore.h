// The machine file on disk: every transaction runs under an exclusive file
// lock, reads the file when another process changed it, and saves it
// atomically (temporary file and rename) when the transaction changed it.
#pragma once

#include <sys/types.h>

#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "Machine.h"

namespace vlmsim {

class MachineStore {
 public:
  explicit MachineStore(std::string path);

  // Runs `work` on the machine; `work` returns true when it changed the
  // machine, which is then saved before the lock is released. Returns false
  // (and `error`) when the machine cannot be read, created or saved.
  bool Transact(const std::function<bool(Machine&)>& work, std::string& error);

  const std::string& Path() const { return path_; }

 private:
  bool Load(std::string& error);
  bool Save(std::string& error);

  std::string path_;
  std::mutex mutex_;  // one transaction at a time within the process
  std::optional<Machine> machine_;
  // Identity of the file the cached machine came from.
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int64_t mtime_ns_ = 0;
  off_t size_ = 0;
  uint64_t saves_ = 0;  // saves counted in the lock file when the cache was taken
};

}  // namespace vlmsim
