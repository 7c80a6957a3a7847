// Named System V semaphores that carry single-instance control and the stop
// protocol between the foreground process, the daemon and "vlmsbxqn -stop".
#pragma once

#include <string>
#include <string_view>

namespace Semaphore {

// Each name is also the name of the key file under the lock-file folder.
inline constexpr std::string_view kMutex = "VLMSBX_MUTEX";
inline constexpr std::string_view kStopTrigger = "VLMSBX_STOP_TRIGGER";
inline constexpr std::string_view kFrontProcessStopTrigger = "VLMSBX_FRONT_PROCESS_STOP_TRIGGER";
inline constexpr std::string_view kStopProcessRunning = "VLMSBX_STOP_PROCESS_RUNNING";

// Put directly in front of a name to form its key-file path, so it ends with "/".
inline constexpr const char* kLockFilesDirVariable = "SBXQN_LOCK_FILES_DIR";

struct AcquireResult {
    int id;     // negative when the set could not be obtained
    bool busy;  // false only when this call took the semaphore
};

// The identifier of the one-semaphore set of the name, created without access
// permissions when missing; negative when the key file does not exist or the
// lock-file folder is not set.
int SemaphoreId(std::string_view name);

// Waits for zero without blocking and adds 1 (no undo on exit) in one step.
AcquireResult TryAcquire(std::string_view name);

// Blocks until the value is 0 or the set is removed; a negative id returns at once.
void WaitUntilZero(int id);

// Subtracts 1 with undo on exit, blocking while the value is 0 or until the set
// is removed; a negative id returns at once.
void Decrement(int id);
void Decrement(std::string_view name);

// Adds 1 with undo on exit.
void Increment(std::string_view name);

bool Remove(int id);
void RemoveByName(std::string_view name);

// True when the set was there, held by someone else, and is now removed.
bool TryAcquireAndRemove(std::string_view name);

// Owns one semaphore set: removes it when the owner ends, unless handed on to
// another process that removes it itself.
class Hold {
public:
    Hold() = default;
    explicit Hold(int id) : id_(id) {}
    ~Hold() { RemoveNow(); }
    Hold(Hold&& other) noexcept;
    Hold& operator=(Hold&& other) noexcept;
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    int Id() const { return id_; }
    // Removes the set now; true when one was removed.
    bool RemoveNow();
    void HandOn() { id_ = -1; }

private:
    int id_ = -1;
};

}  // namespace Semaphore
