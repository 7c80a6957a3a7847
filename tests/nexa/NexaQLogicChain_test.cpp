// libNexa over the information manager with both Fibre Channel plug-ins on a
// simulated machine: the QLogic adapters follow the Emulex one, and the array
// controller behind a QLogic adapter answers through the command layer. The
// program runs in namespaces of its own, so the QLogic adapter database in
// /tmp and its semaphore stay private.
#include <cstring>
#include <string>

#include "NexaChain.h"

namespace {

// Evaluated during static initialisation, before any test runs, so the process is already in its
// own namespaces when the fixture loads a plug-in. SetUp checks the returned text and stops the
// test if the move did not succeed.
const std::string kPrivateTmp = vlm::support::EnterPrivateTmp();

// Three adapters in slots 4, 5 and 6, told apart in the test by slot alone. Only the last has
// remote nodes: a switch as node 0 and the controller as node 1, so the controller is not the
// first target. Its two "logical" lines are the count expected from the identify command.
const std::string kMachine = R"(
[adapter 0]
pci = bus=0 devfn=0x30 slot=4
identity = vendor=0x10DF device=0xF980 class=0x0C0400 subsystem=0x0E11F095
names = node=20000000c9a1b2c3 port=10000000c9a1b2c3

[adapter 1]
driver = qla2300
pci = bus=0 devfn=0x38 slot=5
host = 4
names = node=200000e08b1c0001 port=210000e08b1c0001

[adapter 2]
driver = qla2300
pci = bus=0 devfn=0x40 slot=6
host = 5
names = node=200000e08b1c0002 port=210000e08b1c0002

[adapter 2 node 0]
node = did=0xFFFC01 type=0x08
names = node=100000051e0a0b0c port=200000051e0a0b0c
answers = switch

[adapter 2 node 1]
node = did=0x010300 type=0x08
names = node=500508b200d00000 port=500508b200d00001
answers = controller
serial = "QBX7700-0200"
buses = 1
targets = 16
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BF0728A4B9" serial="DRV000"
drive = bus=0 target=1 blocks=2000000 model="TARVEX  BF0728A4B9" serial="DRV001"
logical = number=0 raid=0 drives=0:0
logical = number=1 raid=0 drives=0:1
)";

class NexaQLogicChain : public NexaChainTest {
protected:
    // The namespace check comes first, so nothing is loaded if /tmp is still the shared one. The
    // Emulex plug-in is added before the QLogic one, the same order in which the test expects
    // their adapters to be numbered.
    void SetUp() override {
        ASSERT_EQ(kPrivateTmp, "");
        NexaChainTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmqlsdmimgr.so"));
    }
};

std::string Text(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

// The state a context needs before a search. Each search gets a new one, so a slot or interface
// type left from an earlier index cannot satisfy the checks of a later one.
ControllerContext Blank() {
    ControllerContext c{};
    c.wSlot = kNexaUnknownSlot;
    c.lPortAddress = -1;
    c.dwActive = 1;
    return c;
}

TEST_F(NexaQLogicChain, QLogicAdaptersFollowTheEmulexOneAndReachTheirArrayController) {
    WriteMachine(kMachine);
    InChild([](NexaLibrary& nexa) {
        const int slots[] = {4, 5, 6};
        ControllerContext adapter{};
        // Runs one index past the last adapter: 0, 1 and 2 must be found in slots 4, 5 and 6, and
        // 3 must find nothing. The break at 3 also keeps slots[3], which does not exist, from
        // being read.
        for (std::uint8_t index = 0; index < 4; ++index) {
            SCOPED_TRACE(int(index));
            ControllerContext host = Blank();
            const int found = CHAIN(FindPciIdX)(nexa.host, &host, index, 0x0C0400, 0xFFFFFFFF);
            if (index == 3) {
                EXPECT_EQ(found, 0);
                break;
            }
            ASSERT_EQ(found, 1);
            EXPECT_EQ(host.dwInterfaceType, kNexaInterfaceFibreHost);
            EXPECT_EQ(host.wSlot, slots[index]);
            // Keeps the adapter in slot 6, the one with nodes behind it, for the rest of the test.
            if (index == 2) adapter = host;
        }
        // From here on the steps depend on each other: registering needs the signed context, and
        // MakeHost and GetTarget need the handle that registering returns.
        CHAIN(SetupContext)(nexa.host, &adapter, 2);
        adapter.wSignature = kControllerContextSignature;
        const NEXA_HANDLE handle = CHAIN(RegisterCtlrContext)(&adapter);
        ASSERT_NE(handle, 0);
        ASSERT_EQ(CHAIN(MakeHost)(nexa.host, handle), 1);

        ControllerContext target = Blank();
        // Index 1 because the switch takes index 0; the switch is counted as a target although it
        // is no array.
        ASSERT_EQ(CHAIN(GetTarget)(nexa.host, handle, &target, 1), 1) << "after the switch";
        EXPECT_EQ(target.dwInterfaceType, kNexaInterfaceFibreArray);
        EXPECT_EQ(Text(target.device.fibreTarget.abVendor, 8), "TARVEX  ");
        EXPECT_EQ(Text(target.device.fibreTarget.abProduct, 16), "QBX7700         ");

        // The controller gets a handle of its own, and the identify command is sent through that
        // one.
        CHAIN(SetupContext)(nexa.host, &target, 6);
        const NEXA_HANDLE remote = CHAIN(RegisterCtlrContext)(&target);
        ASSERT_NE(remote, 0);
        std::uint8_t identify[512] = {};
        EXPECT_EQ(CHAIN(IdentifyController)(remote, identify), 0);
        EXPECT_EQ(identify[0], 2) << "the controller's two logical drives";
    });
}

}  // namespace
