// Event semaphores in pool memory: created, closed, signalled and waited for with a trace line
// each (category threads).
#include "core/OSEvents.h"

#include "core/DebugLog.h"
#include "core/MemoryPool.h"

// Wraps the counting semaphore of the operating-system layer in a block from the caller's pools.
// The handle is the address of that block: creating fills it, signals and waits use it, and
// closing destroys the primitives, frees the block and clears the caller's handle. Signal, wait
// and close do nothing for a null handle, so a failed creation needs no test before them; their
// errors are traced, not returned.
OSEventSemaphore OSCreateSemaphoreEvent(int* root, PoolGroup* group, const char* tag, int line) {
    auto* semaphore = VlmZymoCallocRecord<MutexSemaphore>(root, group, tag, line);
    if (semaphore == nullptr) return nullptr;
    int rc = CreateMutex(semaphore, tag, line);
    if (rc != 0) {
        VlmZymoDebugPrint("OSCreateSemaphoreEvent %s#%d error %d\n", tag, line, rc);
        VlmZymoFreeMemory(semaphore, tag, line);
        return nullptr;
    }
    VlmZymoDebugCategoryOn(kDbgThreads) && VlmZymoDebugPrint("OSCreateSemaphoreEvent '%016lX' %s#%d\n",
                                                             reinterpret_cast<unsigned long>(semaphore), tag, line);
    return semaphore;
}

// Takes the address of the handle in order to clear it. Copies of the handle held elsewhere point
// at freed memory afterwards, so no thread may still signal or wait.
void OSCloseSemaphoreEvent(OSEventSemaphore* handle, const char* tag, int line) {
    if (handle == nullptr || *handle == nullptr) return;
    VlmZymoDebugCategoryOn(kDbgThreads) && VlmZymoDebugPrint("OSCloseSemaphoreEvent '%016lX' %s#%d\n",
                                                             reinterpret_cast<unsigned long>(*handle), tag, line);
    int rc = CloseMutexSemaphore(*handle, tag, line);
    if (rc != 0) VlmZymoDebugPrint("OSCloseSemaphoreEvent %s#%d error %d\n", tag, line, rc);
    VlmZymoFreeAndClear(handle, tag, line);
}

void OSSignalSemaphoreEvent(OSEventSemaphore handle, const char* tag, int line) {
    if (handle == nullptr) return;
    VlmZymoDebugCategoryOn(kDbgThreads) && VlmZymoDebugPrint("OSSignalSemaphoreEvent '%016lX' %s#%d\n",
                                                             reinterpret_cast<unsigned long>(handle), tag, line);
    int rc = SignalMutexSemaphore(handle, tag, line);
    if (rc != 0) VlmZymoDebugPrint("OSSignalSemaphoreEvent %s#%d error %d\n", tag, line, rc);
}

void OSWaitForSemaphoreEvent(OSEventSemaphore handle, const char* tag, int line) {
    if (handle == nullptr) return;
    // Kept as a number, so the line after the wait can name the semaphore without using the handle
    // again.
    unsigned long address = reinterpret_cast<unsigned long>(handle);
    VlmZymoDebugCategoryOn(kDbgThreads) &&
        VlmZymoDebugPrint("OSWaitForSemaphoreEvent '%016lX' %s#%d waiting...\n", address, tag, line);
    int rc = WaitForMutexSemaphore(handle, tag, line);
    if (rc != 0) VlmZymoDebugPrint("OSWaitForSemaphoreEvent %s#%d error %d\n", tag, line, rc);
    VlmZymoDebugCategoryOn(kDbgThreads) &&
        VlmZymoDebugPrint("OSWaitForSemaphoreEvent '%08lX' %s#%d continue...\n", address, tag, line);
}
