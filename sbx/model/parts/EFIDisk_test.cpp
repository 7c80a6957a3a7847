// The partition-table headers of a logical drive over the fake call table,
// whose sectors and status codes the test chooses: where headers are found,
// which sectors clearing rewrites and what it leaves of them.
#include "model/parts/EFIDisk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands/binding/FakeCallTable.h"
#include "commands/cache/QCache.h"

namespace {

constexpr unsigned short H = 78;
constexpr uint32_t kSize = 4096;
using Sector = std::vector<uint8_t>;

// A header sector: the signature, the alternate location at 32 and a marker
// byte at 100 that clearing must leave.
Sector Header(uint64_t alternate, const char* signature = EFIDisk::kSignature) {
    // Bytes that are not set stay zero, so Header(4095) differs from an empty sector only in its
    // signature, location and marker.
    Sector s(512, 0);
    std::memcpy(s.data(), signature, 8);
    std::memcpy(s.data() + 32, &alternate, 8);
    s[100] = 0x5A;
    return s;
}

// The handlers stand in for a drive kept in memory: size_ and status_ are answered on request,
// sectors_ holds the contents, and reads_ and writes_ log the block numbers in call order. Tests
// change these members and then look at the logs.
class EFIDiskFakeTest : public FakeBusTest {
protected:
    void SetUp() override {
        fake_.SetResult(kSlotisActive, 1);
        fake_.SetHandler(kSlotSenseConfiguration, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[2]);
            std::memset(r, 0, 512);
            // The size is placed where the code under test picks it up; a changed size_ needs an
            // invalidated cache to be seen.
            std::memcpy(r + 74, &size_, 4);
            return 0;
        });
        fake_.SetHandler(kSlotSenseLogDrvStatus, [this](const std::vector<uint64_t>& a) -> int64_t {
            auto* r = reinterpret_cast<uint8_t*>(a[2]);
            std::memset(r, 0, 1024);
            r[0] = status_;
            return 0;
        });
        fake_.SetHandler(kSlotReadLogDrv, [this](const std::vector<uint64_t>& a) -> int64_t {
            const auto block = uint32_t(a[2]);
            // Logged before the range check, so attempts beyond the drive show up too.
            reads_.push_back(block);
            // A nonzero result makes the read fail, which is how tests get an unreadable sector.
            if (block >= kSize) return 1;
            auto it = sectors_.find(block);
            // A block without an entry reads as zeros and therefore carries no signature.
            const Sector data = it == sectors_.end() ? Sector(512, 0) : it->second;
            std::memcpy(reinterpret_cast<void*>(a[3]), data.data(), 512);
            return 0;
        });
        fake_.SetHandler(kSlotWriteLogDrv, [this](const std::vector<uint64_t>& a) -> int64_t {
            const auto block = uint32_t(a[2]);
            writes_.push_back(block);
            const auto* data = reinterpret_cast<const uint8_t*>(a[3]);
            // Writes are kept, so a later read sees the cleared header.
            sectors_[block] = Sector(data, data + 512);
            return 0;
        });
        cache_ = std::make_unique<QCache>(bus_, H, 4, 64, 32, 32, QCommandCapabilitySet(QCommandCapabilitySet::Map{}));
    }
    // Size() leaves this fixture's cache as the current one, so it is unset before cache_ is
    // destroyed.
    void TearDown() override { QCurrentCache::Set(nullptr); }

    EFIDisk Disk() const { return EFIDisk(0, cache_.get()); }
    // The sector with "DEADDEAD" at 0 and its other bytes as the header had them.
    static Sector Cleared(Sector header) {
        std::memcpy(header.data(), EFIDisk::kClearedSignature, 8);
        return header;
    }

    std::unique_ptr<QCache> cache_;
    uint32_t size_ = kSize;
    uint8_t status_ = 0;
    std::map<uint32_t, Sector> sectors_;
    std::vector<uint32_t> reads_, writes_;
};

