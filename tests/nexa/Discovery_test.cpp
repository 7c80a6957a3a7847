// Device discovery and identity through the scripted manager: PCI matches counted per
// class, Fibre Channel hosts and targets, the identity slots and the inquiry answer.
#include <functional>

#include "NexaFixture.h"

namespace {

// Builds a tree of scripted devices, runs the discovery slots over it and checks the context each
// one fills in. A found device comes back as a context with an open manager handle;
// RegisterCtlrContext turns that context into the NEXA_HANDLE that the identity slots take.
// Finding the same device again must return the registered copy and close the handle just opened,
// which the tests follow by comparing OpenHandles() before and after. Each comparison therefore
// takes its starting count after registration, when the registered copy already holds its handle.
class DiscoveryTest : public NexaTest {
protected:
    void SetUp() override {
        NexaTest::SetUp();
        ASSERT_EQ(RegisterHost(), 1);
    }

    // The parent passed as cls, not the class code, decides the interface type reported later:
    // children of fake_->array come back as PCI host arrays and those of fake_->fibre as Fibre
    // Channel hosts. The returned reference lets a test make this device's information query fail.
    fakeim::Object& AddPci(fakeim::Object& cls, std::uint16_t slot, std::uint32_t classCode, std::uint32_t subsystem) {
        fakeim::Object& o = fake_->AddChild(cls, kInfoMgrObjectHostController);
        INFOMGR_HOST_DEVICE_INFO info{};
        info.dwBusType = 2;
        info.wSlotNumber = slot;
        info.type.pci.dwPCIClassCode = classCode;
        info.type.pci.dwPCISubsystemID = subsystem;
        o.SetInfo(kInfoMgrInfoHostDevice, info);
        return o;
    }

