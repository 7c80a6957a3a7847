// libNexa over the information manager with the Emulex plug-in on a simulated
// adapter: discovery of the adapter and of the array controller behind it.
#include <cstring>
#include <string>

#include "NexaChain.h"

namespace {

// One host adapter with an array controller as its only remote node. The expectations below are
// read off this text: slot=4 comes back as wSlot, the class value is the one searched for, and the
// single "logical" line is what makes the identify data report 1.
const std::string kAdapter = R"(
[adapter 0]
pci = bus=0 devfn=0x30 slot=4
identity = vendor=0x10DF device=0xF980 class=0x0C0400 subsystem=0x0E11F095
names = node=20000000c9a1b2c3 port=10000000c9a1b2c3
port-id = 0x010200

[adapter 0 node 0]
node = flag=0x40 state=6 did=0x010300
names = node=500508b200c0ffe0 port=500508b200c0ffe1
answers = controller
serial = "QBX7700-0107"
buses = 1
targets = 16
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BF0728A4B9" serial="DRV000"
logical = number=0 raid=0 drives=0:0
)";

class NexaFibreChain : public NexaChainTest {
protected:
    // The base fixture has to be set up before a plug-in can be added to it. A fatal assertion
    // inside a helper only leaves that helper, so the macro is what ends SetUp here too.
    void SetUp() override {
        NexaChainTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
    }
};

// Takes the length from the caller because the vendor and product fields are fixed-width and
// padded with blanks. The padding is part of what is compared: 8 bytes give "TARVEX  ", not
// "TARVEX".
std::string Text(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

TEST_F(NexaFibreChain, AdapterIsAFibreChannelHostWithTheArrayControllerBehindIt) {
    WriteMachine(kAdapter);
    InChild([](NexaLibrary& nexa) {
        ControllerContext host{};
        host.wSlot = kNexaUnknownSlot;
        host.lPortAddress = -1;
        host.dwActive = 1;
        ASSERT_EQ(CHAIN(FindPciIdX)(nexa.host, &host, 0, 0x0C0400, 0xFFFFFFFF), 1);
        EXPECT_EQ(host.dwInterfaceType, kNexaInterfaceFibreHost);
        EXPECT_EQ(host.wSlot, 4);
        // The two 16-bit halves come back swapped: 0x0E11F095 in the machine text is 0xF0950E11
        // here.
        EXPECT_EQ(host.device.pci.dwSubsystemId, 0xF0950E11u);
        // A copy of the filled context, so that index 1 has to be refused by the search itself and
        // `host` stays intact for the registration below.
        ControllerContext none = host;
        EXPECT_EQ(CHAIN(FindPciIdX)(nexa.host, &none, 1, 0x0C0400, 0xFFFFFFFF), 0);

        // The order matters: the context found by the search is set up, then signed, then
        // registered, and only the handle from the registration can be passed to MakeHost and to
        // the target search.
        CHAIN(SetupContext)(nexa.host, &host, 2);
        host.wSignature = kControllerContextSignature;
        const NEXA_HANDLE adapter = CHAIN(RegisterCtlrContext)(&host);
        ASSERT_NE(adapter, 0);
        ASSERT_EQ(CHAIN(MakeHost)(nexa.host, adapter), 1);
        EXPECT_EQ(CHAIN(DeviceInterface)(adapter), kNexaInterfaceFibreHost);

        ControllerContext target{};
        target.wSlot = kNexaUnknownSlot;
        target.lPortAddress = -1;
        target.dwActive = 1;
        // Index 0 is the adapter's only node, the controller.
        ASSERT_EQ(CHAIN(GetTarget)(nexa.host, adapter, &target, 0), 1);
        EXPECT_EQ(target.dwInterfaceType, kNexaInterfaceFibreArray);
        EXPECT_EQ(target.dwSlotType, kNexaSlotFibre);
        EXPECT_EQ(Text(target.device.fibreTarget.abVendor, 8), "TARVEX  ");
        EXPECT_EQ(Text(target.device.fibreTarget.abProduct, 16), "QBX7700         ");

        // The target is registered as a controller of its own, so the identify command below goes
        // to the new handle and not to the adapter's.
        CHAIN(SetupContext)(nexa.host, &target, 6);
        const NEXA_HANDLE remote = CHAIN(RegisterCtlrContext)(&target);
        ASSERT_NE(remote, 0);
        std::uint8_t identify[512] = {};
        EXPECT_EQ(CHAIN(IdentifyController)(remote, identify), 0);
        EXPECT_EQ(identify[0], 1) << "the controller's one logical drive";
    });
}

}  // namespace
