// The selective-storage-presentation service over the real chain on copies
// of the example machine: host access of the external controller's logical
// drive granted, replaced and switched off, connection names and host modes,
// each saved and read back by a new process.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ImageScripts.h"
#include "ServiceProbe.h"
#include "glue/Focus.h"
#include "engine/DiscoveryEngine.h"

namespace {

using Service::Testing::ServiceProbe;

// The hosts of the test machine: the example's logged-in host and a logged-in
// host whose name has only digits, in ascending order; and this machine's
// CISS adapter, which a Fibre-attached controller does not list.
constexpr char kRemoteHost[] = "2100001086A1B2C3";
constexpr char kDigitsHost[] = "5005080200711234";
constexpr char kLocalHost[] = "500508B2007100A0";
// The family codes of the example's external controller and of the family
// with per-drive lists.
constexpr int kElFamily = 16;
constexpr int kStavrinFamily = 5;

// Lines that name the host, focus it and read its connection name back.
std::string Named(const std::string& host, const std::string& name) {
    return "set 22 43 8 " + host + "\nset 22 17 8 " + name + "\nfocus 22 " + host + "\nget 22 8 46\n";
}

void Replace(std::string& text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The example machine whose second controller names this machine's adapter in
// its stored parameters (firmware 2.34 reports it) and whose external
// controller has both hosts logged in and a second logical drive; `access`
// replaces its access-control line, `inquiry` its product and firmware. The
// example's firmware 3.02 offers host modes, which the command library sends
// only to controllers on a Fibre Channel fabric: behind a CISS controller the
// failed read leaves the controller unreachable, so it runs 2.10 here.
std::string SspMachine(const std::string& access = "access-control = 2",
                       const std::string& inquiry = "product=\"QBX7700         \" type=0x0C\nfirmware = \"2.10\"") {
    std::string machine = vlm::support::ReadFile(VLM_EXAMPLE_MACHINE);
    std::string parameters(280, '0');  // bytes 0 to 139, then the adapter's name
    parameters += kLocalHost;
    Replace(machine, "firmware = \"1.66\"",
            "firmware = \"2.34\"\nstored = command=0x64 unit=0 size=512 data=" + parameters);
    Replace(
        machine, "initiator = 2100001086a1b2c30000000000000000",
        "initiator = 2100001086a1b2c30000000000000000\ninitiator = " + std::string(kDigitsHost) + "0000000000000000");
    const std::size_t remote = machine.find("[controller 1 remote 0]");
    const std::string example = "product=\"QBX7700         \" type=0x0C\nfirmware = \"3.02\"";
    machine.replace(machine.find(example, remote), example.size(), inquiry);
    const std::string first = "logical = number=0 raid=0 drives=0:0,0:1 stripe=64 size=40960000\n";
    machine.insert(machine.find(first, remote) + first.size(),
                   "logical = number=1 raid=0 drives=1:0 stripe=64 size=20480000\n");
    const std::size_t line = machine.find("access-control = 2", remote);
    machine.replace(line, std::string("access-control = 2").size(), access);
    return machine;
}

class SspServiceChainTest : public ImageScriptTest {
protected:
    using ImageScriptTest::ImageScriptTest;

    // Runs each script in a new process: "$LD" stands for the step focus of
    // the external controller's logical drive 0 (its discovery key with the
    // drive's levels), "$CONTROLLER" for the controller's own, "$CTR" for the
    // controller's key in the image, "$KEY" and "$SECOND" for the keys of its
    // logical drives 0 and 1 there.
    std::vector<Lines> Run(const std::vector<std::string>& scripts) const {
        return ImageScriptTest::Run(scripts, [this](DiscoveryEngine& engine, ServiceProbe& probe) {
            Names names;
            const std::string step = ExternalDriveStep(engine);
            if (step.empty()) return names;
            names = {{"$LD", step}, {"$CONTROLLER", Glue::Focus(step).GetDiscoveryFocus().GetKey()}};
            const Lines keys = probe.Run("step A " + step + "\nget 22 7 222\n");
            std::string list = keys.back().substr(keys.back().find('[') + 1);
            list.pop_back();
            const std::size_t comma = list.find(',');
            const std::string first = list.substr(0, comma);
            // The controller's key starts the drive keys, which are named first.
            names.emplace_back("$CTR", Glue::Focus(first).GetControllerFocus().GetKey());
            names.emplace_back("$KEY", first);
            if (comma != std::string::npos) names.emplace_back("$SECOND", list.substr(comma + 1));
            return names;
        });
    }

    // With `withHostModes_`, the first that offers the mode "LINUX".
    std::string ExternalDriveStep(DiscoveryEngine& engine) const {
        for (auto it = engine.ControllersBegin(); it != engine.ControllersEnd(); ++it) {
            if (it->GetKind() != externalKind_) continue;
            Glue::Focus focus = it->GetFocus();
            focus.SetArray(0);
            focus.SetLogicalDrive(0);
            if (withHostModes_) {
                ServiceProbe probe;
                const Lines modes = probe.Run("step A " + focus.GetKey() + "\nget 22 7 194\n");
                if (modes.back().find("LINUX") == std::string::npos) continue;
            }
            return focus.GetKey();
        }
        return "";
    }

    int externalKind_ = kElFamily;
    bool withHostModes_ = false;
};

TEST_F(SspServiceChainTest, AccessIsGrantedSavedAndSwitchedOffForEveryListedDrive) {
    WriteMachine(SspMachine());
    const std::vector<Lines> runs = Run({
        "step A $LD\nget 22 2 96\nget 22 2 98\nget 22 2 97\nget 22 2 223\nget 22 7 107\nget 22 7 108\nget 22 7 222\n"
        "set 22 7 8 " +
            std::string(kRemoteHost) + "\nfocus 22 " + kRemoteHost +
            "\nget 22 2 81\nget 22 2 172\nget 22 2 224\nget 22 2 223\nget 22 7 108\nget 22 2 92\nsave\n",
        "step A $LD\nget 22 7 108\nset 22 71 2 35\nget 22 7 108\nset 22 53 8 $SECOND\nset 22 7 8 " +
            std::string(kDigitsHost) +
            "\nfocus 22 $SECOND\nget 22 7 108\nget 22 2 223\nset 22 71 2 28\nget 22 7 108\nget 22 2 223\nsave\n",
        "step A $LD\nget 22 7 108\nget 22 2 223\nfocus 22 $SECOND\nget 22 7 108\nget 22 8 79\n",
    });
    ASSERT_EQ(runs.size(), 3u);
    ExpectAnswers(runs[0], {{"22 2 96", "179"},
                            {"22 2 98", "179"},
                            {"22 2 97", "85"},
                            {"22 2 223", "28"},
                            {"22 7 107", List({kRemoteHost, kDigitsHost})},
                            {"22 7 108", "[]"},
                            {"22 7 222", "[$KEY,$SECOND]"},
                            {"22 2 81", "179"},
                            {"22 2 172", "131"},
                            {"22 2 224", "92"},
                            {"22 2 223", "35"},
                            {"22 7 108", List({kRemoteHost})},
                            {"22 2 92", "179"}});
    // Enabling has no command in the second version; disabling empties the
    // lists of both drives.
    ExpectAnswers(runs[1], {{"22 7 108", List({kRemoteHost})},
                            {"22 7 108", List({kRemoteHost})},
                            {"22 7 108", List({kDigitsHost})},
                            {"22 2 223", "35"},
                            {"22 7 108", "[]"},
                            {"22 2 223", "28"}});
    ExpectAnswers(runs[2], {{"22 7 108", "[]"}, {"22 2 223", "28"}, {"22 7 108", "[]"}, {"22 8 79", "$SECOND"}});
}

TEST_F(SspServiceChainTest, AConnectionNameIsCheckedBeforeItReplacesTheOldOne) {
    WriteMachine(SspMachine());
    const std::string host = kRemoteHost;
    const std::vector<Lines> runs = Run({
        "step A $LD\nget 22 8 177\n" + Named(host, "host-a") +
            "set 22 17 8 host-a-is-17-long\nget 22 8 46\nset 22 17 8 bad\x01name\nget 22 8 46\n"
            "set 22 17 8 sixteen-bytes-ok\nget 22 8 46\nsave\n",
        "step A $LD\nfocus 22 " + host + "\nget 22 8 46\nset 22 43 8 " + host + "\nset 22 66 1\nget 22 8 46\nsave\n",
        "step A $LD\nfocus 22 " + host + "\nget 22 8 46\n",
    });
    ASSERT_EQ(runs.size(), 3u);
    ExpectAnswers(runs[0], {{"22 8 177", "16"},
                            {"22 8 46", "host-a"},
                            {"22 8 46", "host-a"},
                            {"22 8 46", "host-a"},
                            {"22 8 46", "sixteen-bytes-ok"}});
    ExpectAnswers(runs[1], {{"22 8 46", "sixteen-bytes-ok"}, {"22 8 46", ""}});
    ExpectAnswers(runs[2], {{"22 8 46", ""}});
}

TEST_F(SspServiceChainTest, TextsThatNameNoAdapterChangeNothing) {
    WriteMachine(SspMachine());
    const std::string unknown = "5005080200719999";
    const std::vector<Lines> runs = Run({
        "step A $LD\nfocus 22 " + unknown +
            "\nget 22 2 172\nget 22 2 224\nget 22 8 46\nget 22 2 81\n"
            "set 22 7 8 50050\nset 22 7 8 500508B20071234G\nget 22 7 108\n"
            // An adapter focus alone answers no access; a name with only digits
            // is an adapter, not a focus key, and leaves the drive focus.
            "focus 22 " +
            std::string(kDigitsHost) +
            "\nget 22 8 79\nget 22 2 172\nget 22 2 224\n"
            // A key naming no logical drive of the controller leaves it too.
            "set 22 53 8 CTR0001-ARY0009-LD0009-\nfocus 22 CTR0001-ARY0000-LD0007-\nget 22 8 79\n",
        // Without a logical drive in the path only the focus and the
        // controller-wide values answer; no command changes anything.
        "step A $CONTROLLER\nget 22 2 96\nget 22 2 223\nget 22 7 107\nget 22 8 177\nget 22 8 79\nget 22 7 222\n"
        "get 22 2 92\n"
        "set 22 7 8 " +
            std::string(kRemoteHost) + "\nset 22 71 2 28\n",
        "step A $LD\nget 22 7 108\n",
    });
    ASSERT_EQ(runs.size(), 3u);
    ExpectAnswers(runs[1], {{"22 2 96", "179"},
                            {"22 2 223", "28"},
                            {"22 7 107", "[]"},
                            {"22 8 177", ""},
                            {"22 8 79", "$CTR"},
                            {"22 7 222", "[$KEY,$SECOND]"},
                            {"22 2 92", "85"}});
    ExpectAnswers(runs[2], {{"22 7 108", "[]"}});
    ExpectAnswers(runs[0], {{"22 2 172", "167"},
                            {"22 2 224", "93"},
                            {"22 8 46", ""},
                            {"22 2 81", "85"},
                            {"22 7 108", "[]"},
                            {"22 8 79", "$KEY"},
                            {"22 2 172", "131"},
                            {"22 2 224", "92"},
                            {"22 8 79", "$KEY"}});
}

TEST_F(SspServiceChainTest, GrantingAListReplacesTheHostsWithAccess) {
    WriteMachine(SspMachine());
    const std::string both = std::string(kRemoteHost) + "," + kDigitsHost;
    const std::vector<Lines> runs = Run({
        "step A $LD\nset 22 42 7 " + both + "\nget 22 7 108\nset 22 42 7 " + kDigitsHost +
            "\nget 22 7 108\nset 22 65 8 " + kDigitsHost + "\nget 22 7 108\nset 22 42 7 " + both +
            "\nset 22 42 7 \nget 22 7 108\n",
    });
    ASSERT_EQ(runs.size(), 1u);
    ExpectAnswers(runs[0], {{"22 7 108", List({kRemoteHost, kDigitsHost})},
                            {"22 7 108", List({kDigitsHost})},
                            {"22 7 108", "[]"},
                            {"22 7 108", "[]"}});
}

TEST_F(SspServiceChainTest, TheFirstVersionSwitchesEachDrivesPresentationOnAndOff) {
    WriteMachine(SspMachine("access-control = 1", "product=\"ARRAY CONTROLLER\" type=0x0C\nfirmware = \"3.00\""));
    externalKind_ = kStavrinFamily;
    const std::vector<Lines> runs = Run({
        "step A $LD\nget 22 2 97\nget 22 2 98\nget 22 2 223\nset 22 71 2 35\nget 22 2 223\nsave\n",
        "step A $LD\nget 22 2 223\nset 22 71 2 28\nget 22 2 223\nsave\n",
        "step A $LD\nget 22 2 223\n",
    });
    ASSERT_EQ(runs.size(), 3u);
    ExpectAnswers(runs[0], {{"22 2 97", "179"}, {"22 2 98", "85"}, {"22 2 223", "28"}, {"22 2 223", "35"}});
    ExpectAnswers(runs[1], {{"22 2 223", "35"}, {"22 2 223", "28"}});
    ExpectAnswers(runs[2], {{"22 2 223", "28"}});
}

// The host-mode commands reach only controllers on a Fibre Channel fabric:
// the example's controller behind the second Fibre Channel adapter, given
// the three modes and a logged-in host.
class SspHostModeChainTest : public SspServiceChainTest {
protected:
    SspHostModeChainTest() : SspServiceChainTest({"libvlmcissimgr.so", "libvlmarrimgr.so"}) {}
    void SetUp() override {
        SspServiceChainTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmqlsdmimgr.so"));
        withHostModes_ = true;
    }
};

std::string HostModeMachine() {
    std::string machine = SspMachine();
    const std::size_t node = machine.find("[adapter 1 node 0]");
    const std::string modes = "host-mode = mode=0 name=\"DEFAULT\"\n";
    machine.insert(machine.find(modes, node) + modes.size(),
                   "host-mode = mode=1 name=\"WINDOWS\"\nhost-mode = mode=2 name=\"LINUX\"\ninitiator = " +
                       std::string(kRemoteHost) + "0000000000000000\n");
    return machine;
}

TEST_F(SspHostModeChainTest, AHostModeIsSetAndResetToTheDefault) {
    WriteMachine(HostModeMachine());
    const std::string host = kRemoteHost;
    const std::vector<Lines> runs = Run({
        "step A $LD\nget 22 7 194\nget 22 2 87\nfocus 22 " + host +
            "\nget 22 8 54\nget 22 2 244\n"
            "set 22 43 8 " +
            host +
            "\nset 22 45 8 Default\nget 22 8 54\nset 22 45 8 NOSUCHMODE\nget 22 8 54\n"
            "set 22 45 8 LINUX\nget 22 8 54\nsave\n",
        // The reset marks the host's record, which the controller drops when
        // the configuration is saved.
        "step A $LD\nfocus 22 " + host + "\nget 22 8 54\nget 22 2 244\nset 22 43 8 " + host +
            "\nset 22 45 8 Default\nsave\n",
        "step A $LD\nfocus 22 " + host + "\nget 22 8 54\n",
    });
    ASSERT_EQ(runs.size(), 3u);
    ExpectAnswers(runs[0], {{"22 7 194", "[DEFAULT,WINDOWS,LINUX]"},
                            {"22 2 87", "179"},
                            {"22 8 54", ""},
                            {"22 2 244", "179"},
                            {"22 8 54", ""},
                            {"22 8 54", ""},
                            {"22 8 54", "LINUX"}});
    ExpectAnswers(runs[1], {{"22 8 54", "LINUX"}, {"22 2 244", "179"}});
    ExpectAnswers(runs[2], {{"22 8 54", ""}});
}

// The connection names go with the controller parameters, which a save
// writes only beside a logical drive: it refuses and keeps the drives.
TEST_F(SspServiceChainTest, AConnectionNameIsRefusedByASaveThatLeavesNoLogicalDrive) {
    WriteMachine(SspMachine());
    const std::string deleteBoth = "set 25 28 8 $SECOND\nset 25 28 8 $KEY\nget 25 7 145\n";
    const std::vector<Lines> runs = Run({
        "step A $LD\n" + Named(kRemoteHost, "host-a") + deleteBoth + "step A $CONTROLLER\nset 14 68 1\n",
        "step A $LD\nfocus 22 " + std::string(kRemoteHost) + "\nget 22 8 46\nget 25 7 145\n",
    });
    ASSERT_EQ(runs.size(), 2u);
    ExpectAnswers(runs[0], {{"22 8 46", "host-a"}, {"25 7 145", "[]"}});
    EXPECT_NE(std::find(runs[0].begin(), runs[0].end(), "  error 2853 '$CTR'"), runs[0].end()) << List(runs[0]);
    ExpectAnswers(runs[1], {{"22 8 46", ""}, {"25 7 145", "[$KEY,$SECOND]"}});
}

}  // namespace