    // Starts from a blank context each time so that no field from an earlier search can satisfy a
    // check. The index n counts matches from 0.
    int Find(ControllerContext& c, std::uint8_t n, std::uint32_t classCode, std::uint32_t subsystem) {
        c = BlankContext();
        return NEXA(FindPciIdX)(1, &c, n, classCode, subsystem);
    }
};

// kAny as the subsystem accepts every subsystem, so the class code alone selects. The opposite
// search, by subsystem alone, passes 0 as the class code.
constexpr std::uint32_t kArrayClass = 0x010400, kFibreClass = 0x0C0400, kAny = 0xFFFFFFFF;

// Matches are numbered in the order the devices were added. Searching by kArrayClass passes over
// slot 3, whose class differs, so index 1 is slot 4; searching by subsystem 0x0E114082 finds slot
// 3 at index 0 and slot 4 at index 1. The last row finds nothing because no device reports
// kFibreClass, not even the one under the fibre parent.
TEST_F(DiscoveryTest, FindPciIdXCountsMatchesWithinEachClass) {
    AddPci(*fake_->array, 2, kArrayClass, 0x0E114080);
    AddPci(*fake_->array, 3, 0x018000, 0x0E114082);  // matches by subsystem only
    AddPci(*fake_->array, 4, kArrayClass, 0x0E114082);
    AddPci(*fake_->fibre, 6, kArrayClass, 0x10DF0001);
    struct Case {
        std::uint32_t classCode, subsystem;
        std::uint8_t n;
        int found;
        std::uint16_t slot;
        std::uint32_t interfaceType;
    };
    const Case cases[] = {
        {kArrayClass, kAny, 0, 1, 2, kNexaInterfacePciHostArray},
        {kArrayClass, kAny, 1, 1, 4, kNexaInterfacePciHostArray},
        {kArrayClass, kAny, 2, 0, 0, 0},  // the adapter is match 0 of its own class
        {0, 0x0E114082, 0, 1, 3, kNexaInterfacePciHostArray},
        {0, 0x0E114082, 1, 1, 4, kNexaInterfacePciHostArray},
        {0, 0x10DF0001, 0, 1, 6, kNexaInterfaceFibreHost},
        {kFibreClass, kAny, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.classCode << "/" << c.subsystem << " #" << int(c.n));
        const int openBefore = fake_->OpenHandles();
        ControllerContext context;
        ASSERT_EQ(Find(context, c.n, c.classCode, c.subsystem), c.found);
        // found is 1 or 0, so it doubles as the number of handles that may remain open. Handles
        // opened on the devices passed over must all be closed again, also when the search fails.
        EXPECT_EQ(fake_->OpenHandles(), openBefore + c.found) << "only the found controller's handle stays open";
        if (!c.found) continue;
        EXPECT_EQ(context.wSlot, c.slot);
        EXPECT_EQ(context.dwSlotType, kNexaSlotPci);
        EXPECT_EQ(context.dwInterfaceType, c.interfaceType);
    }
}

// The device in slot 1 reports not found and is passed over without using up an index, so index 0
// is slot 2. The device error in slot 3 ends the search: were it passed over too, index 1 would be
// slot 4 instead of no match.
TEST_F(DiscoveryTest, FindPciIdXSkipsAControllerLostInAReloadAndStopsOnOtherFailures) {
    fakeim::Object& lost = AddPci(*fake_->array, 1, kArrayClass, 1);
    lost.FailInfo(kInfoMgrInfoHostDevice, INFOMGR_STATUS_NOT_FOUND);
    AddPci(*fake_->array, 2, kArrayClass, 1);
    fakeim::Object& broken = AddPci(*fake_->array, 3, kArrayClass, 1);
    broken.FailInfo(kInfoMgrInfoHostDevice, INFOMGR_STATUS_DEVICE_ERROR);
    AddPci(*fake_->array, 4, kArrayClass, 1);
    ControllerContext context;
    ASSERT_EQ(Find(context, 0, kArrayClass, kAny), 1);
    EXPECT_EQ(context.wSlot, 2);
    EXPECT_EQ(Find(context, 1, kArrayClass, kAny), 0);
}

TEST_F(DiscoveryTest, ARegisteredControllerIsFoundAsItsRegisteredCopy) {
    AddPci(*fake_->array, 2, kArrayClass, 7);
    ControllerContext first;
    ASSERT_EQ(Find(first, 0, kArrayClass, kAny), 1);
    first.dwActive = 5;  // something only the registered copy has
    const NEXA_HANDLE h = NEXA(RegisterCtlrContext)(&first);
    const int openBefore = fake_->OpenHandles();
    ControllerContext again;
    ASSERT_EQ(Find(again, 0, kArrayClass, kAny), 1);
    EXPECT_EQ(again.hController, h);
    EXPECT_EQ(again.dwActive, 5u);
    EXPECT_EQ(fake_->OpenHandles(), openBefore) << "the freshly opened handle is closed";
}

// The node and port names differ only in their first byte, 0x20 against 0x21, so a test can tell
// which one a slot used. The last byte tells devices apart.
INFOMGR_FIBRE_DEVICE_INFO Names(std::uint8_t last, std::uint8_t domain, std::uint8_t area, std::uint8_t port) {
    INFOMGR_FIBRE_DEVICE_INFO f{};
    const std::uint8_t node[8] = {0x20, 0, 0, 0x11, 0x22, 0x33, 0x44, last};
    const std::uint8_t portName[8] = {0x21, 0, 0, 0x11, 0x22, 0x33, 0x44, last};
    std::memcpy(f.abNodeName, node, 8);
    std::memcpy(f.abPortName, portName, 8);
    f.bDomain = domain;
    f.bArea = area;
    f.bPort = port;
    return f;
}

// Follows one target from discovery through registration to rediscovery. MakeHost must run before
// GetTarget, and the adapter needs its names before MakeHost, because they decide which kind of
// host it becomes.
TEST_F(DiscoveryTest, FibreChannelHostFindsItsTargetsByInquiryAndKnowsTheRegisteredOnes) {
    fakeim::Object* adapter = nullptr;
    const NEXA_HANDLE host = AddController(adapter, kNexaInterfaceFibreHost);
    adapter->SetInfo(kInfoMgrInfoFibreDevice, Names(0x01, 1, 2, 3));
    ASSERT_EQ(NEXA(MakeHost)(1, host), 1);
    // Built from the three address bytes as domain << 16 | area << 8 | port, so 1, 2, 3 gives
    // 0x010203.
    EXPECT_EQ(NEXA(DeviceALPA)(host), 0x010203);
    EXPECT_EQ(NEXA(DeviceInterface)(host), kNexaInterfaceFibreHost);
    char text[kWorldWideNameTextSize];
    ASSERT_EQ(NEXA(GetWorldWideName)(host, text), 0);
    // Sixteen hex digits beginning with 21, so the text comes from the port name and not the node
    // name.
    EXPECT_STREQ(text, "2100001122334401");

    fakeim::Object& target = fake_->AddChild(*adapter, kInfoMgrObjectRemoteDevice);
    target.SetInfo(kInfoMgrInfoFibreDevice, Names(0x55, 0x0A, 0x0B, 0x0C));
    fakeim::ControlAnswer inquiry;
    // Standard inquiry layout: device type in byte 0, vendor at 8, product at 16, revision at 32,
    // then four more bytes at 36. The 32 characters copied below fill the last four fields, 8 + 16
    // + 4 + 4.
    inquiry.data.assign(40, 0);
    inquiry.data[0] = 0x0C;
    std::memcpy(&inquiry.data[8], "TARVEX  QBX7700         2.50WXYZ", 32);
    target.control.push_back(inquiry);

    ControllerContext c = BlankContext();
    ASSERT_EQ(NEXA(GetTarget)(1, host, &c, 0), 1);
    EXPECT_EQ(c.dwInterfaceType, kNexaInterfaceFibreArray);
    EXPECT_EQ(c.dwSlotType, kNexaSlotFibre);
    EXPECT_EQ(c.dwPortOrParent, host);
    EXPECT_EQ(c.lPortAddress, 0x0A0B0C);
    EXPECT_EQ(c.device.fibreTarget.bDeviceType, 0x0C);
    // Compared by length because the fields are padded with spaces to their full width and the
    // lengths checked leave no room for a terminator.
    EXPECT_EQ(std::memcmp(c.device.fibreTarget.abVendor, "TARVEX  ", 8), 0);
    EXPECT_EQ(std::memcmp(c.device.fibreTarget.abProduct, "QBX7700         ", 16), 0);
    EXPECT_EQ(std::memcmp(c.device.fibreTarget.abRevision, "2.50", 4), 0);
    EXPECT_EQ(std::memcmp(c.device.fibreTarget.abInquiry36, "WXYZ", 4), 0);
    // The INQUIRY command, 0x12, with 40 in its length byte: the 36 standard bytes and the four
    // kept in abInquiry36.
    const std::vector<std::uint8_t> inquiryBlock = {0x12, 0, 0, 0, 40, 0};
    EXPECT_EQ(fake_->Controls().back().cdb, inquiryBlock);
    EXPECT_EQ(fake_->Controls().back().flags, 0u);

    const NEXA_HANDLE t = NEXA(RegisterCtlrContext)(&c);
    char vendor[8], product[16], revision[4];
    EXPECT_EQ(NEXA(VendorId)(t, vendor), 0);
    EXPECT_EQ(NEXA(ProductId)(t, product), 0);
    EXPECT_EQ(NEXA(ProductRevisionLevel)(t, revision), 0);
    EXPECT_EQ(std::memcmp(revision, "2.50", 4), 0);
    ASSERT_EQ(NEXA(GetWorldWideName)(t, text), 0);
    EXPECT_STREQ(text, "2100001122334455");

    const int openBefore = fake_->OpenHandles();
    ControllerContext again = BlankContext();
    ASSERT_EQ(NEXA(GetTarget)(1, host, &again, 0), 1);
    EXPECT_EQ(again.hController, t);
    EXPECT_EQ(fake_->OpenHandles(), openBefore);
    ControllerContext past = BlankContext();
    EXPECT_EQ(NEXA(GetTarget)(1, host, &past, 1), 0);
    EXPECT_EQ(fake_->OpenHandles(), openBefore) << "an index past the last device leaves nothing open";
}

// No Fibre Channel information is set on this controller, and MakeHost still succeeds but changes
// the interface type. The address is then -1, while the name slot returns 0 with an empty text, so
// callers have to test the text and not the result.
TEST_F(DiscoveryTest, AHostWithoutReadableNamesBecomesAHostArrayHost) {
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE host = AddController(controller, kNexaInterfacePciHostArray);
    ASSERT_EQ(NEXA(MakeHost)(1, host), 1);
    EXPECT_EQ(NEXA(DeviceInterface)(host), kNexaInterfaceCiss);
    EXPECT_EQ(NEXA(DeviceALPA)(host), -1);
    char text[kWorldWideNameTextSize] = "x";
    EXPECT_EQ(NEXA(GetWorldWideName)(host, text), 0);
    EXPECT_STREQ(text, "");
}

// Remote devices are recognised by serial number and port together. The first case uses an empty
// serial on port 0, which equals the zero bytes of the local controller; only the kind of device
// keeps the two apart.
TEST_F(DiscoveryTest, HostArrayHostFindsItsRemoteDevicesAndKnowsOnlyRegisteredRemoteOnes) {
    // A local controller whose device area and port are all zero, like a remote device
    // reporting an empty serial number on port 0: it must not be taken for that device.
    ControllerContext local = BlankContext();
    local.dwSlotType = kNexaSlotPci;
    local.dwInterfaceType = kNexaInterfaceCiss;
    struct Case {
        const char* serial;
        std::uint8_t port;
    };
    const Case cases[] = {{"", 0}, {"REMOTE000002", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        // Rebuilds the fixture so that controllers registered in the previous case cannot be
        // matched in this one. The framework's own TearDown then closes the last round.
        TearDown();
        SetUp();
        NEXA(RegisterCtlrContext)(&local);
        fakeim::Object* controller = nullptr;
        const NEXA_HANDLE h = AddController(controller, kNexaInterfacePciHostArray);
        ASSERT_EQ(NEXA(MakeHost)(1, h), 1);
        INFOMGR_REMOTE_DEVICE_INFO remote{};
        // Only the low byte is the device type, so 0x010C must arrive as 0x0C.
        remote.wDeviceType = 0x010C;
        std::memcpy(remote.abVendorID, "TARVEX  ", 8);
        std::memcpy(remote.abProductID, "QBX7700         ", 16);
        remote.sScsiAddrInfo = {0, 2, 0};
        remote.info.sScsiDev.bPort = c.port;
        // Copies no terminator; the zero-initialised structure supplies the remaining bytes, and
        // an empty serial copies nothing at all.
        std::memcpy(remote.info.sScsiDev.abSerialNumber, c.serial, std::strlen(c.serial));
        fake_->AddChild(*controller, kInfoMgrObjectRemoteDevice).SetInfo(kInfoMgrInfoRemoteDevice, remote);

        // Zeroed and not blank, so the signature and version checked below must have been written
        // by GetTarget itself.
        ControllerContext found{};
        ASSERT_EQ(NEXA(GetTarget)(1, h, &found, 0), 1);
        EXPECT_EQ(found.hController, 0) << "a fresh device, not a registered controller";
        EXPECT_EQ(found.wSignature, kControllerContextSignature);
        EXPECT_EQ(found.wVersion, kControllerContextVersion);
        EXPECT_EQ(found.dwInterfaceType, kNexaInterfaceCiss);
        EXPECT_EQ(found.dwSlotType, kNexaSlotScsi);
        EXPECT_EQ(found.dwActive, 1u);
        EXPECT_EQ(found.dwPortOrParent, c.port);
        EXPECT_EQ(found.device.scsi.bDeviceType, 0x0C);
        EXPECT_EQ(std::memcmp(found.device.scsi.abVendor, "TARVEX  ", 8), 0);
        EXPECT_EQ(std::memcmp(found.device.scsi.abProduct, "QBX7700         ", 16), 0);
        EXPECT_EQ(std::memcmp(found.device.scsi.abSerial, remote.info.sScsiDev.abSerialNumber, 32), 0);
        EXPECT_EQ(found.device.scsi.bTarget, 2);

        const NEXA_HANDLE registered = NEXA(RegisterCtlrContext)(&found);
        const int openBefore = fake_->OpenHandles();
        ControllerContext again{};
        ASSERT_EQ(NEXA(GetTarget)(1, h, &again, 0), 1);
        EXPECT_EQ(again.hController, registered) << "the same serial on the same port is the registered copy";
        EXPECT_EQ(fake_->OpenHandles(), openBefore);
    }
}

// The value for an unknown handle differs by slot: 255 for the slot number and the inquiry fields,
// -1 for the address, 0 for the others. GetWorldWideName also returns 0, so its sign of failure is
// the text, which starts as "x" and must end up empty.
TEST_F(DiscoveryTest, IdentitySlotsAnswerTheirFixedValuesForAnUnregisteredHandle) {
    struct Case {
        const char* name;
        // One signed return type wide enough for every slot in the table, so -1 and 255 stay
        // distinct.
        std::function<long()> call;
        long expected;
    };
    std::uint8_t out[16];
    char text[kWorldWideNameTextSize] = "x";
    const NEXA_HANDLE none = 149;
    const Case cases[] = {
        {"DeviceSlot", [&] { return NEXA(DeviceSlot)(none); }, 255},
        {"DeviceInterface", [&] { return NEXA(DeviceInterface)(none); }, 0},
        {"DeviceBus", [&] { return NEXA(DeviceBus)(none); }, 0},
        {"DeviceALPA", [&] { return NEXA(DeviceALPA)(none); }, -1},
        {"SubsystemID", [&] { return NEXA(SubsystemID)(none); }, 0},
        {"VendorId", [&] { return NEXA(VendorId)(none, out); }, 255},
        {"ProductId", [&] { return NEXA(ProductId)(none, out); }, 255},
        {"ProductRevisionLevel", [&] { return NEXA(ProductRevisionLevel)(none, out); }, 255},
        {"GetWorldWideName", [&] { return NEXA(GetWorldWideName)(none, text); }, 0},
        {"isActive", [&] { return NEXA(isActive)(none); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.call(), c.expected);
    }
    EXPECT_STREQ(text, "");
}

// The subsystem id is stored in the context for all three slot types, so the 0 expected for the
// SCSI slot must come from a check of the slot type and not from a missing value.
TEST_F(DiscoveryTest, SubsystemIdIsReportedForLocalControllersOnly) {
    struct Case {
        std::uint32_t slotType;
        std::uint32_t expected;
    };
    for (const Case& c : {Case{kNexaSlotEisa, 0x0E114080}, Case{kNexaSlotPci, 0x0E114080}, Case{kNexaSlotScsi, 0}}) {
        SCOPED_TRACE(c.slotType);
        ControllerContext context = BlankContext();
        context.dwSlotType = c.slotType;
        context.device.pci.dwSubsystemId = 0x0E114080;
        EXPECT_EQ(NEXA(SubsystemID)(NEXA(RegisterCtlrContext)(&context)), c.expected);
    }
}

// The device returns 36 bytes, fewer than requested, and the rest of the answer must read as zero
// rather than as the caller's 0xEE. The four extra bytes in the buffer catch a write past the end.
TEST_F(DiscoveryTest, InquiryAnswerNeverCarriesBytesTheDeviceDidNotReturn) {
    fakeim::Object* controller = nullptr;
    const NEXA_HANDLE h = AddController(controller);
    fakeim::ControlAnswer a;
    a.data.assign(36, 0x41);  // a device that returns the 36 standard bytes only
    // The top three bits of this byte are the peripheral qualifier. 0xE0 | 0x0C is 0xEC, and the
    // answer must keep only the type, 0x0C.
    a.data[0] = 0xE0 | 0x0C;
    controller->control.push_back(a);
    std::uint8_t answer[kScsiInquiryAnswerSize + 4];
    std::memset(answer, 0xEE, sizeof answer);
    ASSERT_EQ(NEXA(SCSIInquiry)(h, answer), 0);
    const fakeim::Call sent = fake_->Controls().back();
    EXPECT_EQ(sent.cdb[0], 0x12);
    EXPECT_EQ(sent.cdb[4], kScsiInquiryAnswerSize) << "asks for every byte the answer carries";
    EXPECT_EQ(sent.size, kScsiInquiryAnswerSize);
    EXPECT_EQ(answer[0], 0x0C);
    // The device did return 0x41 in bytes 1-7, but the answer leaves them zero: it carries only
    // the type and the bytes from 8 on.
    for (std::size_t i = 1; i < 8; ++i) EXPECT_EQ(answer[i], 0) << i;
    for (std::size_t i = 8; i < 36; ++i) EXPECT_EQ(answer[i], 0x41) << i;
    for (std::size_t i = 36; i < kScsiInquiryAnswerSize; ++i) EXPECT_EQ(answer[i], 0) << i;
    EXPECT_EQ(answer[kScsiInquiryAnswerSize], 0xEE) << "nothing past the answer";
}

}  // namespace
