// Tests of the memory pools: block sizes, the split threshold, large pools,
// groups, merging, release, and the process ending on misuse.
#include "core/MemoryPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/DebugLog.h"
#include "core/TestSpool.h"

namespace {

// Exercises the named memory pools through their public calls, and reads the debug pages as text
// where a pool count is not enough. The fixture's root_ starts at 0; the first allocation replaces
// it with a free root, and TearDown gives that root's pools back, so one test does not see the
// pools of another. A group variable set to kNewPoolGroup becomes a real group at its first
// allocation and ties later blocks to it. Misuse is tried in child processes, because the pools
// answer it by ending the process.
std::string PoolPage() {
    std::string page;
    WriteObjectMemoryPool([](void* context, const char* text) { *static_cast<std::string*>(context) += text; }, &page);
    return page;
}

// A root of its own for every test, freed at the end.
class MemoryPoolTest : public testing::Test {
protected:
    // The threadsafe style starts the test binary again for a death test, so the child does not
    // inherit locks held by other threads of the parent.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    void TearDown() override {
        // A test that allocated nothing leaves root_ at 0, and then there is no root to free.
        if (root_ != 0) VlmZymoFreePools(root_, ZYMO_HERE);
    }
    void* Alloc(size_t size, PoolGroup* group) { return VlmZymoCallocMemory(&root_, group, 1, size, ZYMO_HERE); }

    int root_ = 0;
};

TEST_F(MemoryPoolTest, RequestsAreRoundedUpToThirtyTwoBytes) {
    // The product is rounded, not the single size: 3 x 11 = 33 needs two units of 32 and gives 64,
    // while 2 x 32 = 64 is already exact.
    struct Case {
        size_t count;
        size_t size;
        uint32_t blockSize;
    } cases[] = {{1, 1, 32}, {1, 32, 32}, {1, 33, 64}, {3, 11, 64}, {2, 32, 64}, {1, 65536, 65536}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << "x" << c.size);
        PoolGroup group = kNewPoolGroup;
        void* block = VlmZymoCallocMemory(&root_, &group, c.count, c.size, ZYMO_HERE);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(VlmZymoBlockSize(block), c.blockSize);
        EXPECT_EQ(VlmZymoCheckMemory(block, ZYMO_HERE), 1);
        VlmZymoFreeMemory(block, ZYMO_HERE);
        EXPECT_EQ(VlmZymoCheckMemory(block, ZYMO_HERE), 0);
    }
}

TEST_F(MemoryPoolTest, ZeroCountOrSizeGivesNullWithoutTouchingAPool) {
    PoolGroup group = kNewPoolGroup;
    EXPECT_EQ(VlmZymoCallocMemory(&root_, &group, 0, 10, ZYMO_HERE), nullptr);
    EXPECT_EQ(VlmZymoCallocMemory(&root_, &group, 10, 0, ZYMO_HERE), nullptr);
    // Both in-out arguments stay as they were: asking for nothing uses up neither a root nor a
    // group.
    EXPECT_EQ(root_, 0);
    EXPECT_EQ(group, kNewPoolGroup);
}

TEST_F(MemoryPoolTest, AFreeBlockIsSplitOnlyWhenLargerByMoreThanSixtyFour) {
    // The rest decides: 96 - 32 = 64 is not more than 64, so the whole 96 is given; 128 - 32 = 96
    // is more, so 32 is cut off. In the same way 128 for 64 stays whole and 160 for 64 is split.
    struct Case {
        size_t freeSize;
        size_t request;
        uint32_t given;
    } cases[] = {{96, 32, 96}, {128, 32, 32}, {128, 64, 128}, {160, 64, 64}, {64, 64, 64}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.freeSize << " for " << c.request);
        PoolGroup group = kNewPoolGroup;
        void* front = Alloc(c.freeSize, &group);
        void* guard = Alloc(32, &group);  // keeps the freed front block from merging forward
        VlmZymoFreeMemory(front, ZYMO_HERE);
        void* block = Alloc(c.request, &group);
        EXPECT_EQ(block, front);  // first fit
        EXPECT_EQ(VlmZymoBlockSize(block), c.given);
        VlmZymoFreeMemory(block, ZYMO_HERE);
        VlmZymoFreeMemory(guard, ZYMO_HERE);
    }
}

TEST_F(MemoryPoolTest, ALargeRequestMakesAPoolOfItsOwnSize) {
    PoolGroup group = kNewPoolGroup;
    void* block = Alloc(70000, &group);
    ASSERT_NE(block, nullptr);
    // 70000 / 32 = 2187.5, rounded up to 2188 units, which makes 70016 bytes.
    EXPECT_EQ(VlmZymoBlockSize(block), 70016u);
    EXPECT_EQ(VlmZymoPoolCount(root_), 1);
    // The page gives the pool 135552 bytes: 70016 for the request plus the 65536 of an ordinary
    // pool.
    EXPECT_NE(PoolPage().find(",\r\n135552,\r\n"), std::string::npos);
    std::memset(block, 0x5A, 70016);  // the whole block is usable
}

