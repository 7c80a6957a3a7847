// Copying and releasing a controller context: only the library's own
// references go through its clone and delete hooks.
#include "commands/devices/NexaContext.h"

#include <gtest/gtest.h>

#include "commands/binding/FakeCallTable.h"

namespace {

// Each case builds a context, copies it and lets both go out of scope, then compares the library
// calls with the expected slots. A clone call and two delete calls are due only when the interface
// type is a Fibre Channel array and the first device word is not zero. In other cases the word is
// copied as a plain number.
TEST(NexaContext, CopiesAskTheLibraryOnlyForItsReferences) {
    struct Case {
        const char* name;
        uint32_t interfaceType;
        uint32_t firstDeviceWord;  // a root wrapper only in a Fibre Channel target
        std::vector<int> expectedSlots;
        uint32_t copiedWord;
    };
    const Case cases[] = {
        {"Fibre Channel target with a root wrapper",
         kNexaInterfaceFibreArray,
         7,
         {kSlotpCloneFcRootWrapper, kSlotDeleteFcRootWrapper, kSlotDeleteFcRootWrapper},
         9},
        {"Fibre Channel target without one", kNexaInterfaceFibreArray, 0, {}, 0},
        {"PCI controller: the word is its subsystem id", kNexaInterfacePciHostArray, 0x0E114080, {}, 0x0E114080},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fake is declared outside the inner block because both destructors still call through
        // its table.
        FakeCallTable fake;
        // The clone answers 9 for the original's 7, so the arguments of the delete calls tell the
        // two owners apart.
        fake.SetResult(kSlotpCloneFcRootWrapper, 9);
        uint32_t copied = 0;
        {
            NexaContext original(fake.Table().data());
            original.Record().hController = 151;
            original.Record().dwInterfaceType = c.interfaceType;
            original.Record().device.fibreTarget.dwRootWrapper = c.firstDeviceWord;
            NexaContext copy(original);
            copied = copy.Record().device.fibreTarget.dwRootWrapper;
            EXPECT_EQ(original.Record().device.fibreTarget.dwRootWrapper, c.firstDeviceWord);
        }
        EXPECT_EQ(copied, c.copiedWord);
        EXPECT_EQ(fake.SlotsCalled(), c.expectedSlots);
        // Destruction runs in reverse order: the copy gives back 9 first, then the original gives
        // back 7.
        if (!c.expectedSlots.empty()) {
            EXPECT_EQ(fake.Calls()[0].args, (std::vector<uint64_t>{151, 7}));
            EXPECT_EQ(fake.Calls()[1].args, (std::vector<uint64_t>{151, 9})) << "the copy gives back its own";
            EXPECT_EQ(fake.Calls()[2].args, (std::vector<uint64_t>{151, 7}));
        }
    }
}

}  // namespace
