// Memory pools: 64 KiB pools in roots and groups, first-fit blocks of 32-byte
// granularity, each with a mark that is checked on every use.
//
// On this 64-bit build the block links are 32-bit offsets from the pool's start,
// which keeps the block header at 32 bytes and the pool header at 64.
#include "core/MemoryPool.h"

#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "core/DebugLog.h"

namespace {

// Hands out zeroed blocks from pools that are chained under numbered roots and owned by groups, so
// that a whole group can be cleared or released in one step. An allocation or a free first tries a
// pool the calling thread remembers, under that pool's lock alone. Failing that, it lets go of the
// lock, enters critical section 0 and works on the chains and the address index. Where both are
// held, section 0 comes first and the pool's lock second. Damage that an allocation or a free
// finds in marks or links ends the process.
constexpr char kMarkPool[4] = {'p', 'o', 'o', 'l'};
constexpr char kMarkBase[4] = {'b', 'a', 's', 'e'};
constexpr char kMarkFree[4] = {'f', 'r', 'e', 'e'};
constexpr char kMarkUsed[4] = {'u', 's', 'e', 'd'};
constexpr const char* kNewPoolName = "New Pool";
constexpr const char* kUsedPoolName = "Used Pool";
constexpr const char* kFreePoolName = "Free Pool";
// Offset 0 is the pool header itself, so no block starts there and 0 can mean the end of a chain.
// With a 64-byte pool header and a 32-byte block header, the first block's data begins at offset
// 96.
constexpr uint32_t kFirstBlockOffset = kPoolHeaderSize;
// The fuzz build gives every block a pool of its own, exactly as large as asked
// and freed with it, so that the sanitizer sees overruns and uses after free.
#ifdef ZYMO_POOL_SEPARATE_BLOCKS
constexpr bool kSeparateBlocks = true;
#else
constexpr bool kSeparateBlocks = false;
#endif

// Stands directly in front of the data, so a data pointer minus 32 bytes gives its header. Blocks
// lie end to end through the pool and the following one is found from size, so a wrong size loses
// the blocks after it.
struct BlockHeader {
    char mark[4];
    uint32_t size;      // data bytes, a multiple of 32
    uint32_t previous;  // offset of the previous block in address order, 0 for the first
    uint32_t next;      // free: next free block; used: the following block; 0 at the end
    const char* tag;
    uint32_t line;
    uint32_t time;
};
static_assert(sizeof(BlockHeader) == kBlockHeaderSize);

// Head of the free chain, which runs in rising offset order. When largestFree equals the pool's
// dataSize no block is in use, and the pool may pass to another group.
struct BaseBlock {
    char mark[4];
    uint32_t largestFree;
    uint32_t previous;   // always 0
    uint32_t firstFree;  // offset of the first free block, 0 when none
};

// Lies at the start of the pool's memory. The tag, line and time are those of the last use, and
// the time decides when an idle pool is old enough to be released. dataSize leaves out both this
// header and the first block's header.
struct PoolHeader {
    char mark[4];
    uint32_t dataSize;
    PoolGroup group;
    PoolHeader* next;
    const char* tag;
    uint32_t line;
    uint32_t time;
    const char* name;
    BaseBlock base;
};
static_assert(sizeof(PoolHeader) == kPoolHeaderSize);

// The lock of one pool's header fields and blocks. The thread that took its last blocks from a
// pool takes only this lock for its next ones; every other use holds critical section 0 first.
// Locks are kept for reuse, never freed, so a thread may hold one whose pool has gone.
struct PoolLock {
    std::mutex mutex;
    PoolHeader* pool = nullptr;  // null once the pool has gone
    PoolLock* nextFree = nullptr;
};

// The lock lives outside the pool's memory, so a thread that remembers the pool can still take the
// lock to learn that the pool has gone.
struct IndexedPool {
    PoolHeader* pool;
    int root;
    PoolLock* lock;
};

// The process-wide pool roots: chains of pools and their counts, and every pool
// by address so that a block's pool is found without walking the chains.
// The memory of a pool of the usual size is kept for the next new pool (up to this many), so
// that the next pool does not fault its pages in again under section 0.
constexpr size_t kKeptPoolMemory = 32;
// Both headers and the usual data area. A pool made larger for one big block does not have this
// size and goes back to the system when it is dropped.
constexpr size_t kUsualPoolBytes = kFirstBlockOffset + kBlockHeaderSize + kPoolDataSize;

struct PoolRoots {
    // Room is reserved up front, so adding to kept, up to its limit of 32, does not allocate while
    // keptLock is held.
    PoolRoots() { kept.reserve(kKeptPoolMemory); }
    PoolHeader* chains[kPoolRootCount] = {};
    int counts[kPoolRootCount] = {};  // changed under section 0, read atomically by the pool cap check
    bool inOperation = false;
    // Sorted by pool address, which the binary search in IndexAfter relies on.
    std::vector<IndexedPool> index;
    PoolLock* freeLocks = nullptr;
    // Memory of gone pools, of kUsualPoolBytes, cleared (and poisoned for the sanitizer). It has a
    // lock of its own: a released pool's memory is cleared and kept after section 0 is left.
    std::mutex keptLock;
    std::vector<void*> kept;
};
PoolRoots& ProcessPoolRoots() {
    // Never destroyed: blocks may be freed while the process ends.
    static PoolRoots* roots = new PoolRoots;
    return *roots;
}

unsigned long Address(const void* p);

// Gives the first entry whose pool starts above the address; the entry before it is the only one
// that can hold the address. With pools at 0x1000 and 0x30000, address 0x1060 gives the second,
// and one step back gives the first.
std::vector<IndexedPool>::iterator IndexAfter(const void* address) {
    std::vector<IndexedPool>& index = ProcessPoolRoots().index;
    return std::upper_bound(index.begin(), index.end(), Address(address),
                            [](unsigned long a, const IndexedPool& e) { return a < Address(e.pool); });
}

// Section 0 must be held. Locks left behind by gone pools are used up before a new one is made, so
// the number of locks follows the highest number of pools alive at one time.
void IndexPool(PoolHeader* pool, int root) {
    PoolRoots& roots = ProcessPoolRoots();
    PoolLock* lock = roots.freeLocks;
    if (lock != nullptr)
        roots.freeLocks = lock->nextFree;
    else
        lock = new PoolLock;
    lock->pool = pool;
    lock->nextFree = nullptr;
    roots.index.insert(IndexAfter(pool), {pool, root, lock});
}

// Null when the address does not start an indexed pool. The returned pointer goes stale with the
// next insert into or erase from the index, since both move entries.
IndexedPool* IndexEntryOf(const PoolHeader* pool) {
    auto at = IndexAfter(pool);
    if (at == ProcessPoolRoots().index.begin() || (--at)->pool != pool) return nullptr;
    return &*at;
}

// The pool must be in the index, and section 0 must be held so that the index stays still during
// the lookup.
std::mutex& LockOf(const PoolHeader* pool) { return IndexEntryOf(pool)->lock->mutex; }

// Kept memory has to be interchangeable between pools, so only pools of the usual size qualify.
bool KeepsMemoryOf(const PoolHeader* pool) { return !kSeparateBlocks && pool->dataSize == kPoolDataSize; }

// Clears the memory of a gone pool and keeps it for the next new pool, or frees it.
void KeepPoolMemory(PoolHeader* pool) {
    // Cleared here so that NewPool can treat this memory like memory from calloc and need not
    // clear it under section 0.
    std::memset(pool, 0, kUsualPoolBytes);
    // Poisoned before the memory enters the list: once it is there another thread may take and
    // unpoison it, and poison set afterwards would hit a live pool.
    ASAN_POISON_MEMORY_REGION(pool, kUsualPoolBytes);
    PoolRoots& roots = ProcessPoolRoots();
    {
        std::lock_guard<std::mutex> guard(roots.keptLock);
        if (roots.kept.size() < kKeptPoolMemory) {
            roots.kept.push_back(pool);
            return;
        }
    }
    // The list is full, so the poison is lifted before the memory goes back to the allocator.
    ASAN_UNPOISON_MEMORY_REGION(pool, kUsualPoolBytes);
    std::free(pool);
}

// Cleared memory of a gone pool, or null when none is kept.
void* TakeKeptMemory() {
    PoolRoots& roots = ProcessPoolRoots();
    void* memory = nullptr;
    {
        std::lock_guard<std::mutex> guard(roots.keptLock);
        if (roots.kept.empty()) return nullptr;
        memory = roots.kept.back();
        roots.kept.pop_back();
    }
    ASAN_UNPOISON_MEMORY_REGION(memory, kUsualPoolBytes);
    return memory;
}

// Takes the pool out of the index and returns its memory to the system; a thread that kept
// the pool sees it gone under its lock. With later, a pool whose memory is kept goes there
// instead, to be cleared and kept by the caller after section 0.
void ReturnPool(PoolHeader* pool, std::vector<PoolHeader*>* later = nullptr) {
    if (IndexedPool* entry = IndexEntryOf(pool)) {
        // Copied out now, because the erase below moves the entries and entry no longer names this
        // pool afterwards.
        PoolLock* lock = entry->lock;
        {
            // Waits for a thread that works in the pool under the pool's lock alone. The caller
            // must not hold this lock itself, since a std::mutex cannot be taken twice by one
            // thread.
            std::lock_guard<std::mutex> guard(lock->mutex);
            lock->pool = nullptr;
        }
        lock->nextFree = ProcessPoolRoots().freeLocks;
        ProcessPoolRoots().freeLocks = lock;
        ProcessPoolRoots().index.erase(ProcessPoolRoots().index.begin() + (entry - ProcessPoolRoots().index.data()));
    }
    // Only now, with the index entry gone and the lock cleared, may the memory be freed or kept.
    if (!KeepsMemoryOf(pool)) {
        std::free(pool);
    } else if (later != nullptr) {
        later->push_back(pool);
    } else {
        KeepPoolMemory(pool);
    }
}

uint32_t Now() { return static_cast<uint32_t>(time(nullptr)); }
// Marks are four characters without a terminating zero, so they are compared and copied by length
// and printed with a precision of 4.
bool HasMark(const char* mark, const char (&expected)[4]) { return std::memcmp(mark, expected, 4) == 0; }
void SetMark(char* mark, const char (&value)[4]) { std::memcpy(mark, value, 4); }
unsigned long Address(const void* p) { return reinterpret_cast<unsigned long>(p); }
const char* TagText(const char* tag) { return tag != nullptr ? tag : "unknown"; }

char* PoolBytes(PoolHeader* pool) { return reinterpret_cast<char*>(pool); }
// Offset just past the last data byte: a data size of 1024 gives 64 + 32 + 1024 = 1120.
uint32_t PoolEnd(const PoolHeader* pool) { return kFirstBlockOffset + kBlockHeaderSize + pool->dataSize; }
BlockHeader* BlockAt(PoolHeader* pool, uint32_t offset) {
    return reinterpret_cast<BlockHeader*>(PoolBytes(pool) + offset);
}
uint32_t OffsetOf(PoolHeader* pool, const BlockHeader* block) {
    return static_cast<uint32_t>(reinterpret_cast<const char*>(block) - PoolBytes(pool));
}
// Offset of the block that follows in address order, 0 at the end of the pool.
uint32_t FollowerOffset(PoolHeader* pool, uint32_t offset) {
    // A block at 64 with 128 data bytes is followed by one at 64 + 32 + 128 = 224.
    uint32_t follower = offset + kBlockHeaderSize + BlockAt(pool, offset)->size;
    return follower < PoolEnd(pool) ? follower : 0;
}

void StampBlock(BlockHeader* block, const char* tag, int line) {
    block->tag = tag;
    block->line = static_cast<uint32_t>(line);
    block->time = Now();
}

void StampPool(PoolHeader* pool, const char* tag, int line) {
    pool->tag = tag;
    pool->line = static_cast<uint32_t>(line);
    pool->time = Now();
}

// The largest free block changes under the pool's lock alone; the walk of section 0 reads it
// whole without that lock.
void SetLargestFree(PoolHeader* pool, uint32_t size) {
    __atomic_store_n(&pool->base.largestFree, size, __ATOMIC_RELAXED);
}
bool WhollyFree(const PoolHeader* pool) {
    return __atomic_load_n(&pool->base.largestFree, __ATOMIC_RELAXED) == pool->dataSize;
}

// One free block over the whole data area; cleared tells that it holds zeros already.
void ResetPoolBlocks(PoolHeader* pool, const char* tag, int line, bool cleared = false) {
    // Without this, marks and data of earlier blocks would stay behind in the new free area.
    if (!cleared) std::memset(PoolBytes(pool) + kFirstBlockOffset, 0, kBlockHeaderSize + pool->dataSize);
    BlockHeader* first = BlockAt(pool, kFirstBlockOffset);
    SetMark(first->mark, kMarkFree);
    first->size = pool->dataSize;
    StampBlock(first, tag, line);
    SetMark(pool->base.mark, kMarkBase);
    SetLargestFree(pool, pool->dataSize);
    pool->base.previous = 0;
    pool->base.firstFree = kFirstBlockOffset;
}

// Marks a pool operation; a second one at the same time means critical section 0
// was not held.
class PoolOperation {
public:
    // Also trips when one function that makes a PoolOperation is called from inside another on the
    // same thread, even if section 0 lets that thread in again.
    PoolOperation(const char* name, const char* tag, int line) {
        PoolRoots& roots = ProcessPoolRoots();
        if (roots.inOperation) VlmZymoPoolCallocExit(tag, line, "%s: not blocking %s#%d\n", name, "pool", line);
        roots.inOperation = true;
    }
    ~PoolOperation() { ProcessPoolRoots().inOperation = false; }
    PoolOperation(const PoolOperation&) = delete;
    PoolOperation& operator=(const PoolOperation&) = delete;
};

// A bad root number does not stop the caller: it is logged and replaced by 0, and the work goes on
// in chain 0.
int CheckedRoot(const char* name, int root, const char* tag, int line) {
    if (root == 0) {
        VlmZymoDebugPrint("%s: invalid root %d %s#%d\n", name, root, tag, line);
        return 0;
    }
    if (root < 0 || root > kLastPoolRoot) {
        VlmZymoDebugPrint("%s: root %d out of range %s#%d\n", name, root, tag, line);
        return 0;
    }
    return root;
}

// The pool whose memory holds the address, with its root; null when none does.
PoolHeader* FindPoolOf(const void* address, int* rootOut, PoolLock** lockOut = nullptr) {
    auto at = IndexAfter(address);
    if (at == ProcessPoolRoots().index.begin()) return nullptr;
    --at;
    const char* p = static_cast<const char*>(address);
    const char* start = PoolBytes(at->pool);
    // Addresses in the pool header or in the first block's header are not data and give null.
    // Whether the address starts a block is not decided here; callers test the mark in front of
    // it.
    if (p < start + kFirstBlockOffset + kBlockHeaderSize || p >= start + PoolEnd(at->pool)) return nullptr;
    if (rootOut != nullptr) *rootOut = at->root;
    if (lockOut != nullptr) *lockOut = at->lock;
    return at->pool;
}

const char* GroupName(PoolHeader* chain, PoolGroup group) {
    for (PoolHeader* pool = chain; pool != nullptr; pool = pool->next)
        if (pool->group == group && pool->name != nullptr) return pool->name;
    return nullptr;
}

// Section 0 and the pool's lock must be held. A caller that passes kNewPoolGroup gets its group's
// identity here, normally the pool's own address, and has to pass that value on later calls to
// stay in the group. A pool that already has a group is only stamped.
void AssignPool(PoolHeader* chain, PoolHeader* pool, PoolGroup* group, const char* tag, int line) {
    if (pool->group == kNewPoolGroup) {
        if (*group == kNewPoolGroup) {
            // Separate pools are freed early; an odd count never repeats as a later pool's address.
            static PoolGroup separateGroups = 1;
            pool->group = kSeparateBlocks ? (separateGroups += 2) : reinterpret_cast<PoolGroup>(pool);
            pool->name = kUsedPoolName;
        } else {
            // Looked up before the pool joins the group; afterwards the pool could match itself
            // and hand back its own old name.
            const char* name = GroupName(chain, *group);
            pool->group = *group;
            pool->name = name != nullptr ? name : kUsedPoolName;
        }
    }
    StampPool(pool, tag, line);
    *group = pool->group;
}

// First fit over the free chain; recomputes the pool's largest free block.
void* TakeBlock(PoolHeader* pool, int root, uint32_t length, const char* tag, int line) {
    const char* name = "VlmZymoCallocMemory";
    // Points at whichever field names the current free block, the chain head or an earlier block's
    // next, so taking a block out needs no special case for the head.
    uint32_t* link = &pool->base.firstFree;
    uint32_t current = 0;
    uint32_t largest = 0;
    void* result = nullptr;
    // The walk runs to the end of the chain even after a block has been found, because the largest
    // free block that remains has to be known exactly afterwards.
    while (*link != 0) {
        uint32_t offset = *link;
        // LinkFree keeps the offsets rising, so one that does not rise is a damaged link, and
        // following it could send the walk round in a circle.
        if (offset <= current || offset + kBlockHeaderSize > PoolEnd(pool))
            VlmZymoPoolCallocExit(tag, line, "%s: bad link (%016lX/%5d > %016lX) root %d group %016lX %s#%d\n", name,
                                  Address(PoolBytes(pool) + current), static_cast<int>(current),
                                  Address(PoolBytes(pool) + offset), root, static_cast<unsigned long>(pool->group), tag,
                                  line);
        BlockHeader* block = BlockAt(pool, offset);
        if (!HasMark(block->mark, kMarkFree))
            VlmZymoPoolCallocExit(tag, line, "%s: bad link %016lX root %d pool %016lX group %016lX %s#%d\n", name,
                                  Address(block), root, Address(pool), static_cast<unsigned long>(pool->group), tag,
                                  line);
        if (result == nullptr && block->size >= length) {
            // Split only when more than kSplitThreshold bytes would be left over. Otherwise the
            // caller gets the whole block, and its size stays larger than what was asked for.
            if (block->size > length + kSplitThreshold) {
                // Taking 128 bytes from a free block at 64 with 1024 bytes puts the rest at 64 +
                // 32 + 128 = 224, with 1024 - 128 - 32 = 864 data bytes.
                uint32_t restOffset = offset + kBlockHeaderSize + length;
                BlockHeader* rest = BlockAt(pool, restOffset);
                SetMark(rest->mark, kMarkFree);
                rest->size = block->size - length - kBlockHeaderSize;
                rest->previous = offset;
                // The rest takes over the block's place in the free chain. The link is copied now
                // because the taken block's next is overwritten further down.
                rest->next = block->next;
                StampBlock(rest, tag, line);
                block->size = length;
                *link = restOffset;
                // The block after the rest still names the old start as its predecessor, and
                // freeing it later would merge with the wrong neighbour.
                if (uint32_t after = FollowerOffset(pool, restOffset)) BlockAt(pool, after)->previous = restOffset;
            } else {
                *link = block->next;
            }
            SetMark(block->mark, kMarkUsed);
            block->next = FollowerOffset(pool, offset);
            StampBlock(block, tag, line);
            result = reinterpret_cast<char*>(block) + kBlockHeaderSize;
            // Clears the full size, so the surplus of a block that was not split is zero as well.
            std::memset(result, 0, block->size);
            // A rest lies beyond the taken block, so it passes the order check in the next round
            // and is counted for the largest size.
            current = offset;
            continue;  // *link now names the next free block
        }
        if (block->size > largest) largest = block->size;
        current = offset;
        link = &block->next;
    }
    SetLargestFree(pool, largest);
    return result;
}

PoolHeader* NewPool(int root, uint32_t length, const char* tag, int line) {
    PoolRoots& roots = ProcessPoolRoots();
    // A request above the usual data area gets a pool with the usual area on top of it, which
    // leaves the group room for later blocks in the same pool.
    uint32_t dataSize = kSeparateBlocks ? length : length > kPoolDataSize ? kPoolDataSize + length : kPoolDataSize;
    // Both kept and new memory hold zeros.
    void* memory = dataSize == kPoolDataSize ? TakeKeptMemory() : nullptr;
    if (memory == nullptr)
        memory = std::calloc(1, kFirstBlockOffset + kBlockHeaderSize + static_cast<size_t>(dataSize));
    // The null travels up through Allocate to VlmZymoCallocMemory, which ends the process.
    if (memory == nullptr) {
        VlmZymoDebugPrint("%s: error calloc failed %s#%d\n", "VlmZymoCallocMemory", tag, line);
        return nullptr;
    }
    auto* pool = static_cast<PoolHeader*>(memory);
    SetMark(pool->mark, kMarkPool);
    pool->dataSize = dataSize;
    pool->group = kNewPoolGroup;
    pool->name = kNewPoolName;
    StampPool(pool, tag, line);
    ResetPoolBlocks(pool, tag, line, true);
    // Added at the end of the chain, so the walk in Allocate meets older pools first.
    PoolHeader** tail = &roots.chains[root];
    while (*tail != nullptr) tail = &(*tail)->next;
    *tail = pool;
    __atomic_add_fetch(&roots.counts[root], 1, __ATOMIC_RELAXED);
    // Has to come before the pool's lock is asked for, since LockOf and RememberPool both find the
    // lock through the index.
    IndexPool(pool, root);
    return pool;
}

// The pools a thread took its last blocks from, one per root and group: a request thread's
// next block comes from its own pool without a walk over the chain.
struct CachedPool {
    // May point at memory that has gone. It is followed only after the lock has shown that the
    // pool is still the remembered one.
    PoolHeader* pool;
    int root;
    PoolGroup group;
    PoolLock* lock;
};
constexpr int kCachedPools = 4;
thread_local CachedPool tCachedPools[kCachedPools] = {};
thread_local int tNextCachedPool = 0;

// The thread's pool of the group, locked; none when the thread has no pool of the group or the
// pool has gone or changed hands since.
std::unique_lock<std::mutex> LockCachedPool(int root, PoolGroup group, PoolHeader** pool) {
    *pool = nullptr;
    // kNewPoolGroup asks for a new group, and only Allocate can assign one.
    if (kSeparateBlocks || group == kNewPoolGroup) return {};
    for (CachedPool& cached : tCachedPools) {
        if (cached.lock == nullptr || cached.root != root || cached.group != group) continue;
        std::unique_lock<std::mutex> guard(cached.lock->mutex);
        // The pool pointer is compared first, because the group may be read only while the pool's
        // memory still exists.
        if (cached.lock->pool != cached.pool || cached.pool->group != group) {
            // Dropping the entry sends this allocation through section 0, where RememberPool
            // stores a pool for the group again.
            cached.lock = nullptr;
            return {};
        }
        *pool = cached.pool;
        return guard;
    }
    return {};
}

// The thread's pool that holds the block, locked; none when no pool of the thread holds it.
std::unique_lock<std::mutex> LockCachedPoolOf(const void* block, PoolHeader** pool) {
    *pool = nullptr;
    if (kSeparateBlocks) return {};
    const char* p = static_cast<const char*>(block);
    for (CachedPool& cached : tCachedPools) {
        if (cached.lock == nullptr) continue;
        std::unique_lock<std::mutex> guard(cached.lock->mutex);
        // Checked before PoolEnd reads the pool's dataSize, which would otherwise be read from
        // freed memory.
        if (cached.lock->pool != cached.pool) {
            cached.lock = nullptr;
            continue;
        }
        const char* start = PoolBytes(cached.pool);
        // Another remembered pool may hold the block, so the search goes on, and this pool's lock
        // is released on the way. A block from a pool this thread does not remember matches none
        // of them and takes the path through section 0.
        if (p < start + kFirstBlockOffset + kBlockHeaderSize || p >= start + PoolEnd(cached.pool)) continue;
        *pool = cached.pool;
        return guard;
    }
    return {};
}

// Called under critical section 0 with the pool's lock held.
void RememberPool(PoolHeader* pool, int root) {
    PoolLock* lock = IndexEntryOf(pool)->lock;
    // An entry for the same pool, or for the same root and group, is overwritten in place, so a
    // new pool replaces the full one it follows.
    for (CachedPool& cached : tCachedPools)
        if (cached.pool == pool || (cached.root == root && cached.group == pool->group)) {
            cached = {pool, root, pool->group, lock};
            return;
        }
    // With no matching entry the slots are overwritten in turn: 0, 1, 2, 3 and then 0 again.
    tCachedPools[tNextCachedPool] = {pool, root, pool->group, lock};
    tNextCachedPool = (tNextCachedPool + 1) % kCachedPools;
}

void CheckPoolSize(const PoolHeader* pool, int root, const char* tag, int line) {
    // A free block cannot be larger than the data area, so this means that a header was
    // overwritten.
    if (pool->dataSize < pool->base.largestFree)
        VlmZymoPoolCallocExit(tag, line, "%s: improper size (%d > %d) root %d group %016lX %s#%d\n",
                              "VlmZymoCallocMemory", static_cast<int>(pool->base.largestFree),
                              static_cast<int>(pool->dataSize), root, static_cast<unsigned long>(pool->group), tag,
                              line);
}

// The data size of a block of count*size bytes; false when too large for any pool.
bool BlockLength(size_t count, size_t size, uint32_t* length) {
    // The limit leaves 128 bytes besides the usual data area: 96 for the two headers and up to 31
    // for rounding up, so sizes and offsets stay within 32 bits. Dividing instead of multiplying
    // keeps the test itself from overflowing.
    if (size != 0 && count > (UINT32_MAX - kPoolDataSize - 2 * kPoolHeaderSize) / size) return false;
    *length = static_cast<uint32_t>(count * size);
    // Rounds up to the next multiple of 32, so 100 bytes become 128.
    if (!kSeparateBlocks) *length = (*length + kBlockGranularity - 1) / kBlockGranularity * kBlockGranularity;
    return true;
}

// Section 0 must be held. Both the root and the group of the caller may be filled in here. The
// chain is searched for a pool of the group, or an unassigned one, with a large enough free block,
// and a new pool is made only when none fits.
void* Allocate(int* rootInOut, PoolGroup* group, size_t count, size_t size, const char* tag, int line) {
    const char* name = "VlmZymoCallocMemory";
    PoolRoots& roots = ProcessPoolRoots();
    if (rootInOut == nullptr || group == nullptr) {
        VlmZymoDebugPrint("%s: no root pointer %s#%d\n", name, tag, line);
        return nullptr;
    }
    // Root 0 asks for an unused root: the lowest number from 1 up whose chain is empty is written
    // back. It counts as taken once a pool stands in its chain.
    if (*rootInOut == 0) {
        for (int candidate = 1; candidate <= kLastPoolRoot && *rootInOut == 0; ++candidate)
            if (roots.chains[candidate] == nullptr) *rootInOut = candidate;
        if (*rootInOut == 0) {
            VlmZymoDebugPrint("%s: no roots available %s#%d\n", name, tag, line);
            return nullptr;
        }
    }
    int root = CheckedRoot(name, *rootInOut, tag, line);
    uint32_t length = 0;
    if (!BlockLength(count, size, &length)) return nullptr;

    for (PoolHeader* pool = kSeparateBlocks ? nullptr : roots.chains[root]; pool != nullptr; pool = pool->next) {
        // A pool of another group is passed without its lock unless it may be wholly free: groups
        // change only under section 0, and a block freed meanwhile is as if freed after the walk.
        if (pool->group != *group && pool->group != kNewPoolGroup && !WhollyFree(pool)) continue;
        std::lock_guard<std::mutex> guard(LockOf(pool));
        // A pool with nothing in use loses its group here so that another group may have it; if
        // the asking group takes it, AssignPool sets the group again.
        if (pool->base.largestFree == pool->dataSize) pool->group = kNewPoolGroup;
        if (pool->group != *group && pool->group != kNewPoolGroup) continue;
        CheckPoolSize(pool, root, tag, line);
        // Compares with the largest single block, so a pool whose free blocks would only suffice
        // together is passed over.
        if (pool->base.largestFree < length) continue;
        // Comes before RememberPool, which records the pool's group: for a new group that value
        // exists only after this call.
        AssignPool(roots.chains[root], pool, group, tag, line);
        RememberPool(pool, root);
        return TakeBlock(pool, root, length, tag, line);
    }
    PoolHeader* pool = NewPool(root, length, tag, line);
    if (pool == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(LockOf(pool));
    AssignPool(roots.chains[root], pool, group, tag, line);
    if (!kSeparateBlocks) RememberPool(pool, root);
    return TakeBlock(pool, root, length, tag, line);
}

// Unlinks the free block at offset from the pool's free chain.
void UnlinkFree(PoolHeader* pool, uint32_t offset) {
    uint32_t* link = &pool->base.firstFree;
    while (*link != 0 && *link != offset) link = &BlockAt(pool, *link)->next;
    // Changes nothing when the offset is not in the chain, since the search then stops at the 0
    // that ends it.
    if (*link == offset) *link = BlockAt(pool, offset)->next;
}

void LinkFree(PoolHeader* pool, uint32_t offset) {
    // Stops at the first free block beyond the offset and links in front of it, which keeps the
    // address order TakeBlock checks.
    uint32_t* link = &pool->base.firstFree;
    while (*link != 0 && *link < offset) link = &BlockAt(pool, *link)->next;
    BlockAt(pool, offset)->next = *link;
    *link = offset;
}

// Unlinks the pool from its root and frees its memory.
void DropPool(int root, PoolHeader* pool) {
    PoolRoots& roots = ProcessPoolRoots();
    // The link is moved past the pool before ReturnPool gives the memory away, because next lies
    // in that memory. The caller must not hold the pool's lock, as ReturnPool takes it.
    for (PoolHeader** link = &roots.chains[root]; *link != nullptr; link = &(*link)->next) {
        if (*link != pool) continue;
        *link = pool->next;
        __atomic_sub_fetch(&roots.counts[root], 1, __ATOMIC_RELAXED);
        ReturnPool(pool);
        return;
    }
}

// The process about to end does not wait for the pools' locks.
void DumpPoolsHeld(int root, const char* tag, int line, bool ending) {
    const char* name = "VlmZymoDumpPools";
    PoolRoots& roots = ProcessPoolRoots();
    // Chain 0 may be dumped too, so only numbers outside the range go through CheckedRoot.
    if (root < 0 || root > kLastPoolRoot) root = CheckedRoot(name, root, tag, line);
    VlmZymoDebugPrint("%s: root %d\n", name, root);
    int number = 0;
    long total = 0;
    long free = 0;
    for (PoolHeader* pool = roots.chains[root]; pool != nullptr; pool = pool->next) {
        // Stays unlocked for an ending process: VlmZymoFreeMemoryEx gets here while this thread
        // holds a pool's lock, and taking it a second time could block forever.
        std::unique_lock<std::mutex> guard(LockOf(pool), std::defer_lock);
        if (!ending) guard.lock();
        ++number;
        total += pool->dataSize;
        // Adds up the largest free block of each pool, so free space in smaller blocks does not
        // appear in the total.
        free += pool->base.largestFree;
        VlmZymoDebugPrint("%s: %016lX/%5d %s(%016lX) %s#%d base %016lX/%5d %016lX\n", name, Address(pool),
                          static_cast<int>(pool->dataSize), pool->name, static_cast<unsigned long>(pool->group),
                          TagText(pool->tag), static_cast<int>(pool->line), Address(&pool->base),
                          static_cast<int>(pool->base.largestFree),
                          pool->base.firstFree ? Address(BlockAt(pool, pool->base.firstFree)) : 0ul);
        for (uint32_t offset = pool->base.firstFree; offset != 0; offset = BlockAt(pool, offset)->next) {
            BlockHeader* block = BlockAt(pool, offset);
            VlmZymoDebugPrint("%s: %016lX [%016lX %016lX/%5d'%4.4s'] %016lX\n", name, Address(block),
                              block->previous ? Address(BlockAt(pool, block->previous)) : 0ul,
                              Address(reinterpret_cast<char*>(block) + kBlockHeaderSize), static_cast<int>(block->size),
                              block->mark, block->next ? Address(BlockAt(pool, block->next)) : 0ul);
            // Links rise in an intact chain; stopping here keeps a damaged one from being printed
            // without end.
            if (block->next != 0 && block->next <= offset) break;
        }
    }
    VlmZymoDebugPrint("%s: number %d total %ld free %ld\n", name, number, total, free);
}

std::string LocalTimeOf(uint32_t stamp) {
    if (stamp == 0) return "[unknown]";
    time_t value = static_cast<time_t>(stamp);
    char text[64];
    ctime_r(&value, text);
    // ctime_r ends its text with a newline, which would break the line the time is printed in.
    text[std::strcspn(text, "\n")] = '\0';
    return text;
}

template <typename... Args>
void WriteFormatted(PoolTextWriter writer, void* context, const char* format, Args... args) {
    // A text longer than 1023 characters is cut. The writer gets a pointer into this stack frame,
    // so it has to use or copy the text before it returns.
    char line[1024];
    std::snprintf(line, sizeof line, format, args...);
    writer(context, line);
}

void FreeUsedBlock(PoolHeader* pool, void* block, const char* tag, int line);

// The debug console's pool dump, handed down to the log when the process starts.
const bool kPoolDumperHandedIn = (VlmZymoSetPoolDumper(VlmZymoDumpPools), true);

}  // namespace

// ---------------------------------------------------------------- interface

void* VlmZymoCallocMemory(int* root, PoolGroup* group, size_t count, size_t size, const char* tag, int line) {
    // An empty request gives null and goes on, unlike a request that cannot be met, which ends the
    // process.
    if (count == 0 || size == 0) return nullptr;
    uint32_t length = 0;
    // Missing pointers, root numbers outside the range and oversized requests are left to the path
    // through section 0, which deals with them.
    if (root != nullptr && group != nullptr && *root > 0 && *root <= kLastPoolRoot &&
        BlockLength(count, size, &length)) {
        PoolHeader* pool = nullptr;
        std::unique_lock<std::mutex> guard = LockCachedPool(*root, *group, &pool);
        // When the pool has no room, its lock is released at the end of this block, before section
        // 0 is taken. Waiting for section 0 with the lock held could deadlock with a thread that
        // has section 0 and waits for this pool.
        if (pool != nullptr && pool->base.largestFree >= length) {
            CheckPoolSize(pool, *root, tag, line);
            StampPool(pool, tag, line);
            if (void* block = TakeBlock(pool, *root, length, tag, line)) return block;
        }
    }
    CriticalSectionGuard lock(kCsMemoryPools, tag, line);
    // Declared after the section's guard, so the flag is cleared while section 0 is still held.
    PoolOperation operation("VlmZymoCallocMemory", tag, line);
    void* block = Allocate(root, group, count, size, tag, line);
    // Because this ends the process, callers see null only for a zero count or size.
    if (block == nullptr)
        VlmZymoPoolCallocExit(tag, line, "%s: fail %d/%d root %d group %016lX %s#%d\n", "VlmZymoCallocMemory",
                              static_cast<int>(count), static_cast<int>(size), root != nullptr ? *root : -1,
                              group != nullptr ? static_cast<unsigned long>(*group) : 0ul, tag, line);
    return block;
}

void VlmZymoFreeMemory(void* block, const char* tag, int line) {
    if (block != nullptr) {
        PoolHeader* pool = nullptr;
        std::unique_lock<std::mutex> guard = LockCachedPoolOf(block, &pool);
        const auto* header = reinterpret_cast<const BlockHeader*>(static_cast<const char*>(block) - kBlockHeaderSize);
        // The mark is read only once a pool is known to hold the address. A block that is not
        // marked used falls through to the checks under section 0, which report it and end the
        // process.
        if (pool != nullptr && HasMark(header->mark, kMarkUsed)) {
            FreeUsedBlock(pool, block, tag, line);
            return;
        }
    }
    CriticalSectionGuard lock(kCsMemoryPools, tag, line);
    VlmZymoFreeMemoryEx(block, tag, line);
}

// For callers that already hold section 0: it uses the index without entering the section itself.
// A null block is only logged, while an address outside the pools or a wrong mark ends the
// process.
void VlmZymoFreeMemoryEx(void* block, const char* tag, int line) {
    const char* name = "VlmZymoFreeMemory";
    if (block == nullptr) {
        VlmZymoDebugLabel(tag, line, "...stopping\n");
        return;
    }
    PoolOperation operation(name, tag, line);
    int root = 0;
    PoolLock* poolLock = nullptr;
    PoolHeader* pool = FindPoolOf(block, &root, &poolLock);
    if (pool == nullptr)
        VlmZymoPoolCallocExit(tag, line, "%s: bad %016lX signature (%016lX:'%4.4s') %s#%d\n", name, Address(block), 0ul,
                              "----", tag, line);
    std::unique_lock<std::mutex> guard(poolLock->mutex);
    auto* header = reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - kBlockHeaderSize);
    // Catches a second free of a block that still has its own header. A block that was folded into
    // a neighbour had its header cleared, so its second free ends in the signature check below.
    if (HasMark(header->mark, kMarkFree)) {
        DumpPoolsHeld(1, tag, line, true);
        VlmZymoPoolCallocExit(tag, line, "%s: already free %016lX(%016lX) %s#%d\n", name, Address(block),
                              Address(header), tag, line);
    }
    if (!HasMark(header->mark, kMarkUsed)) {
        uint32_t word = 0;
        std::memcpy(&word, header->mark, 4);
        VlmZymoPoolCallocExit(tag, line, "%s: bad %016lX signature (%016lX:'%4.4s') %s#%d\n", name, Address(block),
                              static_cast<unsigned long>(word), header->mark, tag, line);
    }
    if (kSeparateBlocks) {
        // DropPool reaches ReturnPool, which takes this same lock. Unlocking through the guard
        // remains valid later because the mutex is not part of the pool's memory.
        guard.unlock();
        DropPool(root, pool);
        return;
    }
    FreeUsedBlock(pool, block, tag, line);
}

