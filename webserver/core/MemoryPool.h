// Checked, named memory pools: every block of the web server comes from a root
// (one per server) and a group (one per owner) and carries a mark, so misuse
// ends the process with a clear message instead of corrupting memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/OSLayer.h"

inline constexpr int kPoolRootCount = 50;  // entries 1 to 49 are used, 0 is the fallback
inline constexpr int kLastPoolRoot = kPoolRootCount - 1;
inline constexpr uint32_t kPoolDataSize = 65536;
inline constexpr uint32_t kPoolHeaderSize = 64;
inline constexpr uint32_t kBlockHeaderSize = 32;
inline constexpr uint32_t kBlockGranularity = 32;
inline constexpr uint32_t kSplitThreshold = 64;  // a free block is split only when larger by more

// Zeroed memory of count*size bytes (rounded up to 32), or null when that is 0.
// A root of 0 becomes the first free root; a group of -1 becomes a new group.
void* VlmZymoCallocMemory(int* root, PoolGroup* group, size_t count, size_t size, const char* tag, int line);
void VlmZymoFreeMemory(void* block, const char* tag, int line);
// For callers that already hold critical section 0.
void VlmZymoFreeMemoryEx(void* block, const char* tag, int line);
// Frees *block when it is not null and clears it.
template <typename T>
void VlmZymoFreeAndClear(T** block, const char* tag, int line) {
    if (block != nullptr && *block != nullptr) {
        VlmZymoFreeMemory(static_cast<void*>(*block), tag, line);
        *block = nullptr;
    }
}
// 1 when the block's header carries the mark "used", else 0.
int VlmZymoCheckMemory(const void* block, const char* tag, int line);
// Data size of a used block (a multiple of 32), 0 for anything else.
uint32_t VlmZymoBlockSize(const void* block);
void VlmZymoClearPool(int root, PoolGroup group, const char* tag, int line);
// Returns every pool of the group to the system and uncounts it (a group of null or -1 does
// nothing): the memory of an owner that has ended, released at once.
void VlmZymoReleasePoolGroup(int root, PoolGroup group, const char* tag, int line);
// The name is kept by reference: callers pass texts that outlive the pools.
void VlmZymoNamePool(int root, PoolGroup group, const char* name, const char* tag, int line);
void VlmZymoFreePools(int root, const char* tag, int line);
void VlmZymoReleaseMemoryPool(unsigned ageSeconds, const char* tag, int line);
void VlmZymoDumpPools(int root, const char* tag, int line);
// Number of pools the root holds (the accept loops refuse connections above a cap).
int VlmZymoPoolCount(int root);
[[noreturn]] void VlmZymoPoolCallocExit(const char* tag, int line, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Formatted text sink of the debug pages.
using PoolTextWriter = void (*)(void* context, const char* text);
void WriteObjectMemoryPool(PoolTextWriter writer, void* context);
void VlmZymoWriteMemoryPage(const char* query, PoolTextWriter writer, void* context);
// Copies size bytes from address when they lie inside one used block of the pools; the bytes
// copied (size), or 0 for any other address or a range that leaves the block.
size_t VlmZymoCopyPoolRange(const void* address, size_t size, void* copy);

// Typed allocation of one zeroed record from a pool.
template <typename T>
T* VlmZymoCallocRecord(int* root, PoolGroup* group, const char* tag, int line) {
    return static_cast<T*>(VlmZymoCallocMemory(root, group, 1, sizeof(T), tag, line));
}
// Copies text into a block of the group; null for a null text.
char* VlmZymoStrDup(int* root, PoolGroup* group, const char* text, const char* tag, int line);
