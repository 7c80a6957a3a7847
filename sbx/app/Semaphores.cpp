// Named System V semaphores of the main program: keys from ftok over key files
// in the lock-file folder, one semaphore per set.
#include "Semaphores.h"

#include <sys/ipc.h>
#include <sys/sem.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

namespace Semaphore {
namespace {

constexpr int kProjectId = 0;
// Only the superuser may use the sets.
constexpr int kNoAccess = 0;

// Retries a semop that a signal interrupted; a removal ends it.
int SemopRetrying(int id, sembuf* ops, size_t count) {
    int rc;
    do {
        rc = semop(id, ops, count);
    } while (rc != 0 && errno == EINTR);
    return rc;
}

}  // namespace

int SemaphoreId(std::string_view name) {
    // Without the folder there is no key file: a bare name would depend on the
    // working folder, which the daemon changes.
    const char* dir = std::getenv(kLockFilesDirVariable);
    if (dir == nullptr) {
        return -1;
    }
    std::string path = dir;
    path += name;
    const key_t key = ftok(path.c_str(), kProjectId);
    if (key == static_cast<key_t>(-1)) {
        return -1;
    }
    return semget(key, 1, IPC_CREAT | kNoAccess);
}

AcquireResult TryAcquire(std::string_view name) {
    AcquireResult result{SemaphoreId(name), true};
    if (result.id >= 0) {
        sembuf ops[2] = {{0, 0, IPC_NOWAIT}, {0, 1, 0}};
        if (semop(result.id, ops, 2) == 0) {
            result.busy = false;
        }
    }
    return result;
}

void WaitUntilZero(int id) {
    if (id < 0) {
        return;
    }
    sembuf op{0, 0, 0};
    SemopRetrying(id, &op, 1);
}

void Decrement(int id) {
    if (id < 0) {
        return;
    }
    sembuf op{0, -1, SEM_UNDO};
    SemopRetrying(id, &op, 1);
}

void Decrement(std::string_view name) { Decrement(SemaphoreId(name)); }

void Increment(std::string_view name) {
    const int id = SemaphoreId(name);
    if (id < 0) {
        return;
    }
    sembuf op{0, 1, SEM_UNDO};
    SemopRetrying(id, &op, 1);
}

bool Remove(int id) { return id >= 0 && semctl(id, 0, IPC_RMID) == 0; }

void RemoveByName(std::string_view name) { Remove(SemaphoreId(name)); }

bool TryAcquireAndRemove(std::string_view name) {
    const AcquireResult result = TryAcquire(name);
    if (result.id < 0) {
        return false;
    }
    return Remove(result.id) && result.busy;
}

Hold::Hold(Hold&& other) noexcept : id_(std::exchange(other.id_, -1)) {}

Hold& Hold::operator=(Hold&& other) noexcept {
    if (this != &other) {
        RemoveNow();
        id_ = std::exchange(other.id_, -1);
    }
    return *this;
}

bool Hold::RemoveNow() { return Remove(std::exchange(id_, -1)); }

}  // namespace Semaphore