namespace {

// Frees a block marked used; the caller holds the pool's lock.
void FreeUsedBlock(PoolHeader* pool, void* block, const char* tag, int line) {
    auto* header = reinterpret_cast<BlockHeader*>(static_cast<char*>(block) - kBlockHeaderSize);
    uint32_t offset = OffsetOf(pool, header);
    SetMark(header->mark, kMarkFree);
    StampBlock(header, tag, line);
    // Runs before the merges, while the size still covers this block alone, so nothing of a
    // neighbour is touched.
    std::memset(block, 0, header->size);

    // Each free merges in both directions, so two free blocks do not lie side by side and one look
    // at each neighbour is enough.
    if (uint32_t followerOffset = FollowerOffset(pool, offset)) {
        BlockHeader* follower = BlockAt(pool, followerOffset);
        if (HasMark(follower->mark, kMarkFree)) {
            // The follower has to leave the chain before its header is cleared, since UnlinkFree
            // reads its next link.
            UnlinkFree(pool, followerOffset);
            header->size += follower->size + kBlockHeaderSize;
            std::memset(follower, 0, kBlockHeaderSize);
        }
    }
    uint32_t merged = offset;
    BlockHeader* previous = header->previous != 0 ? BlockAt(pool, header->previous) : nullptr;
    if (previous != nullptr && HasMark(previous->mark, kMarkFree)) {
        // The previous block is in the free chain already and only grows. With free blocks at 64
        // (128 bytes) and 320 (32 bytes) around a freed one at 224 (64 bytes), the freed block
        // first becomes 64 + 32 + 32 = 128, then the previous one 128 + 128 + 32 = 288.
        previous->size += header->size + kBlockHeaderSize;
        StampBlock(previous, tag, line);
        merged = header->previous;
        std::memset(header, 0, kBlockHeaderSize);
    } else {
        LinkFree(pool, offset);
    }
    // The block after the merged area must name its new predecessor; otherwise its own free would
    // look at a header that has just been cleared.
    if (uint32_t after = FollowerOffset(pool, merged)) BlockAt(pool, after)->previous = merged;
    uint32_t mergedSize = BlockAt(pool, merged)->size;
    // A free cannot make the largest block smaller, so one comparison is enough. When the last
    // used block goes, merging brings this up to dataSize, which opens the pool to other groups.
    if (mergedSize > pool->base.largestFree) SetLargestFree(pool, mergedSize);
    StampPool(pool, tag, line);
}

}  // namespace

