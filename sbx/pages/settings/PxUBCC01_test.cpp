// The clear-configuration warning page on the page frame: what each variable
// writes, in order, read anew from the services; the validity check stopping
// at the first bad service; a failing read leaving what was written.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "dialog/testing/DialogFakes.h"
#include "pages/settings/PxUBCC01.h"

namespace {

using DialogTesting::FakeGetService;
using DialogTesting::Log;
using Lines = std::vector<std::string>;

// Puts the page over four fakes that share one log. The raw pointers let a test change a service
// while the page's handles keep it alive, and log_ is declared first so that it is destroyed after
// the page and its services.
class PxUBCC01Test : public testing::Test {
protected:
    PxUBCC01Test()
        : common_(new FakeGetService("common", &log_)),
          task_(new FakeGetService("task", &log_)),
          item_(new FakeGetService("item", &log_)),
          settings_(new FakeGetService("settings", &log_)),
          page_(Handle(common_), Handle(task_), Handle(item_), Handle(settings_)) {
        // Text 232 is what the TAG variable shows and text 79 what FOCUS shows.
        common_->texts[232] = "1700000000_1";
        task_->texts[79] = "CTR0001-";
    }

    static ServiceHandle Handle(FakeGetService* service) { return ServiceHandle(service); }

    Lines Write(const std::string& name) {
        DialogTesting::RecordingOutput out;
        page_.WriteTag(name, out);
        return out.lines;
    }

    Log log_;
    FakeGetService* common_;
    FakeGetService* task_;
    FakeGetService* item_;
    FakeGetService* settings_;
    PxUBCC01 page_;
};

TEST_F(PxUBCC01Test, WritesTheVariablesOfItsTemplate) {
    struct Case {
        const char* name;
        int dataLoss, partition, swvr;
        Lines want;
    };
    // A variable is true for 179 and false for 85, 0, 1 and 435. The last equals 179 + 256, so a
    // comparison of the low byte alone would fail its row. Names are matched by case: "focus"
    // writes nothing although all three flags are set.
    const Case cases[] = {
        {"FOCUS", 0, 0, 0, {"focusTag = \"CTR0001-\";\n"}},
        {"TAG", 0, 0, 0, {"userTag = \"1700000000_1\";\n"}},
        {"HAS_DATA_LOSS",
         179,
         85,
         179,
         {"hasDataLoss = true;\n", "hasPartition = false;\n", "hasSWVRSectors = true;\n"}},
        {"HAS_DATA_LOSS",
         85,
         179,
         0,
         {"hasDataLoss = false;\n", "hasPartition = true;\n", "hasSWVRSectors = false;\n"}},
        {"HAS_DATA_LOSS",
         0,
         1,
         435,
         {"hasDataLoss = false;\n", "hasPartition = false;\n", "hasSWVRSectors = false;\n"}},
        {"focus", 179, 179, 179, {}},
        {"", 179, 179, 179, {}},
        {"UNKNOWN_COMMAND", 179, 179, 179, {}},
        {"OVERWRITE_CONFIRMATION", 179, 179, 179, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The item service decides the first line, the settings service the other two.
        item_->ints[117] = c.dataLoss;
        settings_->ints[100] = c.partition;
        settings_->ints[99] = c.swvr;
        EXPECT_EQ(Write(c.name), c.want);
    }
}

TEST_F(PxUBCC01Test, ReadsTheServicesAnewForEveryVariable) {
    item_->ints[117] = 179;
    EXPECT_EQ(Write("HAS_DATA_LOSS").front(), "hasDataLoss = true;\n");
    item_->ints[117] = 85;
    EXPECT_EQ(Write("HAS_DATA_LOSS").front(), "hasDataLoss = false;\n");
    // One read per write: the page keeps no value between calls.
    EXPECT_EQ(item_->reads, 2);
}

TEST_F(PxUBCC01Test, IsValidStopsAtTheFirstServiceWhoseMarkerIsDead) {
    EXPECT_TRUE(page_.IsValid());
    // Comparing the whole log fixes both the order and that no service is asked twice.
    EXPECT_EQ(log_, (Log{"valid common", "valid task", "valid item", "valid settings"}));
    log_.clear();
    item_->SetMarker(0xDD);
    EXPECT_FALSE(page_.IsValid());
    item_->SetMarker(0xA1);
    // A service with a dead marker logs nothing itself, so the log ends at task; the absence of
    // settings shows that the check went no further.
    EXPECT_EQ(log_, (Log{"valid common", "valid task"}));
}

TEST_F(PxUBCC01Test, AFailingReadLeavesWriteTagWithWhatWasWritten) {
    item_->ints[117] = 179;
    // Value 100 is behind hasPartition, the second of the three lines.
    settings_->throwOn = 100;
    DialogTesting::RecordingOutput out;
    EXPECT_THROW(page_.WriteTag("HAS_DATA_LOSS", out), std::runtime_error);
    EXPECT_EQ(out.lines, (Lines{"hasDataLoss = true;\n"}));
}

TEST_F(PxUBCC01Test, TheCopyKeepsTheServicesAndTheLastPageReleasesThem) {
    ServiceHandle probe(new FakeGetService("probe", &log_));
    {
        PxUBCC01 first(probe, probe, probe, probe);
        // The probe handle itself plus the page's four members make 5; the copy adds four more for
        // 9.
        EXPECT_EQ(probe.UseCount(), 5);
        const PxUBCC01 copy(first);
        EXPECT_EQ(probe.UseCount(), 9);
    }
    // Both pages are gone at the end of the block, which leaves the probe.
    EXPECT_EQ(probe.UseCount(), 1);
}

}  // namespace