TEST_F(MemoryPoolTest, GroupsKeepTheirPoolsAndANewGroupIsNamedByItsPool) {
    PoolGroup first = kNewPoolGroup;
    void* a = Alloc(100, &first);
    ASSERT_NE(first, kNewPoolGroup);
    // A copy is passed, so a group altered by the call would show in the comparison.
    PoolGroup again = first;
    void* b = Alloc(100, &again);
    EXPECT_EQ(again, first);
    PoolGroup second = kNewPoolGroup;
    Alloc(100, &second);
    EXPECT_NE(second, first);
    EXPECT_EQ(VlmZymoPoolCount(root_), 2);  // a group does not share a pool with another
    EXPECT_NE(a, b);
    VlmZymoNamePool(root_, first, "Connection 1", ZYMO_HERE);
    EXPECT_NE(PoolPage().find("\"Connection 1\");"), std::string::npos);
}

TEST_F(MemoryPoolTest, APoolTakenByAnotherGroupIsLeftByTheThreadThatUsedIt) {
    PoolGroup mine = kNewPoolGroup;
    void* block = Alloc(100, &mine);
    PoolGroup other = kNewPoolGroup;
    std::thread([&] { Alloc(kPoolDataSize, &other); }).join();  // a full pool of its own
    VlmZymoFreeMemory(block, ZYMO_HERE);                        // this pool is unassigned again
    // The other group's first pool has no room left, so it takes the unassigned one instead of
    // making a third, and the count stays at 2.
    std::thread([&] { Alloc(100, &other); }).join();            // and goes to the other group
    ASSERT_EQ(VlmZymoPoolCount(root_), 2);
    // This thread last used the first pool for this group, but the pool belongs to the other group
    // now. The request must notice that and make a third pool; going back to the old one would mix
    // two groups in one pool.
    Alloc(100, &mine);
    EXPECT_EQ(VlmZymoPoolCount(root_), 3);
}

TEST_F(MemoryPoolTest, ThreadsInGroupsOfTheirOwnAndTheMemoryPagesShareTheRoot) {
    PoolGroup kept = kNewPoolGroup;
    // This block sets root_ before the threads share it, and its pool is the one that remains in
    // the final count.
    Alloc(32, &kept);
    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int round = 0; round < 100; ++round) {
                PoolGroup group = kNewPoolGroup;
                std::vector<char*> blocks;
                for (int i = 0; i < 40; ++i) {
                    // Sizes run from 100 to 100 + 997 * 6 = 6082 bytes; the 40 blocks of a round
                    // come to more than 65536 bytes, so a group needs several pools.
                    blocks.push_back(static_cast<char*>(Alloc(100 + 997 * (i % 7), &group)));
                    std::memset(blocks.back(), 'x', 100);
                }
                for (size_t i = 0; i < blocks.size(); i += 2) VlmZymoFreeMemory(blocks[i], ZYMO_HERE);
                // Blocks with an even index were freed and must give 0; those with an odd index
                // must still be marked used and give 1, whatever the other threads do meanwhile.
                for (size_t i = 0; i < blocks.size(); ++i)
                    ASSERT_EQ(VlmZymoCheckMemory(blocks[i], ZYMO_HERE), static_cast<int>(i % 2));
                // The odd blocks are not freed one by one: they go back to the system with the
                // pools of their group.
                VlmZymoReleasePoolGroup(root_, group, ZYMO_HERE);
            }
            --running;
        });
    std::string page;
    // The pages are written again and again while the threads work, so they have to walk the
    // root's pools while these come and go.
    while (running > 0) {
        page.clear();
        VlmZymoWriteMemoryPage(
            "", [](void* context, const char* text) { *static_cast<std::string*>(context) += text; }, &page);
        PoolPage();
    }
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(VlmZymoPoolCount(root_), 1);
}

TEST_F(MemoryPoolTest, RootZeroTakesTheFirstFreeRoot) {
    PoolGroup group = kNewPoolGroup;
    Alloc(10, &group);
    EXPECT_GE(root_, 1);
    EXPECT_LE(root_, kLastPoolRoot);
    int other = 0;
    PoolGroup otherGroup = kNewPoolGroup;
    VlmZymoCallocMemory(&other, &otherGroup, 1, 10, ZYMO_HERE);
    EXPECT_NE(other, root_);
    VlmZymoFreePools(other, ZYMO_HERE);
    EXPECT_EQ(VlmZymoPoolCount(other), 0);
}

