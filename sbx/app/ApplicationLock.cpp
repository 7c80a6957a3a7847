/*
 * Serialises the holders of the application lock through one process-wide mutex and tells an
 * optional, atomically replaceable hook of each take and release.
 */
#include "ApplicationLock.h"

#include <atomic>
#include <mutex>

namespace {

std::mutex& TheLock() {
    // Built on first use, so a lock taken during static initialisation works too.
    static std::mutex lock;
    return lock;
}

std::atomic<ApplicationLockHook> theHook{nullptr};

}  // namespace

ApplicationLock::ApplicationLock() {
    TheLock().lock();
    if (ApplicationLockHook hook = theHook.load()) hook(true);
}

ApplicationLock::~ApplicationLock() {
    if (ApplicationLockHook hook = theHook.load()) hook(false);
    TheLock().unlock();
}

ApplicationLockHook SetApplicationLockHook(ApplicationLockHook hook) { return theHook.exchange(hook); }
