// A controller's geometry through its cache, on simulated controllers with
// seven, sixteen and twenty targets per bus.
#include <string>

#include "AtomChain.h"
#include "atoms/ControllerFields.h"
#include "atoms/ControllerReference.h"

namespace {

using Caches = std::vector<std::unique_ptr<QCache>>;

// Puts the second drive at bus 1 target 0 because its position then equals the number of targets
// counted per bus, which makes the stride visible. The first drive, bus 0 target 2, stays at
// position 2 whichever stride is in use.
std::string MachineText(int targets) {
    return "[controller 0]\npci = bus=6 devfn=0x00 slot=2\nbuses = 2\ntargets = " + std::to_string(targets) +
           "\ndrive = bus=0 target=2 blocks=71132960 model=\"TARVEX  BD0366A4C5\" serial=\"3KT00017\" firmware=\"HPB7\"\n"
           "drive = bus=1 target=0 blocks=71132960 model=\"TARVEX  BD0366A4C5\" serial=\"3KT00118\" firmware=\"HPB7\"\n";
}

class ControllerReferenceChainTest : public AtomChainTest {};

TEST_F(ControllerReferenceChainTest, GeometryAndDriveIndexesFollowTheIdentifyReply) {
    struct Case {
        int targets;
        bool extended;
        unsigned char targetsPerBus;
        unsigned bitmapSize;
        unsigned secondDrivePosition;  // of bus 1 target 0
        // With extended targets the index is 0x80 plus the position, so 1 x 16 + 0 gives 144. With
        // seven targets it is the plain position, 1 x 7 + 0 = 7.
        unsigned char secondDriveIndex;
    };
    const Case cases[] = {
        {7, false, 7, 28, 7, 7},
        {16, true, 16, 128, 16, 144},
        {20, true, 16, 128, 16, 144},  // byte 53 = 20 counts as 16
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.targets);
        WithCaches(MachineText(c.targets), 1, [this, &c](Caches& caches) {
            QCache* cache = caches[0].get();
            // Cleared first, so that finding this cache current further down shows that the
            // reference made it so.
            QCurrentCache::Set(nullptr);
            const ControllerReference reference(cache);
            EXPECT_TRUE(reference.IsValid());
            EXPECT_EQ(reference.GetBusCount(), 2);
            EXPECT_EQ(reference.HasExtendedTargets(), c.extended);
            EXPECT_EQ(QCurrentCache::Get(), cache);
            EXPECT_EQ(reference.GetMaxTargetsPerBus(), c.targetsPerBus);
            if (c.targets > 16) {
                EXPECT_EQ(IdTargetsPerBusAtom().Value(), c.targets);  // reported as given
            }

            EXPECT_EQ(MakeDriveIndex(1, 0, *cache), c.secondDriveIndex);
            const PresentDrivesBitmap present(cache);
            EXPECT_EQ(present.GetSize(), c.bitmapSize);
            // That is bits 2 and 7 for seven targets, bits 2 and 16 for the other two cases.
            EXPECT_EQ(present.GetBits(), (uint64_t(1) << 2) | (uint64_t(1) << c.secondDrivePosition));

            // The index reaches the drive the bitmap names.
            ClearJournal();
            // The journal was cleared just before, so the loop below sees only the commands that
            // reading this field causes.
            QPhysicalDriveStringDataAtom<STRING, 10, QCmdIdPhysicalDrive, 0> drive(1, 0, nullptr);
            drive.Value();
            EXPECT_FALSE(cache->HasFaults());
            int identifies = 0;
            for (const SentCommand& sent : SentCommands(JournalLines())) {
                if (!sent.bmic || sent.code != 0x15) continue;
                ++identifies;
                EXPECT_EQ(sent.driveNumber, c.secondDriveIndex);
            }
            // With no identify at all the loop would compare nothing and still pass, hence the
            // exact count.
            EXPECT_EQ(identifies, 1);
        });
    }
}

}  // namespace
