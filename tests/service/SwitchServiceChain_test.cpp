// The switch-configuration service over the real chain: a switch module
// beside the example machine's external controller, its values, edits that
// wait for SAVE or go with UNDO, blinking at once, a failed write, and
// community strings that are written but never shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ImageScripts.h"
#include "ServiceProbe.h"
#include "glue/Focus.h"
#include "engine/DiscoveryEngine.h"
#include "model/node/controller/QScsiController.h"

namespace {

using Service::Testing::ServiceProbe;

constexpr int kElFamily = 16;
// The module's address as the machine file gives it.
constexpr char kAddress[] = "[192,168,1,20]";
// 32 characters: a whole field.
constexpr char kWriteCommunity[] = "w-community-that-fills-32-bytes!";
constexpr char kReadCommunity[] = "secret-read";

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

std::string HexOf(const std::string& bytes) {
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (const char c : bytes) {
        hex += kDigits[static_cast<unsigned char>(c) >> 4];
        hex += kDigits[static_cast<unsigned char>(c) & 0xF];
    }
    return hex;
}

// The module's 352-byte configuration: the link active (0x8000 at offset 2),
// its address at 4 and the read community at 288.
std::string Configuration() {
    std::string bytes(352, '\0');
    bytes[2] = char(0x80);
    const unsigned char address[4] = {192, 168, 1, 20};
    for (int i = 0; i < 4; ++i) bytes[4 + i] = char(address[i]);
    bytes.replace(288, std::string(kReadCommunity).size(), kReadCommunity);
    return HexOf(bytes);
}

// The example machine whose switch module behind the first Fibre Channel
// adapter is on the fabric of the external controller there (the name's
// first seven bytes and the high half of the eighth), in the second slot
// (bit 8 of the name's last byte), with a configuration.
std::string SwitchMachine(const std::string& faults = "") {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    Replace(
        machine, "names = node=100000051e0a0b0c port=200000051e0a0b0c\nanswers = switch\n",
        "names = node=100000051e0a0b0c port=500508b200c0ffe8\nanswers = switch\nswitch = " + Configuration() + "\n");
    if (!faults.empty()) machine.insert(machine.find("\n[controller 0]"), "\n" + faults);
    return machine;
}

class SwitchServiceChainTest : public ImageScriptTest {
protected:
    SwitchServiceChainTest() : ImageScriptTest({"libvlmcissimgr.so", "libvlmarrimgr.so"}) {}
    void SetUp() override {
        ImageScriptTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmqlsdmimgr.so"));
    }

    // "$SWITCH" stands for the step focus of the switch module (the
    // external controller's discovery key with the module's level),
    // "$CONTROLLER" for the controller's, "$CTR" for the controller's key in
    // the image and "$MODULE" for the module's.
    std::vector<Lines> Run(const std::vector<std::string>& scripts) const {
        return ImageScriptTest::Run(scripts, [](DiscoveryEngine& engine, ServiceProbe& probe) {
            Names names;
            for (auto it = engine.ControllersBegin(); it != engine.ControllersEnd(); ++it) {
                if (it->GetKind() != kElFamily) continue;
                const std::unique_ptr<QScsiController> controller = engine.GetController(it->GetFocus());
                if (!controller || controller->SwitchesBegin() == controller->SwitchesEnd()) continue;
                Glue::Focus focus = it->GetFocus();
                focus.SetSwitch(controller->SwitchesBegin()->GetKey().GetValue());
                names = {{"$SWITCH", focus.GetKey()}, {"$CONTROLLER", it->GetFocus().GetKey()}};
                const Lines keys = probe.Run("step A " + focus.GetKey() + "\nget 36 8 79\n");
                const std::string module = keys.back().substr(keys.back().find(" = ") + 3);
                names.emplace_back("$CTR", Glue::Focus(module).GetControllerFocus().GetKey());
                names.emplace_back("$MODULE", module);
                break;
            }
            return names;
        });
    }

    // The WRITE BUFFER commands the journal holds.
    std::size_t Writes() const { return JournalLinesWith({"wwn=500508b200c0ffe8", "cdb=3b"}).size(); }

