// The remote array-controller commands over a scripted transport: framing,
// drive numbering and the tests built on the controller's answers, in both
// plug-ins' ways.
#include "RemoteCommands.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace vlm::fc {
namespace {

// The name given to the controllers under test; the scripted port checks that it arrives unchanged
// with every command.
const uint8_t kWwn[8] = {0x50, 0x05, 0x08, 0xB2, 0x00, 0xA1, 0xB2, 0xC3};

// A controller behind a scripted port: answers by the BMIC command byte (or
// INQUIRY), records every command sent.
class ScriptedPort : public Transport {
public:
    explicit ScriptedPort(Flavour flavour) : flavour_(flavour) {}
    Flavour Kind() const override { return flavour_; }
    // Records the command before deciding whether to fail it, so the counts include commands that
    // got no answer. Answers are written at raw byte offsets, which must agree with the layouts of
    // the record types.
    bool Send(const uint8_t wwn[8], FCP_CMND& command, void* data, uint32_t length, uint32_t senseLength) override {
        EXPECT_EQ(std::memcmp(wwn, kWwn, 8), 0);
        sent.push_back(command);
        senseLengths.push_back(senseLength);
        // INQUIRY's operation code equals the BMIC status command byte, both 0x12, so INQUIRY is
        // given the code -1 to keep the two apart.
        const int code = command.fcpCdb[0] == 0x12 ? -1 : command.fcpCdb[6];
        // A failure leaves the data untouched, so the caller sees the zeros the controller class
        // put there.
        if (failing.count(code) != 0) return false;
        auto* bytes = static_cast<uint8_t*>(data);
        if (code == -1) {
            std::memcpy(bytes, inquiry.data(), std::min<size_t>(length, inquiry.size()));
        } else if (code == 0x11) {
            std::memcpy(bytes, &identify, std::min<size_t>(length, sizeof identify));
        } else if (code == 0x12) {
            // Status 0 stands for a drive that exists and 2 for a number without one.
            bytes[0] = logicalDrives.count(command.fcpCdb[1]) != 0 ? 0 : 2;
        } else if (code == 0x50) {
            const auto it = signatures.find(command.fcpCdb[1]);
            // A number without a scripted signature answers 0, so searches should look for nonzero
            // signatures.
            const uint32_t signature = it == signatures.end() ? 0 : it->second;
            std::memcpy(bytes, &signature, 4);
        } else if (code == 0x82) {
            bytes[1] = redundancyMode;
            bytes[2] = redundancyStatus;
        } else if (code == 0x15) {
            // The asked number is echoed, but serial and LUN are the same for all numbers. A wrong
            // drive number shows in the recorded command, not in the answer.
            bytes[0] = uint8_t(command.fcpCdb[5]);
            std::memcpy(bytes + 52, serial, 40);
            bytes[105] = lun;
        }
        return true;
    }

    std::vector<FCP_CMND> sent;
    std::vector<uint32_t> senseLengths;
    std::set<int> failing;  // BMIC command bytes, -1 for INQUIRY
    std::vector<uint8_t> inquiry = std::vector<uint8_t>(96, 0);
    ID_CTLR_BUF identify{};
    std::set<int> logicalDrives;
    std::map<int, uint32_t> signatures;
    uint8_t redundancyMode = 0;
    uint8_t redundancyStatus = 0;
    uint8_t serial[40] = {};
    uint8_t lun = 0;