// Gives 1 when the address is preceded by a used block's mark inside a pool, and 0 for null, an
// address outside the pools or a freed block. A bad address is not fatal here, unlike in a free.
int VlmZymoCheckMemory(const void* block, const char* tag, int line) {
    const char* name = "VlmZymoCheckMemory";
    if (block == nullptr) return 0;
    const auto* header = reinterpret_cast<const BlockHeader*>(static_cast<const char*>(block) - kBlockHeaderSize);
    // With memory debugging on, the short way is skipped so that the block and its neighbours are
    // printed below.
    if (!VlmZymoDebugCategoryOn(kDbgMemory)) {
        PoolHeader* pool = nullptr;
        std::unique_lock<std::mutex> guard = LockCachedPoolOf(block, &pool);
        if (pool != nullptr && HasMark(header->mark, kMarkUsed)) return 1;
    }
    CriticalSectionGuard lock(kCsMemoryPools, tag, line);
    PoolOperation operation(name, tag, line);
    PoolLock* poolLock = nullptr;
    PoolHeader* pool = FindPoolOf(block, nullptr, &poolLock);
    std::unique_lock<std::mutex> guard;
    // poolLock stays null when no pool holds the address, so there is a lock to take only together
    // with a pool.
    if (pool != nullptr) guard = std::unique_lock<std::mutex>(poolLock->mutex);
    if (pool != nullptr && HasMark(header->mark, kMarkUsed)) {
        if (VlmZymoDebugCategoryOn(kDbgMemory)) {
            uint32_t offset = OffsetOf(pool, header);
            BlockHeader* before = header->previous ? BlockAt(pool, header->previous) : nullptr;
            uint32_t afterOffset = FollowerOffset(pool, offset);
            BlockHeader* after = afterOffset ? BlockAt(pool, afterOffset) : nullptr;
            VlmZymoDebugPrint("%s: %016lX/%5d'%4.4s' [%016lX/%5d'%4.4s' %s#%d] %016lX/%5d'%4.4s'\n", name,
                              Address(before), before ? static_cast<int>(before->size) : 0,
                              before ? before->mark : "----", Address(header), static_cast<int>(header->size),
                              header->mark, TagText(header->tag), static_cast<int>(header->line), Address(after),
                              after ? static_cast<int>(after->size) : 0, after ? after->mark : "----");
        }
        return 1;
    }
    if (VlmZymoDebugCategoryOn(kDbgMemory))
        VlmZymoDebugPrint("%s: bad %016lX signature %016lX:'%4.4s' %s#%d\n", name, Address(block), Address(header),
                          pool != nullptr ? header->mark : "----", tag, line);
    return 0;
}

