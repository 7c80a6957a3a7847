// The machine file on disk, kept parsed in memory. A command that reads runs
// on the kept machine while no process has changed the file (a change count
// in the lock file, mapped into every process); a command that changes the
// machine is saved atomically (temporary file and rename) under an exclusive
// lock on the lock file before it is answered.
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
    ~MachineStore();
    MachineStore(const MachineStore&) = delete;
    MachineStore& operator=(const MachineStore&) = delete;

    // Runs `work` on the machine; `work` returns true when it changed the
    // machine, which is then saved before the lock is released. `work` runs on
    // the kept machine while it is current; a change made there while another
    // process saved is dropped and `work` runs again, under the lock, on the
    // machine the file holds. Returns false (and `error`) when the machine
    // cannot be read, created or saved.
    // `touched`, when set, is the one controller the work may change besides
    // the machine's own lines; the save then formats no other one again.
    bool Transact(const std::function<bool(Machine&)>& work, std::string& error,
                  std::optional<size_t> touched = std::nullopt);

    const std::string& Path() const { return path_; }

private:
    bool Load(std::string& error);
    bool Save(std::string& error);
    // True while the kept machine is the one the file holds: the count in the
    // lock file is the one it was taken at, and the file is the same.
    bool KeptIsCurrent() const;
    bool FileUnchanged() const;
    // Holds the file the kept machine came from or was saved to.
    void HoldFile(int fd);
    // Maps the change count of the lock file open on `fd`; false when it cannot.
    bool MapCount(int fd);
    uint64_t MappedCount() const;
    void SetMappedCount(uint64_t count) const;

    std::string path_;
    std::mutex mutex_;  // one transaction at a time within the process
    std::optional<Machine> machine_;
    FormattedControllers formatted_;  // the text of the controllers as last saved
    bool formattedIsKept_ = false;    // formatted_ holds the kept machine's controllers
    // The file the kept machine came from, held open, and its time and size then.
    int file_fd_ = -1;
    int64_t mtime_ns_ = 0;
    off_t size_ = 0;
    uint64_t saves_ = 0;         // the change count the kept machine was taken at
    uint64_t* count_ = nullptr;  // the change count in the lock file, shared with every process
    dev_t count_dev_ = 0;        // the lock file it is mapped from
    ino_t count_ino_ = 0;
};

}  // namespace vlmsim