// Each case runs the same round: look for a header, clear, compare the writes with the expected
// list, and look again.
TEST_F(EFIDiskFakeTest, HeadersAreFoundAndClearedWhereTheyLie) {
    struct Case {
        const char* name;
        uint32_t size;
        std::map<uint32_t, Sector> sectors;
        bool found;
        std::vector<uint32_t> cleared;
    };
    const uint32_t last = kSize - 1;
    // The cleared lists are in write order, primary first. Header(kSize) names 4096, the first
    // sector past the end, so clearing falls back to 4095. In the case of 0x100000001, cutting the
    // location to 32 bits too early would give sector 1, already cleared by then, and the backup
    // at 4095 would survive.
    const std::vector<Case> cases = {
        {"both headers, the primary naming the last sector",
         kSize,
         {{1, Header(last)}, {last, Header(1)}},
         true,
         {1, last}},
        {"the primary names another place", kSize, {{1, Header(2000)}, {2000, Header(1)}}, true, {1, 2000}},
        {"only the alternate header (primary damaged)",
         kSize,
         {{1, Header(last, "EFI PARX")}, {last, Header(1)}},
         true,
         {last}},
        {"a primary whose alternate location is 0", kSize, {{1, Header(0)}, {last, Header(1)}}, true, {1, last}},
        {"one differing byte is no header",
         kSize,
         {{1, Header(last, "EFI pART")}, {last, Header(1, "DFI PART")}},
         false,
         {}},
        {"no header at all", kSize, {}, false, {}},
        {"an alternate location beyond the drive", kSize, {{1, Header(kSize)}, {last, Header(1)}}, true, {1, last}},
        {"an alternate location far beyond 32 bits",
         kSize,
         {{1, Header(0x100000001ull)}, {last, Header(1)}},
         true,
         {1, last}},
        {"a size of 0 has no last sector", 0, {{1, Header(0)}}, true, {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_ = c.size;
        // The case keeps its own copy, so the original headers remain for the comparison after
        // clearing.
        sectors_ = c.sectors;
        reads_.clear();
        writes_.clear();
        // Without this, answers cached for the previous case, such as its size, could be used for
        // this one.
        cache_->Invalidate();
        const EFIDisk disk = Disk();
        EXPECT_TRUE(disk.IsValid());
        EXPECT_EQ(disk.LastSector(), c.size == 0 ? EFIDisk::kNoSector : c.size - 1);
        EXPECT_EQ(disk.HasHeader(), c.found);
        disk.ClearHeaders();
        // A drive of size 0 is read at sector 1 only.
        if (c.size == 0) {
            // With no last sector, kNoSector must not be used as a block number; a read of
            // 0xFFFFFFFF would appear in this log.
            for (const uint32_t sector : reads_) EXPECT_EQ(sector, 1u);
        }
        // Comparing whole vectors also catches extra writes and a wrong order.
        EXPECT_EQ(writes_, c.cleared);
        for (const uint32_t sector : c.cleared) {
            SCOPED_TRACE(sector);
            // Checks all 512 bytes, so the alternate location and the marker must have survived.
            EXPECT_EQ(sectors_[sector], Cleared(c.sectors.at(sector)));
        }
        EXPECT_FALSE(disk.HasHeader());
    }
}

// Valid headers lie in both places throughout, so the status alone decides the answer.
TEST_F(EFIDiskFakeTest, TheSectorsOfAnInaccessibleDriveAreNeverRead) {
    sectors_ = {{1, Header(kSize - 1)}, {kSize - 1, Header(1)}};
    for (const uint8_t status : {1, 2, 6, 7, 11}) {
        SCOPED_TRACE(int(status));
        status_ = status;
        reads_.clear();
        EXPECT_FALSE(Disk().HasHeader());
        // An empty log shows that the status was checked before a sector was touched.
        EXPECT_TRUE(reads_.empty());
    }
    // The cache is not invalidated between statuses; the loop relies on the status being read
    // afresh for each call.
    for (const uint8_t status : {0, 3, 12}) {
        SCOPED_TRACE(int(status));
        status_ = status;
        EXPECT_TRUE(Disk().HasHeader());
    }
}

// Sector 9000 lies past the 4096 of the drive, so reading it fails and ClearSector must stop
// before its write.
TEST_F(EFIDiskFakeTest, ASectorThatCannotBeReadIsNotWritten) {
    sectors_ = {{1, Header(9000)}};
    Disk().ClearSector(9000);
    EXPECT_TRUE(writes_.empty());
    // Faults left by the failed read are dropped so that the next step starts without them.
    cache_->ClearFaults();
    Disk().ClearHeaders();
    // The primary names 9000, which is out of range, so the backup is sought at 4095. That sector
    // holds zeros, and only sector 1 is written.
    EXPECT_EQ(writes_, std::vector<uint32_t>{1});
    EXPECT_EQ(Disk().ReadAlternateLocation(9000, 77), 77u);
    cache_->ClearFaults();
    // Sector 1 has been cleared by now, yet its location still reads 9000, because only the first
    // 8 bytes were replaced.
    EXPECT_EQ(Disk().ReadAlternateLocation(1, 77), 9000u);
    EXPECT_FALSE(EFIDisk(0, nullptr).IsValid());
}

}  // namespace