// Gives the block's real data size, not the size asked for: a request for 100 bytes reports at
// least 128 in the usual build. Null, an address outside the pools and a block not in use all give
// 0.
uint32_t VlmZymoBlockSize(const void* block) {
    if (block == nullptr) return 0;
    const auto* header = reinterpret_cast<const BlockHeader*>(static_cast<const char*>(block) - kBlockHeaderSize);
    CriticalSectionGuard lock(kCsMemoryPools, ZYMO_HERE);
    PoolLock* poolLock = nullptr;
    if (FindPoolOf(block, nullptr, &poolLock) == nullptr) return 0;
    std::lock_guard<std::mutex> guard(poolLock->mutex);
    return HasMark(header->mark, kMarkUsed) ? header->size : 0;
}

// Empties the group's pools but leaves them in their chain for reuse by other groups, so pointers
// to the group's blocks are dead afterwards.
void VlmZymoClearPool(int root, PoolGroup group, const char* tag, int line) {
    const char* name = "VlmZymoClearPool";
    // kNewPoolGroup marks pools that belong to nobody, so it does not name a group that could be
    // cleared.
    if (group == 0 || group == kNewPoolGroup) return;
    CriticalSectionGuard lock(kCsMemoryPools, tag, line);
    PoolOperation operation(name, tag, line);
    root = CheckedRoot(name, root, tag, line);
    for (PoolHeader *pool = ProcessPoolRoots().chains[root], *next = nullptr; pool != nullptr; pool = next) {
        // Read ahead, because DropPool frees the pool's memory in the fuzz build.
        next = pool->next;
        if (pool->group != group) continue;
        if (kSeparateBlocks) {
            DropPool(root, pool);
            continue;
        }
        std::lock_guard<std::mutex> guard(LockOf(pool));
        if (VlmZymoDebugCategoryOn(kDbgMemory) && VlmZymoDebugCategoryOn(kDbgMemoryTrace))
            VlmZymoDebugPrint("%s: pool %016lX group %016lX '%s' %s#%d\n", name, Address(pool),
                              static_cast<unsigned long>(group), pool->name != nullptr ? pool->name : "Unknown", tag,
                              line);
        pool->group = kNewPoolGroup;
        pool->name = kFreePoolName;
        StampPool(pool, tag, line);
        // The pool keeps its address and its lock, so threads that remember it still find it; the
        // changed group is what tells them it is no longer theirs.
        ResetPoolBlocks(pool, tag, line);
    }
}