TEST_F(MemoryPoolTest, FreedNeighboursMergeSoTheWholePoolIsFreeAgain) {
    PoolGroup group = kNewPoolGroup;
    void* a = Alloc(1000, &group);
    void* b = Alloc(1000, &group);
    void* c = Alloc(1000, &group);
    // With the order b, a, c, block a has to merge with the free block behind it and c with the
    // free block before it, so both directions are needed.
    VlmZymoFreeMemory(b, ZYMO_HERE);
    VlmZymoFreeMemory(a, ZYMO_HERE);
    VlmZymoFreeMemory(c, ZYMO_HERE);
    // A fully free pool is unassigned: another group takes it and its whole size.
    PoolGroup other = kNewPoolGroup;
    void* whole = Alloc(kPoolDataSize, &other);
    // Block a was the first of its pool, so a request for all 65536 bytes can start there only
    // when the pool is one free block again.
    EXPECT_EQ(whole, a);
    EXPECT_EQ(VlmZymoPoolCount(root_), 1);
}

TEST_F(MemoryPoolTest, ClearingAGroupKeepsItsPoolsZeroedForReuse) {
    PoolGroup group = kNewPoolGroup;
    auto* block = static_cast<char*>(Alloc(5000, &group));
    // Without this fill the zero check further down could pass on memory that had never been
    // written.
    std::memset(block, 0x77, 5000);
    Alloc(5000, &group);
    VlmZymoClearPool(root_, group, ZYMO_HERE);
    EXPECT_EQ(VlmZymoPoolCount(root_), 1);
    EXPECT_EQ(VlmZymoCheckMemory(block, ZYMO_HERE), 0);
    EXPECT_NE(PoolPage().find("\"Free Pool\");"), std::string::npos);
    PoolGroup other = kNewPoolGroup;
    auto* reused = static_cast<char*>(Alloc(5000, &other));
    EXPECT_EQ(reused, block);
    for (int i = 0; i < 5000; ++i) ASSERT_EQ(reused[i], 0);
    EXPECT_EQ(VlmZymoPoolCount(root_), 1);
    VlmZymoClearPool(root_, kNewPoolGroup, ZYMO_HERE);  // -1 and null do nothing
    VlmZymoClearPool(root_, 0, ZYMO_HERE);
    EXPECT_EQ(VlmZymoCheckMemory(reused, ZYMO_HERE), 1);
}

TEST_F(MemoryPoolTest, PoolsMadeFromTheMemoryOfReleasedOnesStartClean) {
    // More pools than the memory kept for new ones, and a large pool among them.
    const std::vector<char> zero(kPoolDataSize, 0);
    // The first round leaves its pools full of 0x77 and 0x5A; the later rounds would find such
    // bytes if memory used before were handed out without clearing.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        std::vector<PoolGroup> groups(40, kNewPoolGroup);
        for (PoolGroup& group : groups) {
            auto* block = static_cast<char*>(Alloc(kPoolDataSize, &group));  // the whole pool
            ASSERT_NE(block, nullptr);
            EXPECT_EQ(std::memcmp(block, zero.data(), kPoolDataSize), 0);
            std::memset(block, 0x77, kPoolDataSize);
        }
        PoolGroup large = kNewPoolGroup;
        auto* big = static_cast<char*>(Alloc(70000, &large));
        ASSERT_NE(big, nullptr);
        std::memset(big, 0x5A, 70016);
        EXPECT_EQ(VlmZymoPoolCount(root_), 41);
        for (PoolGroup group : groups) VlmZymoReleasePoolGroup(root_, group, ZYMO_HERE);
        VlmZymoReleasePoolGroup(root_, large, ZYMO_HERE);
        EXPECT_EQ(VlmZymoPoolCount(root_), 0);
    }
}

TEST_F(MemoryPoolTest, ReleaseReturnsOnlyUnassignedPoolsOlderThanTheAge) {
    PoolGroup kept = kNewPoolGroup;
    Alloc(100, &kept);
    PoolGroup cleared = kNewPoolGroup;
    Alloc(100, &cleared);
    VlmZymoClearPool(root_, cleared, ZYMO_HERE);
    ASSERT_EQ(VlmZymoPoolCount(root_), 2);
    VlmZymoReleaseMemoryPool(3600, ZYMO_HERE);
    EXPECT_EQ(VlmZymoPoolCount(root_), 2);
    // The pause makes the cleared pool older than an age of 0. The kept pool stays whatever its
    // age, because its block still holds it.
    sleep(2);
    VlmZymoReleaseMemoryPool(0, ZYMO_HERE);
    EXPECT_EQ(VlmZymoPoolCount(root_), 1);
}