    // The module's configuration as the machine file keeps it, in hex.
    std::string Block() const {
        const std::string machine = Machine();
        const std::size_t node = machine.find("[adapter 0 node 2]");
        const std::size_t at = machine.find("switch = ", node);
        if (node == std::string::npos || at == std::string::npos) return "";
        std::string hex = machine.substr(at + 9, machine.find('\n', at) - at - 9);
        hex.erase(std::remove(hex.begin(), hex.end(), '"'), hex.end());
        hex.resize(2 * 352, '0');  // trailing zero bytes are left out
        return hex;
    }
};

// Bytes [from, from + count) of a block in hex.
std::string BytesOf(const std::string& hex, std::size_t from, std::size_t count) {
    return hex.size() >= 2 * (from + count) ? hex.substr(2 * from, 2 * count) : "";
}

TEST_F(SwitchServiceChainTest, TheModuleAnswersItsValuesAndNeverItsCommunityStrings) {
    WriteMachine(SwitchMachine());
    const std::vector<Lines> runs = Run({
        "step A $SWITCH\nget 36 1 230\nget 36 2 171\nget 36 8 213\nget 36 2 193\nget 36 4 176\nget 36 8 200\n"
        "get 36 8 251\nget 36 3 114\nget 36 8 79\nget 36 8 181\n",
        // Without the module only the focus and the longest community answer.
        "step A $CONTROLLER\nget 36 1 230\nget 36 2 171\nget 36 3 114\nget 36 4 176\nget 36 8 79\nget 36 8 213\n"
        "set 36 49 4 10,0,0,1\nset 36 68 1\nfocus 36 $CTR-SWTH9999-\nget 36 8 79\n",
    });
    ASSERT_EQ(runs.size(), 2u);
    ExpectAnswers(runs[0], {{"36 1 230", "[158,159]"},
                            {"36 2 171", "1"},
                            {"36 8 213", "2"},
                            {"36 2 193", "67"},
                            {"36 4 176", "32"},
                            {"36 8 200", ""},
                            {"36 8 251", ""},
                            {"36 3 114", kAddress},
                            {"36 8 79", "$MODULE"}});
    ExpectAnswers(runs[1], {{"36 1 230", "[]"},
                            {"36 2 171", "0"},
                            {"36 3 114", "[]"},
                            {"36 4 176", "32"},
                            {"36 8 79", "$CTR"},
                            {"36 8 213", ""},
                            {"36 8 79", "$CTR"}});
    EXPECT_EQ(Writes(), 0u);
}

TEST_F(SwitchServiceChainTest, EditsWaitForSaveAndUndoBringsTheModulesAddressBack) {
    WriteMachine(SwitchMachine());
    const std::string write = kWriteCommunity;
    const std::vector<Lines> runs = Run({
        "step A $SWITCH\nset 36 49 4 10,0,0,1\nget 36 3 114\nset 36 78 1\nget 36 3 114\n"
        "set 36 49 4 10,0,0,1\nset 36 81 8 " +
            write +
            "\nget 36 8 251\n"
            // Refused: a community of 33 bytes, five numbers, a number above 255.
            "set 36 62 8 " +
            write +
            "x\nset 36 49 4 10,0,0,1,5\nset 36 50 4 10,0,256,1\nget 36 3 114\nget 36 3 115\n"
            "set 36 68 1\n",
        "step A $SWITCH\nget 36 3 114\nset 36 81 8 \nset 36 51 4 255,255,0,0\nset 36 68 1\n",
        "step A $SWITCH\nget 36 3 114\nget 36 3 116\n",
    });
    ASSERT_EQ(runs.size(), 3u);
    ExpectAnswers(runs[0], {{"36 3 114", "[10,0,0,1]"},
                            {"36 3 114", kAddress},
                            {"36 8 251", ""},
                            {"36 3 114", "[10,0,0,1]"},
                            {"36 3 115", "[0,0,0,0]"}});
    ExpectAnswers(runs[1], {{"36 3 114", "[10,0,0,1]"}});
    ExpectAnswers(runs[2], {{"36 3 114", "[10,0,0,1]"}, {"36 3 116", "[255,255,0,0]"}});
    // One write per SAVE; the empty community left the stored one.
    EXPECT_EQ(Writes(), 2u);
    const std::string block = Block();
    EXPECT_EQ(BytesOf(block, 4, 4), "0a000001");
    EXPECT_EQ(BytesOf(block, 12, 4), "ffff0000");
    EXPECT_EQ(BytesOf(block, 288, 11), HexOf(kReadCommunity));
    EXPECT_EQ(BytesOf(block, 320, 32), HexOf(write));
    for (const auto& lines : runs)
        for (const std::string& line : lines) {
            EXPECT_EQ(line.find(write.substr(0, 12)), std::string::npos) << line;
            EXPECT_EQ(line.find(kReadCommunity), std::string::npos) << line;
        }
    const std::string console = Console();
    EXPECT_EQ(console.find(write.substr(0, 12)), std::string::npos);
    EXPECT_EQ(console.find(kReadCommunity), std::string::npos);
}

TEST_F(SwitchServiceChainTest, BlinkWritesTheModulesOwnBlockAtOnce) {
    WriteMachine(SwitchMachine());
    std::vector<Lines> runs = Run({"step A $SWITCH\nset 36 49 4 10,0,0,1\nset 36 14 1\nget 36 3 114\n"});
    ASSERT_EQ(runs.size(), 1u);
    ExpectAnswers(runs[0], {{"36 3 114", "[10,0,0,1]"}});
    EXPECT_EQ(Writes(), 1u);
    EXPECT_EQ(BytesOf(Block(), 16, 2), "03e8");
    EXPECT_EQ(BytesOf(Block(), 4, 4), "c0a80114");
    runs = Run({"step A $SWITCH\nset 36 77 1\n"});
    EXPECT_EQ(Writes(), 2u);
    EXPECT_EQ(BytesOf(Block(), 16, 2), "0000");
}

TEST_F(SwitchServiceChainTest, AFailedWriteReportsOneErrorAndKeepsTheEdits) {
    WriteMachine(SwitchMachine("fault = op=scsi:0x3b adapter=0 node=2 sense=5/0x24/0x00"));
    const std::vector<Lines> runs = Run({"step A $SWITCH\nset 36 49 4 10,0,0,1\nset 36 68 1\nget 36 3 114\n"});
    ASSERT_EQ(runs.size(), 1u);
    const Lines& lines = runs[0];
    const auto run = std::find(lines.begin(), lines.end(), "run 36 68 1");
    ASSERT_NE(run, lines.end());
    EXPECT_EQ(Lines(run, lines.end()), (Lines{"run 36 68 1", "  hook1 68", "  hook1 68", "  error 1104 ''",
                                              "get 36 error 0", "36 3 114 = [10,0,0,1]"}));
}

}  // namespace