// Takes the group's pools out of the chain altogether, where VlmZymoClearPool would leave them in
// it.
void VlmZymoReleasePoolGroup(int root, PoolGroup group, const char* tag, int line) {
    const char* name = "VlmZymoReleasePoolGroup";
    if (group == 0 || group == kNewPoolGroup) return;
    // Cleared after section 0 is left: a connection's pool goes back on every connection.
    std::vector<PoolHeader*> gone;
    // Declared ahead of the section's guard, so this destructor runs after the guard's and the
    // clearing happens outside section 0.
    struct KeepAfterSection {
        std::vector<PoolHeader*>& pools;
        ~KeepAfterSection() {
            for (PoolHeader* pool : pools) KeepPoolMemory(pool);
        }
    } keep{gone};
    CriticalSectionGuard lock(kCsMemoryPools, tag, line);
    PoolOperation operation(name, tag, line);
    root = CheckedRoot(name, root, tag, line);
    PoolRoots& roots = ProcessPoolRoots();
    PoolHeader** link = &roots.chains[root];
    while (*link != nullptr) {
        PoolHeader* pool = *link;
        if (pool->group != group) {
            link = &pool->next;
            continue;
        }
        if (VlmZymoDebugCategoryOn(kDbgMemory) && VlmZymoDebugCategoryOn(kDbgMemoryTrace))
            VlmZymoDebugPrint("%s: pool %016lX group %016lX '%s' %s#%d\n", name, Address(pool),
                              static_cast<unsigned long>(group), pool->name != nullptr ? pool->name : "Unknown", tag,
                              line);
        *link = pool->next;
        __atomic_sub_fetch(&roots.counts[root], 1, __ATOMIC_RELAXED);
        // link stays where it is after a removal, since it already names the next pool; it moves
        // on only past pools that remain.
        ReturnPool(pool, &gone);
    }
}