TEST_F(MemoryPoolTest, FreeAndClearClearsThePointerAndNullIsIgnored) {
    PoolGroup group = kNewPoolGroup;
    char* text = VlmZymoStrDup(&root_, &group, "copy", ZYMO_HERE);
    EXPECT_STREQ(text, "copy");
    VlmZymoFreeAndClear(&text, ZYMO_HERE);
    EXPECT_EQ(text, nullptr);
    VlmZymoFreeAndClear(&text, ZYMO_HERE);
    VlmZymoFreeMemory(nullptr, ZYMO_HERE);
}

TEST_F(MemoryPoolTest, TheMemoryPageShowsTheRootAskedForAndItsBlocks) {
    PoolGroup group = kNewPoolGroup;
    Alloc(100, &group);
    VlmZymoNamePool(root_, group, "Page Group", ZYMO_HERE);
    auto page = [](const std::string& query) {
        std::string text;
        VlmZymoWriteMemoryPage(
            query.c_str(), [](void* context, const char* line) { *static_cast<std::string*>(context) += line; }, &text);
        return text;
    };
    // The query counts roots from 0 and the page heading from 1, hence root_ - 1 in the query and
    // root_ in the text looked for.
    std::string asked = page("Root=" + std::to_string(root_ - 1));
    EXPECT_NE(asked.find("Memory Root " + std::to_string(root_) + "\r\n"), std::string::npos);
    EXPECT_NE(asked.find("Name <b>Page Group</b> Size <b>65536</b> bytes"), std::string::npos);
    EXPECT_NE(asked.find("<b>used</b>"), std::string::npos);
    EXPECT_NE(asked.find("      free <a href='dbgdump.htm?Address="), std::string::npos);
    EXPECT_EQ(asked.find("Total Memory in all pools"), std::string::npos);
    EXPECT_NE(page("").find("Total Memory in all pools = "), std::string::npos);
    EXPECT_EQ(page("Root=" + std::to_string(root_ - 1) + "&Pool=0x1").find("Pool["), std::string::npos);
}

TEST_F(MemoryPoolTest, DoubleFreeEndsTheProcess) {
    PoolGroup group = kNewPoolGroup;
    void* block = Alloc(64, &group);
    VlmZymoFreeMemory(block, ZYMO_HERE);
    EXPECT_EXIT(VlmZymoFreeMemory(block, ZYMO_HERE), testing::ExitedWithCode(1), "already free");
}

TEST_F(MemoryPoolTest, CorruptionEndsTheProcessAndIsRecordedInTheConsoleFile) {
    REQUIRE_ISOLATED_SPOOL();
    // Offsets 0 and 3 are the first and the last byte of the four-byte mark at the front of the
    // header, so a check of fewer bytes would miss one case.
    struct Case {
        const char* name;
        int headerOffset;  // byte of the block header overwritten
        const char* message;
    } cases[] = {
        {"mark", 0, "bad .* signature"},
        {"mark end", 3, "bad .* signature"},
    };
    std::filesystem::create_directories(kDefaultWbemDirectory);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PoolGroup group = kNewPoolGroup;
        auto* block = static_cast<char*>(Alloc(64, &group));
        // The header is damaged in the child only; the block in this process keeps its mark, and
        // TearDown can free the root as usual.
        EXPECT_EXIT(
            {
                block[-static_cast<int>(kBlockHeaderSize) + c.headerOffset] = 'X';
                VlmZymoFreeMemory(block, ZYMO_HERE);
            },
            testing::ExitedWithCode(1), c.message);
    }
    std::ifstream console(std::string(kDefaultWbemDirectory) + "/console.bug");
    std::string text((std::istreambuf_iterator<char>(console)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("VlmZymoPoolCallocExit "), std::string::npos);
}

TEST_F(MemoryPoolTest, ABrokenFreeChainEndsTheProcess) {
    PoolGroup group = kNewPoolGroup;
    auto* a = static_cast<char*>(Alloc(64, &group));
    // This second block keeps the first from merging with the free rest of the pool, so the freed
    // header stays a link of its own in the chain.
    Alloc(64, &group);
    VlmZymoFreeMemory(a, ZYMO_HERE);
    EXPECT_EXIT(
        {
            std::memcpy(a - kBlockHeaderSize, "junk", 4);  // the free block loses its mark
            Alloc(32, &group);
        },
        testing::ExitedWithCode(1), "bad link");
}

TEST_F(MemoryPoolTest, AForeignPointerEndsTheProcess) {
    // The 32 zeroed bytes before local + 32 stand where a block header would be: the check reads
    // inside the array and finds no mark.
    char local[64] = {};
    EXPECT_EXIT(VlmZymoFreeMemory(local + 32, ZYMO_HERE), testing::ExitedWithCode(1), "signature");
}

}  // namespace