    void SetInquiry(uint8_t type, const std::string& product) {
        inquiry.assign(96, 0);
        inquiry[0] = type;
        // The product starts at byte 16 of 96, which leaves room for 80 characters; what the text
        // does not fill stays zero and ends it.
        std::memcpy(&inquiry[16], product.data(), std::min<size_t>(product.size(), 80));
    }
    int CountOf(int code) const {
        int n = 0;
        // The test for operation code 0x26 keeps INQUIRY commands out of the count.
        for (const FCP_CMND& c : sent) n += c.fcpCdb[0] == 0x26 && c.fcpCdb[6] == code;
        return n;
    }

private:
    Flavour flavour_;
};

// With big maps 1:3 is 16 + 3 + 0x80 = 0x93, without them 7 + 3 = 10. The other cases sit on the
// limits: 7:15 and 4:3 are the last addresses that fit, while 8:0, 0:16 and 4:4 are just beyond.
TEST(FcDriveNumber, BigMapsUseSixteenTargetsOfEightBusesOtherwiseBitsOfTheWord) {
    struct Case {
        int bus, target;
        bool big;
        std::optional<uint8_t> number;
    } cases[] = {
        {1, 3, true, 0x93},  {1, 3, false, 10},           {0, 0, true, 0x80},
        {7, 15, true, 0xFF}, {8, 0, true, std::nullopt},  {0, 16, true, std::nullopt},
        {4, 3, false, 31},   {4, 4, false, std::nullopt}, {-1, 0, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bus << ":" << c.target << (c.big ? " big" : " small"));
        EXPECT_EQ(DriveNumber(c.bus, c.target, c.big), c.number);
    }
}

// One command addresses a logical drive and the other a physical one, which shows that the first
// number goes into CDB byte 1 and the second into byte 5.
TEST(FcRemoteCommands, BmicTravelsAsCdb26WithLengthInBlockAndDataLengthInTheDriversOrder) {
    for (Flavour flavour : {Flavour::kEmulex, Flavour::kQLogic}) {
        SCOPED_TRACE(flavour == Flavour::kEmulex ? "emulex" : "qlogic");
        ScriptedPort port(flavour);
        RemoteController rc(port, kWwn);
        SENSE_LOG_DRV_STATUS_BUF status;
        ASSERT_EQ(rc.SenseLogicalDriveStatus(5, status), 0);
        ID_PHY_DRV_BUF drive;
        ASSERT_EQ(rc.IdentifyPhysicalDrive(0x93, drive), 0);
        ASSERT_EQ(port.sent.size(), 2u);
        const FCP_CMND& s = port.sent[0];
        // Bytes 7 and 8 hold the answer's 1024 bytes as 0x04 0x00. This order is the same for both
        // flavours, unlike that of the FCP data length checked below.
        const uint8_t cdb[16] = {0x26, 5, 0, 0, 0, 0, 0x12, 0x04, 0x00};
        EXPECT_EQ(std::memcmp(s.fcpCdb, cdb, 16), 0);
        EXPECT_EQ(s.fcpCntl3, FCP_CNTL_READ_DATA);
        EXPECT_EQ(DataLength(s, flavour), 1024u);
        // Only the lpfc way names the logical drive in the LUN as well.
        EXPECT_EQ(s.fcpLunMsl[1], flavour == Flavour::kEmulex ? 5 : 0);
        if (flavour == Flavour::kEmulex) {
            EXPECT_EQ(s.fcpDl[2], 0x04);  // most significant byte first
        }
        EXPECT_EQ(port.sent[1].fcpCdb[5], 0x93);
        EXPECT_EQ(port.sent[1].fcpCdb[6], 0x15);
        // The status command offers room for 1024 bytes of sense and the identify command for 512.
        EXPECT_EQ(port.senseLengths[0], 1024u);
        EXPECT_EQ(port.senseLengths[1], 512u);
    }
}

// Drives 0 and 2 exist, so the map is 0x5 and a count of 2 is reached after asking 0, 1 and 2. The
// starting values carry a bit outside that result, which shows whether the map was cleared or
// added to.
TEST(FcRemoteCommands, LogicalDriveMapStopsAtTheCountAndDiffersInClearingAndInACountOfZero) {
    struct Case {
        const char* name;
        Flavour flavour;
        int count;
        uint32_t before;
        uint32_t map;
        int asked;
    } cases[] = {
        {"emulex, two of 0 and 2", Flavour::kEmulex, 2, 0, 0x5, 3},
        {"qlogic, two of 0 and 2", Flavour::kQLogic, 2, 0, 0x5, 3},
        {"emulex keeps the caller's bits", Flavour::kEmulex, 2, 0x80000000, 0x80000005, 3},
        {"qlogic clears first", Flavour::kQLogic, 2, 0x80000000, 0x5, 3},
        {"emulex asks all 32 for a count of 0", Flavour::kEmulex, 0, 0, 0x5, 32},
        {"qlogic asks none for a count of 0", Flavour::kQLogic, 0, 0x10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port(c.flavour);
        port.logicalDrives = {0, 2};
        uint32_t map = c.before;
        RemoteController(port, kWwn).GetLogDrvMap(c.count, map);
        EXPECT_EQ(map, c.map);
        // Counting the commands tells an early stop from a full search that happens to give the
        // same map.
        EXPECT_EQ(port.CountOf(0x12), c.asked);
    }
}

// The wanted signature sits at number 3, so a search reads four configurations. In the "status 2"
// case the signature matches but the drive does not exist, and the count of 4 shows that the
// search ends there. The silent Emulex controller is asked for no configuration at all.
TEST(FcRemoteCommands, LogicalDriveIsFoundBySignatureOnlyWhenItsStatusSaysItExists) {
    struct Case {
        const char* name;
        Flavour flavour;
        std::set<int> drives;
        bool identifyFails;
        LookUp result;
        int configs;
    } cases[] = {
        {"found", Flavour::kEmulex, {0, 3}, false, LookUp::kFound, 4},
        {"status 2", Flavour::kEmulex, {0}, false, LookUp::kNotFound, 4},
        {"emulex, controller silent", Flavour::kEmulex, {0, 3}, true, LookUp::kControllerSilent, 0},
        {"qlogic asks no identify", Flavour::kQLogic, {0, 3}, true, LookUp::kFound, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port(c.flavour);
        port.logicalDrives = c.drives;
        port.signatures = {{0, 0x1111}, {3, 0xCAFE}};
        // Identify fails in the QLogic case too, where it must make no difference because that way
        // never sends it.
        if (c.identifyFails) port.failing.insert(0x11);
        // A starting value other than 3 proves that a successful search writes the number.
        uint8_t number = 0xEE;
        EXPECT_EQ(RemoteController(port, kWwn).FindLogicalDrive(0xCAFE, number), c.result);
        if (c.result == LookUp::kFound) {
            EXPECT_EQ(number, 3);
        }
        EXPECT_EQ(port.CountOf(0x50), c.configs);
    }
    // No number carries this signature, so all 32 configurations are read before the search gives
    // up.
    ScriptedPort port(Flavour::kEmulex);
    uint8_t number = 0;
    EXPECT_EQ(RemoteController(port, kWwn).FindLogicalDrive(0xBEEF, number), LookUp::kNotFound);
    EXPECT_EQ(port.CountOf(0x50), 32);
}

// Mode 0 makes a controller active whatever its status; with mode 1 bit 0x04 of the status
// decides.
TEST(FcRemoteCommands, RedundancyTellsActiveFromStandby) {
    struct Case {
        uint8_t mode, status;
        bool standby, active;
    } cases[] = {{0, 0, false, true}, {1, 0x04, false, true}, {1, 0, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << int(c.mode) << " status " << int(c.status));
        ScriptedPort port(Flavour::kEmulex);
        port.SetInquiry(0x0C, "QBX7700         ");
        port.redundancyMode = c.mode;
        port.redundancyStatus = c.status;
        RemoteController rc(port, kWwn);
        EXPECT_EQ(rc.isStandbyController(), c.standby);
        EXPECT_EQ(rc.isActiveController(), c.active);
    }
    // With the parameters command failing, the zeroed record has mode 0. The controller must still
    // not pass for active, and it is not standby either.
    ScriptedPort silent(Flavour::kQLogic);
    silent.SetInquiry(0x0C, "QBX7700");
    silent.failing.insert(0x82);
    EXPECT_FALSE(RemoteController(silent, kWwn).isActiveController());
    EXPECT_FALSE(RemoteController(silent, kWwn).isStandbyController());
}

// The switch counts as supported although its product is not of the family. The silent device has
// a matching type and product scripted, so its results come from the failed INQUIRY alone.
TEST(FcRemoteCommands, InquiryTellsSwitchesAndSupportedDevices) {
    struct Case {
        const char* name;
        uint8_t type;
        std::string product;
        bool fails;
        bool isSwitch, supported;
    } cases[] = {
        {"array controller of the family", 0x0C, "QBX7700         ", false, false, true},
        {"other array controller", 0x0C, "VT-K3300        ", false, false, false},
        {"switch", 0x03, "QBX Fabric Sw 4 ", false, true, true},
        {"no answer", 0x0C, "QBX7700", true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port(Flavour::kQLogic);
        port.SetInquiry(c.type, c.product);
        // -1 is the port's code for INQUIRY.
        if (c.fails) port.failing.insert(-1);
        RemoteController rc(port, kWwn);
        EXPECT_EQ(rc.isSwitch(), c.isSwitch);
        EXPECT_EQ(rc.isSupportedRemoteDevice(), c.supported);
    }
}

// The matching case differs from the next two in one property each, so serial and LUN are both
// shown to matter. Bus 8 has no drive number and is refused before a drive is asked.
TEST(FcRemoteCommands, PhysicalDriveIsPresentWithItsLunAndSerialAtANumberTheMapsHold) {
    struct Case {
        const char* name;
        int bus, target, lun;
        const char* serial;
        bool present;
    } cases[] = {
        {"match", 1, 3, 0, "SER13", true},
        {"other serial", 1, 3, 0, "SER99", false},
        {"other lun", 1, 3, 1, "SER13", false},
        {"bus beyond the eight maps", 8, 0, 0, "SER13", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPort port(Flavour::kEmulex);
        // Selects the big map layout, under which 1:3 is drive 0x93; without the flag it would be
        // 10.
        port.identify.bController_flags = kBigMapFlag;
        std::memcpy(port.serial, "SER13", 5);
        // Both serial fields are padded with zeros, because the comparison covers all 40 bytes.
        uint8_t serial[40] = {};
        std::memcpy(serial, c.serial, std::strlen(c.serial));
        EXPECT_EQ(RemoteController(port, kWwn).PhysicalDrivePresent(c.bus, c.target, c.lun, serial), c.present);
        // For bus 8 the last command sent is identify controller, which carries no drive number to
        // check.
        if (c.bus < 8) {
            EXPECT_EQ(port.sent.back().fcpCdb[5], 0x93);
        }
    }
}

}  // namespace
}  // namespace vlm::fc