namespace {

// Names every pool of the group (the text is kept by reference); the caller
// holds critical section 0 and a checked root.
void NamePool(int root, PoolGroup group, const char* poolName) {
    for (PoolHeader* pool = ProcessPoolRoots().chains[root]; pool != nullptr; pool = pool->next)
        if (pool->group == group) pool->name = poolName;
}

}  // namespace

// The pointer stays in use as long as the group has pools, so the text must live that long. Pools
// that join the group later take the name over in AssignPool.
void VlmZymoNamePool(int root, PoolGroup group, const char* poolName, const char* tag, int line) {
    const char* name = "VlmZymoNamePool";
    CriticalSectionGuard lock(kCsMemoryPools, tag, line);
    PoolOperation operation(name, tag, line);
    root = CheckedRoot(name, root, tag, line);
    NamePool(root, group, poolName);
}

// Empties a root whatever groups its pools belong to, so blocks of all those groups are gone
// afterwards.
void VlmZymoFreePools(int root, const char* tag, int line) {
    const char* name = "VlmZymoFreePools";
    CriticalSectionGuard lock(kCsMemoryPools, tag, line);
    PoolOperation operation(name, tag, line);
    root = CheckedRoot(name, root, tag, line);
    PoolRoots& roots = ProcessPoolRoots();
    VlmZymoDebugPrint("%s: %s#%d\n", name, tag, line);
    PoolHeader* pool = roots.chains[root];
    while (pool != nullptr) {
        // Read before ReturnPool, which frees or clears the memory that holds the link.
        PoolHeader* next = pool->next;
        if (VlmZymoDebugCategoryOn(kDbgMemory)) {
            std::lock_guard<std::mutex> guard(LockOf(pool));
            VlmZymoDebugPrint("%s: %016lX/%5d group %016lX free %5d first %016lX\n", name, Address(pool),
                              static_cast<int>(pool->dataSize), static_cast<unsigned long>(pool->group),
                              static_cast<int>(pool->base.largestFree),
                              static_cast<unsigned long>(pool->base.firstFree));
        }
        ReturnPool(pool);
        pool = next;
    }
    roots.chains[root] = nullptr;
    __atomic_store_n(&roots.counts[root], 0, __ATOMIC_RELAXED);
}

// Gives back pools that have nothing in use and were last stamped more than ageSeconds ago. Chain
// 0 is not visited.
void VlmZymoReleaseMemoryPool(unsigned ageSeconds, const char* tag, int line) {
    const char* name = "VlmZymoReleaseMemoryPool";
    CriticalSectionGuard lock(kCsMemoryPools, tag, line);
    PoolOperation operation(name, tag, line);
    PoolRoots& roots = ProcessPoolRoots();
    uint32_t now = Now();
    for (int root = 1; root <= kLastPoolRoot; ++root) {
        PoolHeader** link = &roots.chains[root];
        while (*link != nullptr) {
            PoolHeader* pool = *link;
            bool old = false;
            {
                // Held only for the decision, because ReturnPool takes the same lock.
                std::lock_guard<std::mutex> guard(LockOf(pool));
                bool unassigned = pool->group == kNewPoolGroup || pool->base.largestFree == pool->dataSize;
                // With a stamp of 1000 and an age of 60 the pool is kept at 1060 and goes at 1061.
                // The sum is made in 64 bits so that a large age cannot wrap round and make a
                // fresh pool look old.
                old = unassigned && pool->time != 0 && static_cast<uint64_t>(pool->time) + ageSeconds < now;
            }
            if (old) {
                if (VlmZymoDebugCategoryOn(kDbgMemorySummary))
                    VlmZymoDebugPrint("%s: %016lX %s#%d %s\n", name, Address(pool), tag, line,
                                      LocalTimeOf(now).c_str());
                *link = pool->next;
                __atomic_sub_fetch(&roots.counts[root], 1, __ATOMIC_RELAXED);
                ReturnPool(pool);
                continue;
            }
            link = &pool->next;
        }
    }
}

void VlmZymoDumpPools(int root, const char* tag, int line) {
    CriticalSectionGuard lock(kCsMemoryPools, tag, line);
    PoolOperation operation("VlmZymoDumpPools", tag, line);
    DumpPoolsHeld(root, tag, line, false);
}

// The number may be outdated as soon as it is returned, which suits a limit but not a decision
// that needs the exact count.
int VlmZymoPoolCount(int root) {
    if (root < 0 || root > kLastPoolRoot) return 0;
    // A count: the accept loops read it for every connection without waiting for section 0.
    return __atomic_load_n(&ProcessPoolRoots().counts[root], __ATOMIC_RELAXED);
}

// Does not return, and the callers depend on that: the code after a failed check goes on as if the
// check had passed.
void VlmZymoPoolCallocExit(const char* tag, int line, const char* format, ...) {
    char message[2048];
    int used = std::snprintf(message, sizeof message, "VlmZymoPoolCallocExit %s#%d\n", TagText(tag), line);
    va_list values;
    va_start(values, format);
    std::vsnprintf(message + used, sizeof message - static_cast<size_t>(used), format, values);
    va_end(values);
    VlmZymoDebugPrint("%s", message);
    OSConsoleLog(message);
    std::fputs(message, stderr);
    VlmZymoDebugLabel(ZYMO_HERE, "...stopping\n");
    // Runs neither static destructors nor exit handlers. This thread may still hold section 0 and
    // a pool's lock, and they could wait for those.
    std::_Exit(1);
}

char* VlmZymoStrDup(int* root, PoolGroup* group, const char* text, const char* tag, int line) {
    if (text == nullptr) return nullptr;
    size_t length = std::strlen(text);
    auto* copy = static_cast<char*>(VlmZymoCallocMemory(root, group, 1, length + 1, tag, line));
    // The terminator is not copied, because the block was one byte longer and came zeroed. The
    // copy needs no null check, as a failed allocation does not come back.
    std::memcpy(copy, text, length);
    return copy;
}

// ---------------------------------------------------------------- debug pages

void WriteObjectMemoryPool(PoolTextWriter writer, void* context) {
    // The writer is called with section 0 held, and for pool lines with that pool's lock too, so a
    // writer that allocated or freed pool blocks could end up waiting for itself.
    CriticalSectionGuard lock(kCsMemoryPools, ZYMO_HERE);
    PoolRoots& roots = ProcessPoolRoots();
    int poolIndex = 0;
    int rootIndex = 0;
    for (int root = 0; root < kPoolRootCount; ++root) {
        // Empty chains are left out and rootIndex counts only the others: if just chains 1 and 3
        // hold pools, they appear as 0 and 1.
        if (roots.chains[root] == nullptr) continue;
        long total = 0;
        long free = 0;
        for (PoolHeader* pool = roots.chains[root]; pool != nullptr; pool = pool->next) {
            std::lock_guard<std::mutex> guard(LockOf(pool));
            WriteFormatted(
                writer, context,
                "MemoryPool[%d] = new ObjectMemoryPool(\r\n%d,\r\n\"%016lX\",\r\n\"%016lX\",\r\n%d,\r\n%d,\r\n"
                "\"%s\");\r\n",
                poolIndex++, rootIndex, Address(pool), static_cast<unsigned long>(pool->group),
                static_cast<int>(pool->dataSize), static_cast<int>(pool->base.largestFree),
                pool->name != nullptr ? pool->name : "");
            total += pool->dataSize;
            free += pool->base.largestFree;
        }
        WriteFormatted(writer, context, "MemoryRoot[%d] = new ObjectMemoryRoot(\r\n%d,\r\n%d);\r\n", rootIndex,
                       static_cast<int>(total), static_cast<int>(free));
        ++rootIndex;
    }
    WriteFormatted(writer, context, "\r\nMemoryRootCount = %d;\r\nMemoryPoolCount = %d;\r\n\r\n", rootIndex, poolIndex);
}

void VlmZymoWriteMemoryPage(const char* query, PoolTextWriter writer, void* context) {
    int askedRoot = -1;
    void* askedPool = nullptr;
    std::string text(query != nullptr ? query : "");
    size_t start = 0;
    while (start <= text.size()) {
        // Splits the query at ampersands and line ends. Pieces that are neither Root nor Pool are
        // ignored, and a later value replaces an earlier one.
        size_t end = text.find_first_of("&\r\n", start);
        std::string pair = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        int number = 0;
        void* address = nullptr;
        // The query counts from one below the chain number, so Root=0 selects chain 1.
        if (std::sscanf(pair.c_str(), "Root=%d", &number) == 1) askedRoot = number + 1;
        // The address is only compared with the pools' own addresses further down and is not
        // followed.
        if (std::sscanf(pair.c_str(), "Pool=%p", &address) == 1) askedPool = address;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    CriticalSectionGuard lock(kCsMemoryPools, ZYMO_HERE);
    PoolRoots& roots = ProcessPoolRoots();
    long total = 0;
    long free = 0;
    for (int root = 0; root < kPoolRootCount; ++root) {
        if (askedRoot >= 0 && root != askedRoot) continue;
        if (roots.chains[root] == nullptr) continue;
        WriteFormatted(writer, context, "Memory Root %d\r\n", root);
        int index = 0;
        for (PoolHeader* pool = roots.chains[root]; pool != nullptr; pool = pool->next, ++index) {
            std::lock_guard<std::mutex> guard(LockOf(pool));
            // Added before the pool filter, so the totals also cover pools that are not printed.
            total += pool->dataSize;
            free += pool->base.largestFree;
            if (askedPool != nullptr && askedPool != pool) continue;
            WriteFormatted(
                writer, context,
                "\r\n  Pool[%2d] is %016lX group %016lX\r\n  Name <b>%s</b> Size <b>%5d</b> bytes\r\n  Source "
                "<b>%s#%d</b> accessed the pool on <b>%s</b>\r\n  Largest free block in pool is <b>%5d</b> "
                "bytes\r\n",
                index, Address(pool), static_cast<unsigned long>(pool->group), pool->name != nullptr ? pool->name : "",
                static_cast<int>(pool->dataSize), TagText(pool->tag), static_cast<int>(pool->line),
                LocalTimeOf(pool->time).c_str(), static_cast<int>(pool->base.largestFree));
            // Goes from block to block by size instead of along the free chain, so used and free
            // blocks appear together in the order they lie in memory.
            for (uint32_t offset = kFirstBlockOffset; offset != 0; offset = FollowerOffset(pool, offset)) {
                BlockHeader* block = BlockAt(pool, offset);
                char* data = reinterpret_cast<char*>(block) + kBlockHeaderSize;
                if (HasMark(block->mark, kMarkUsed))
                    WriteFormatted(
                        writer, context,
                        "      <b>%4.4s</b> <b title='Block = %016lX Data = %016lX'>%5d</b> bytes <b>%12s#%-5d</b> "
                        "%s\r\n",
                        block->mark, Address(block), Address(data), static_cast<int>(block->size), TagText(block->tag),
                        static_cast<int>(block->line), LocalTimeOf(block->time).c_str());
                else
                    WriteFormatted(
                        writer, context,
                        "      %4.4s <a href='dbgdump.htm?Address=%016lX&Size=%d'   title='Block = %016lX Data = "
                        "%016lX'>%5d</a> bytes <b>%12s#%-5d</b> %s\r\n",
                        block->mark, Address(data), static_cast<int>(block->size), Address(block), Address(data),
                        static_cast<int>(block->size), TagText(block->tag), static_cast<int>(block->line),
                        LocalTimeOf(block->time).c_str());
            }
        }
    }
    if (askedRoot < 0)
        WriteFormatted(writer, context,
                       "\r\n  Total Memory in all pools = %d\r\n  Total Free Memory in all pools = %d\r\n\n",
                       static_cast<int>(total), static_cast<int>(free));
}

// Copies the whole range or nothing: the result is either size or 0. The address is compared with
// the pools' bounds before anything is read from it, so one outside the pools simply gives 0.
size_t VlmZymoCopyPoolRange(const void* address, size_t size, void* copy) {
    if (address == nullptr || size == 0 || copy == nullptr) return 0;
    const char* wanted = static_cast<const char*>(address);
    CriticalSectionGuard lock(kCsMemoryPools, ZYMO_HERE);
    PoolRoots& roots = ProcessPoolRoots();
    for (int root = 0; root < kPoolRootCount; ++root) {
        for (PoolHeader* pool = roots.chains[root]; pool != nullptr; pool = pool->next) {
            std::lock_guard<std::mutex> guard(LockOf(pool));
            char* first = PoolBytes(pool);
            if (wanted < first || wanted >= first + PoolEnd(pool)) continue;
            for (uint32_t offset = kFirstBlockOffset; offset != 0; offset = FollowerOffset(pool, offset)) {
                BlockHeader* block = BlockAt(pool, offset);
                const char* data = reinterpret_cast<const char*>(block) + kBlockHeaderSize;
                // An address inside a block header lies in no block's data, so the loop runs out
                // and 0 is returned.
                if (wanted < data || wanted >= data + block->size) continue;
                // Only used blocks, and only a range that stays inside the block.
                if (!HasMark(block->mark, kMarkUsed) || size > static_cast<size_t>(data + block->size - wanted))
                    return 0;
                // Copied with the pool's lock held, so the block cannot be freed meanwhile. In a
                // block of 128 bytes, an address 100 bytes in allows 28 bytes, while asking for 29
                // gives 0.
                std::memcpy(copy, wanted, size);
                return size;
            }
            return 0;
        }
    }
    return 0;
}
