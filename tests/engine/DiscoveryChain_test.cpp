// Discovery through the real chain (libNexa, the information manager, the
// plug-ins and the simulated machine): what one run finds, repeated runs, a
// controller that goes away, second paths to one external controller and the
// switch modules of a fabric, and the example's redundant pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ChainMachine.h"
#include "glue/LIFORelease.h"
#include "engine/DiscoveryEngine.h"
#include "model/node/controller/RedundantController.h"

namespace {

using vlm::support::ReadFile;

// {discovery number, kind} of every key, in list order.
using Keys = std::vector<std::pair<int, int>>;

// Walks the engine's public key range into plain pairs, so two snapshots compare equal when
// numbers, kinds and order all agree. The tests use that to show that a later run or a refresh
// left the list as it was; an engine that has not run yet gives an empty vector.
Keys KeysOf(const DiscoveryEngine& engine) {
    Keys keys;
    for (auto key = engine.ControllersBegin(); key != engine.ControllersEnd(); ++key)
        keys.push_back({key->GetFocus().GetDiscovery(), key->GetKind()});
    return keys;
}

// Takes the implementation object, since the adapters are read from there and not from the public
// engine. The handle is in the same numbering as the discovery numbers of KeysOf, which lets a
// test match an adapter to the key of its own controller.
std::vector<std::pair<int, uint16_t>> AdaptersOf(const DiscoveryEngineImpl& engine) {
    std::vector<std::pair<int, uint16_t>> adapters;
    for (const QHostControllerPtr& adapter : engine.GetHostAdapters())
        adapters.push_back({adapter.GetType(), adapter.GetHandle()});
    return adapters;
}

// Sets the discovery number and nothing else, which is enough for GetController to find an entry.
// A focus that carries a controller number instead finds nothing, as the first test checks.
Glue::Focus DiscoveryFocus(int number) {
    Glue::Focus focus;
    focus.SetDiscovery(number);
    return focus;
}

// std::distance gives a signed count; the cast lets it be compared with the unsigned sizes the
// tests expect.
size_t SwitchesOf(const QScsiController& controller) {
    return size_t(std::distance(controller.SwitchesBegin(), controller.SwitchesEnd()));
}

// A CISS controller section; `extra` follows its identity.
std::string Ciss(int number, const std::string& subsystem, const std::string& extra = "") {
    // Bus, slot and serial are derived from the number so that two controllers in one machine
    // never share an address: 0 gives bus 6, slot 2, PVX-0 and 1 gives bus 7, slot 3, PVX-1. The
    // text ends with a newline, so `extra` may add lines to this section or a further section can
    // follow directly.
    const std::string n = std::to_string(number);
    return "[controller " + n + "]\npci = bus=" + std::to_string(6 + number) +
           " devfn=0x00 slot=" + std::to_string(2 + number) +
           "\nidentity = vendor=0x0E11 device=0x0046 class=0x010400 subsystem=" + subsystem +
           " bus-type=2\nfirmware = \"2.84\"\nserial = \"PVX-" + n + "\"\n" + extra;
}

// An external controller behind CISS controller `host` on that host's bus `bus`.
std::string Remote(int host, const std::string& serial, int bus) {
    // Target, inquiry and firmware are the same for every call, so the serial is what makes two of
    // these the same external controller or different ones. The section is always remote 0 of its
    // host, so a host can take one such section.
    return "[controller " + std::to_string(host) + " remote 0]\naddress = bus=" + std::to_string(bus) +
           " target=4\ninquiry = vendor=\"TARVEX  \" product=\"QBX7700         \" type=0x0C\n"
           "firmware = \"3.02\"\nserial = \"" +
           serial + "\"\n";
}

// A hex text of the bytes of `text`.
std::string Hex(const std::string& text) {
    // Reading the bytes as unsigned char keeps the shift and the table index in 0 to 15 even for
    // bytes above 0x7F. The text "QBX-A" becomes 5142582d41.
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned char c : text) {
        hex += kDigits[c >> 4];
        hex += kDigits[c & 15];
    }
    return hex;
}

// An external controller behind controller 0 at target `target` that names
// itself by its serial and its partner by `partner` in its redundancy block;
// `status` is byte 2 (bit 1 redundant, bit 2 primary).
std::string RedundantRemote(int number, const std::string& serial, const std::string& partner, int status) {
    // The stored data starts with 96 zero digits, which are 48 bytes, so the partner's name begins
    // at byte 48 of the block. The status is written in decimal: 0x06 appears as 6. Number 0 sits
    // at target 4 and number 1 at target 5, so a pair does not collide behind its shared host.
    return "[controller 0 remote " + std::to_string(number) +
           "]\naddress = bus=0 target=" + std::to_string(4 + number) +
           "\ninquiry = vendor=\"TARVEX  \" product=\"QBX7700         \" type=0x0C\nfirmware = \"3.02\"\n"
           "serial = \"" +
           serial + "\"\nredundancy = supported=1 mode=1 status=" + std::to_string(status) +
           "\nstored = command=0x82 unit=0 size=512 data=" + std::string(96, '0') + Hex(partner) + "\n";
}

// An Emulex adapter with an external controller of port name `controllerPort`
// and a switch module of port name `switchPort` behind it.
std::string Fabric(const std::string& controllerPort, const std::string& switchPort) {
    // Both port names are parameters because the tests decide by them whether the switch joins the
    // controller. Node 0 answers as the controller and node 1 as the switch, with node names that
    // stay fixed. The text ends with a newline, so a test can append a further node section,
    // starting at node 2.
    return "[adapter 0]\npci = bus=14 devfn=0x08 slot=6\n"
           "identity = vendor=0x10DF device=0xF980 class=0x0C0400 subsystem=0x0E11F095\n"
           "names = node=20000000c9a1b2c3 port=10000000c9a1b2c3\nport-id = 0x010200\nmode = 1\n"
           "[adapter 0 node 0]\nnode = flag=0x40 state=6 did=0x010300 target=0\n"
           "names = node=500508b200c0ffe0 port=" +
           controllerPort +
           "\nanswers = controller\n"
           "inquiry = vendor=\"TARVEX  \" product=\"QBX7700         \" type=0x0C\n"
           "firmware = \"3.02\"\nserial = \"QBX7700-0107\"\nbuses = 2\ntargets = 16\n"
           "[adapter 0 node 1]\nnode = flag=0x40 state=6 did=0xFFFC01 target=1\n"
           "names = node=100000051e0a0b0c port=" +
           switchPort + "\nanswers = switch\n";
}

// Shared fixture for the chain tests. A test writes the machine description first and then calls
// OnEngine; tests with a table of cases do both once per case, so no case sees the engine state of
// the one before.
class DiscoveryChainTest : public vlm::support::ChainMachineTest {
protected:
    DiscoveryChainTest() : ChainMachineTest("engine-discovery") {}

    // Runs the scenario in a child with the engine of that child; the engine
    // is released at its end.
    void OnEngine(const std::function<void(DiscoveryEngine&)>& scenario) {
        RunScenario([&] {
            vlm::support::PreloadChain();
            DiscoveryEngine& engine = DiscoveryEngine::Instance(DiscoveryContext());
            // A failed ASSERT returns from this lambda, so an engine that is not valid ends the
            // child's work before the scenario starts. A failed ASSERT inside the scenario returns
            // from the scenario alone, and the release below still runs.
            ASSERT_TRUE(engine.IsValid());
            scenario(engine);
            Glue::LIFOReleaser::ReleaseAll();
        });
    }
};

TEST_F(DiscoveryChainTest, ExampleMachineGivesBothCissControllersAndTheExternalOneBehindTheSecond) {
    WriteMachine(ReadFile(VLM_EXAMPLE_MACHINE));
    OnEngine([](DiscoveryEngine& engine) {
        // Getting the instance does not search for anything: the list stays empty until the first
        // Discover.
        EXPECT_TRUE(KeysOf(engine).empty());
        engine.Discover();
        const Keys keys = KeysOf(engine);
        ASSERT_EQ(keys.size(), 3u);
        // Strictly rising numbers fix the list order, which the indexes used below depend on.
        EXPECT_LT(keys[0].first, keys[1].first);
        EXPECT_LT(keys[1].first, keys[2].first);
        EXPECT_EQ(keys[0].second, 14);  // the Tamsk family
        EXPECT_EQ(keys[1].second, 19);  // the Quillmere family
        EXPECT_EQ(keys[2].second, 16);  // the external controller
        // Three controllers but two adapters: the external controller is reached through a host
        // and adds no adapter of its own. Each adapter's handle equals the discovery number of the
        // local controller it stands for.
        EXPECT_EQ(AdaptersOf(engine.Engine()), (std::vector<std::pair<int, uint16_t>>{
                                                   {QHostControllerType::kPciCiss7HostController, keys[0].first},
                                                   {QHostControllerType::kPciCiss11HostController, keys[1].first}}));
        EXPECT_TRUE(engine.ErrorsBegin() == engine.ErrorsEnd());
        for (auto key = engine.ControllersBegin(); key != engine.ControllersEnd(); ++key) {
            EXPECT_TRUE(key->IsValid());
            // GetController hands out an object of the caller's own: same key value as the held
            // entry, but a different address. FindController goes the other way, from a controller
            // object back to its entry, whose handle is the discovery number.
            const std::unique_ptr<QScsiController> copy = engine.GetController(key->GetFocus());
            ASSERT_NE(copy, nullptr);
            const QScsiController& held = engine.Engine().GetControllers().at(uint16_t(key->GetFocus().GetDiscovery()));
            EXPECT_EQ(copy->GetKeyValue(), held.GetKeyValue());
            EXPECT_NE(copy.get(), &held);
            const std::unique_ptr<QScsiController> found = engine.FindController(*copy);
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->GetHandle(), uint16_t(key->GetFocus().GetDiscovery()));
        }
        // An empty focus finds nothing. Nor does the focus below, although its number is a valid
        // discovery number, because it is set as the controller number.
        EXPECT_EQ(engine.GetController(Glue::Focus()), nullptr);
        Glue::Focus onlyController;
        onlyController.SetController(keys[0].first);
        EXPECT_EQ(engine.GetController(onlyController), nullptr);
    });
}

TEST_F(DiscoveryChainTest, MachineWithoutControllersGivesEmptyRanges) {
    WriteMachine("[controller 0]\nabsent = yes\n");
    OnEngine([](DiscoveryEngine& engine) {
        // The list is empty before any run too, so the checks count only after a completed one.
        engine.Discover();
        EXPECT_TRUE(engine.ControllersBegin() == engine.ControllersEnd());
        EXPECT_TRUE(engine.Engine().GetHostAdapters().empty());
        EXPECT_TRUE(engine.Engine().GetSwitches().empty());
        EXPECT_TRUE(engine.Engine().HostAdaptersBegin() == engine.Engine().HostAdaptersEnd());
    });
}

TEST_F(DiscoveryChainTest, ExternalControllerBehindBothHostsAppearsOnceUnderTheLowerNumber) {
    struct Case {
        const char* name;
        const char* secondSerial;
        size_t external;
    };
    // `external` is the number of external controllers left after the run. With one serial the two
    // paths merge and 2 + 1 = 3 keys remain; with two serials there are 4, even though inquiry and
    // firmware are equal.
    const Case cases[] = {{"one serial", "QBX-SHARED", 1}, {"two serials", "QBX-OTHER", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(Ciss(0, "0x0E114080") + Remote(0, "QBX-SHARED", 0) + Ciss(1, "0x0E11409A") +
                     Remote(1, c.secondSerial, 1));
        OnEngine([&](DiscoveryEngine& engine) {
            engine.Discover();
            const Keys keys = KeysOf(engine);
            ASSERT_EQ(keys.size(), 2 + c.external);
            // The path through the first host was found first: it stays.
            const auto& controllers = engine.Engine().GetControllers();
            // Keys 0 and 1 are the two hosts, so key 2 is the first external controller. Its host
            // handle must be the number of host 0, which shows that the later path was dropped and
            // not the earlier one.
            EXPECT_EQ(controllers.at(uint16_t(keys[2].first)).GetHostController().GetHandle(), keys[0].first);
        });
    }
}

TEST_F(DiscoveryChainTest, SecondaryOfARedundantPairIsSetAsideAndJudgedAgainEveryRun) {
    struct Case {
        const char* name;
        int firstStatus, secondStatus;  // byte 2: 0x02 redundant, 0x04 primary
        bool firstIsPrimary;
    };
    // 0x06 is 0x02 + 0x04, redundant and primary; 0x02 is redundant alone. Swapping the two shows
    // that the status bit decides who stays in the list, not the order of finding.
    const Case cases[] = {
        {"the first found is the primary", 0x06, 0x02, true},
        {"the second found is the primary", 0x02, 0x06, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each serial is given as the other's partner, so the pair names each other in both
        // directions.
        WriteMachine(Ciss(0, "0x0E114080") + RedundantRemote(0, "QBX-A", "QBX-B", c.firstStatus) +
                     RedundantRemote(1, "QBX-B", "QBX-A", c.secondStatus));
        OnEngine([&](DiscoveryEngine& engine) {
            engine.Discover();
            const Keys keys = KeysOf(engine);
            ASSERT_EQ(keys.size(), 2u);  // the CISS controller and the primary
            EXPECT_EQ(keys[1].second, 16);
            // Key 0 is the CISS controller, so key 1 is whichever of the pair stayed in the list.
            std::unique_ptr<QScsiController> primary = engine.GetController(DiscoveryFocus(keys[1].first));
            ASSERT_NE(primary, nullptr);
            ASSERT_TRUE(engine.HasRedundantPartner(*primary));
            // Held by value, so its handle can still be compared after the refreshes and the
            // second run below.
            const QScsiController partner = engine.GetRedundantPartner(*primary);
            EXPECT_TRUE(partner.IsValid());
            // The external controllers are registered in the order found.
            EXPECT_EQ(partner.GetHandle() > primary->GetHandle(), c.firstIsPrimary);
            std::unique_ptr<QScsiController> local = engine.GetController(DiscoveryFocus(keys[0].first));
            ASSERT_NE(local, nullptr);
            EXPECT_FALSE(engine.HasRedundantPartner(*local));

            // A fresh copy of the primary replaces only its own entry.
            const auto& controllers = engine.Engine().GetControllers();
            // `controllers` is a reference, so the checks after the refresh see the engine's
            // current entries. The local key value is copied beforehand to have something to
            // compare with.
            const uint16_t localKey = controllers.at(uint16_t(keys[0].first)).GetKeyValue();
            engine.RefreshController(*primary);
            EXPECT_EQ(controllers.size(), 2u);
            EXPECT_EQ(controllers.at(uint16_t(keys[0].first)).GetKeyValue(), localKey);
            EXPECT_EQ(controllers.at(uint16_t(keys[1].first)).GetKeyValue(), primary->GetKeyValue());
            EXPECT_EQ(KeysOf(engine), keys);
            // Both of the pair afresh: judged again, the partner set aside again.
            engine.RefreshControllerPair(*primary, partner);
            EXPECT_EQ(controllers.size(), 2u);
            EXPECT_TRUE(engine.HasRedundantPartner(*primary));

            // The next run puts the partner back and pairs the two again.
            engine.Discover();
            EXPECT_EQ(KeysOf(engine), keys);
            std::unique_ptr<QScsiController> again = engine.GetController(DiscoveryFocus(keys[1].first));
            ASSERT_NE(again, nullptr);
            ASSERT_TRUE(engine.HasRedundantPartner(*again));
            EXPECT_EQ(engine.GetRedundantPartner(*again).GetHandle(), partner.GetHandle());
        });
    }
}

// The same with the Emulex plug-in, whose adapters reach a fabric.
class FabricDiscoveryTest : public DiscoveryChainTest {
protected:
    // The base SetUp comes first, then the plug-in is added. A fatal failure in the helper ends
    // SetUp here, and gtest then skips the test body.
    void SetUp() override {
        DiscoveryChainTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(AddFibreChannelPlugin("libvlmemximgr.so"));
    }
};

// The switch port names in the cases below are variations of this one: ...ffe9 differs in the last
// byte, ...fee1 in the one before it.
constexpr char kControllerPort[] = "500508b200c0ffe1";

// Stops at the first fault with the code; a controller without faults gives false.
bool HasFault(const QScsiController& controller, int code) {
    for (QErrorListIterator it = controller.GetFaultIterator(); it.HasCurrent(); ++it)
        if (it.Current()->GetCode() == code) return true;
    return false;
}

// The example's pair names each other: the active controller stays in the
// list, the standby one is set aside as its partner.
TEST_F(FabricDiscoveryTest, ExamplePairKeepsItsActiveControllerAndSetsTheStandbyAside) {
    WriteMachine(ReadFile(VLM_EXAMPLE_MACHINE));
    OnEngine([](DiscoveryEngine& engine) {
        engine.Discover();
        std::vector<std::unique_ptr<QScsiController>> redundant;
        for (auto key = engine.ControllersBegin(); key != engine.ControllersEnd(); ++key) {
            std::unique_ptr<QScsiController> controller = engine.GetController(key->GetFocus());
            ASSERT_NE(controller, nullptr);
            // HasRedundancyData is asked first, so the aspect is not built for a controller
            // without such data.
            if (controller->HasRedundancyData() && RedundantControllerAspect(controller.get()).IsRedundant())
                redundant.push_back(std::move(controller));
        }
        // One, not two: the standby controller must be missing from the list and be reachable
        // solely as the partner.
        ASSERT_EQ(redundant.size(), 1u);
        QScsiController& active = *redundant[0];
        EXPECT_TRUE(RedundantControllerAspect(&active).IsPairPrimary());
        EXPECT_FALSE(HasFault(active, 298));
        ASSERT_TRUE(engine.HasRedundantPartner(active));
        // The aspect takes an address, so the partner is kept in a local object for the two checks
        // below.
        QScsiController standby = engine.GetRedundantPartner(active);
        EXPECT_TRUE(RedundantControllerAspect(&standby).IsRedundant());
        EXPECT_FALSE(RedundantControllerAspect(&standby).IsPairPrimary());
    });
}

TEST_F(FabricDiscoveryTest, RepeatedRunsKeepTheirSizesAndAControllerThatWentAwayIsDropped) {
    const std::string fabric = Fabric(kControllerPort, "500508b200c0ffe9");
    WriteMachine(Ciss(0, "0x0E114080") + fabric);
    OnEngine([&](DiscoveryEngine& engine) {
        engine.Discover();
        const Keys first = KeysOf(engine);
        ASSERT_EQ(first.size(), 2u);
        // The adapter matches its own row and the generic one: two entries,
        // and the module is met behind each.
        const size_t adapters = engine.Engine().GetHostAdapters().size();
        const size_t switches = engine.Engine().GetSwitches().size();
        EXPECT_EQ(adapters, 3u);
        EXPECT_EQ(switches, 2u);
        std::vector<size_t> switchSets;
        // The counts follow the order of the controllers: none for the CISS controller, one for
        // the external one. The module has two entries in the engine's list but joins the
        // controller once.
        for (const auto& entry : engine.Engine().GetControllers()) switchSets.push_back(SwitchesOf(entry.second));
        EXPECT_EQ(switchSets, (std::vector<size_t>{0, 1}));
        // Anything a run added without clearing the last one would show here, for example as 6
        // adapters instead of 3 after run 2.
        for (int run = 2; run <= 5; ++run) {
            SCOPED_TRACE("run " + std::to_string(run));
            engine.Discover();
            EXPECT_EQ(KeysOf(engine), first);
            EXPECT_EQ(engine.Engine().GetHostAdapters().size(), adapters);
            EXPECT_EQ(engine.Engine().GetSwitches().size(), switches);
            std::vector<size_t> sets;
            for (const auto& entry : engine.Engine().GetControllers()) sets.push_back(SwitchesOf(entry.second));
            EXPECT_EQ(sets, switchSets);
        }

        // The description is replaced while the engine lives, and the next Discover works from the
        // new one. The fabric text is unchanged, so the CISS controller is the one difference.
        WriteMachine("[controller 0]\nabsent = yes\n" + fabric);
        engine.Discover();
        // The external controller keeps its old number although the entry before it is gone;
        // numbers are not closed up.
        EXPECT_EQ(KeysOf(engine), (Keys{first[1]}));
        EXPECT_EQ(engine.Engine().GetControllers().size(), 1u);
        // The dropped controller's old number must find nothing, not an outdated entry.
        Glue::Focus gone;
        gone.SetDiscovery(first[0].first);
        EXPECT_EQ(engine.GetController(gone), nullptr);
    });
}

TEST_F(FabricDiscoveryTest, SwitchJoinsTheFibreAttachedControllerOfItsFabric) {
    struct Case {
        const char* name;
        const char* switchPort;
        size_t attached;
    };
    // The controller's port ends in ff e1. A switch ending in ff e9 still joins, since the last
    // byte's high half, e, is equal; one ending in fe e1 does not, although its last byte is the
    // same.
    const Case cases[] = {
        {"low half of the 8th byte differs", "500508b200c0ffe9", 1},
        {"7th byte differs", "500508b200c0fee1", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteMachine(Ciss(0, "0x0E114080") + Fabric(kControllerPort, c.switchPort));
        OnEngine([&](DiscoveryEngine& engine) {
            engine.Discover();
            const Keys keys = KeysOf(engine);
            ASSERT_EQ(keys.size(), 2u);
            EXPECT_EQ(keys[1].second, 16);
            const auto& controllers = engine.Engine().GetControllers();
            EXPECT_EQ(SwitchesOf(controllers.at(uint16_t(keys[0].first))), 0u);  // not fibre-attached
            EXPECT_EQ(SwitchesOf(controllers.at(uint16_t(keys[1].first))), c.attached);
            // The module is listed in both cases; a port name that does not match keeps it from
            // the controller, not from the engine's list.
            ASSERT_FALSE(engine.Engine().GetSwitches().empty());
            std::string port = c.switchPort;
            // The formatted name is in upper case while the machine text is in lower case. The
            // cast is needed because std::toupper is undefined for negative char values.
            for (char& ch : port) ch = char(std::toupper(static_cast<unsigned char>(ch)));
            EXPECT_EQ(WorldWideNameSource::FormatWorldWideName(engine.Engine().GetSwitches()[0].GetWorldWideName()),
                      port);
        });
    }
}

// Two targets the library tells apart by their node names that share one
// port name: one external controller seen twice.
TEST_F(FabricDiscoveryTest, SecondPathWithTheSameNameTextGoesAndTheLowerNumberStays) {
    struct Case {
        const char* name;
        const char* secondPort;
        size_t external;
    };
    const Case cases[] = {
        {"same port name", kControllerPort, 1},
        {"another port name", "500508b200c0ffe2", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // This machine has no CISS controller, so every key is an external one. Node 2 has its own
        // node name and serial, 0108 against 0107, so the port name alone decides whether the two
        // targets merge.
        WriteMachine(Fabric(kControllerPort, "100000051e0a0b0c") +
                     "[adapter 0 node 2]\nnode = flag=0x40 state=6 did=0x010400 target=2\n"
                     "names = node=500508b200c0ffd0 port=" +
                     std::string(c.secondPort) +
                     "\nanswers = controller\n"
                     "inquiry = vendor=\"TARVEX  \" product=\"QBX7700         \" type=0x0C\n"
                     "firmware = \"3.02\"\nserial = \"QBX7700-0108\"\nbuses = 2\ntargets = 16\n");
        OnEngine([&](DiscoveryEngine& engine) {
            engine.Discover();
            const Keys keys = KeysOf(engine);
            ASSERT_EQ(keys.size(), c.external);
            // The targets are registered in node order, right after the adapter.
            EXPECT_EQ(keys[0].first, engine.Engine().GetHostAdapters().at(0).GetHandle() + 1);
            const auto& controllers = engine.Engine().GetControllers();
            // The first entry must carry node 0's port name, which confirms that the kept number
            // also kept its own controller.
            EXPECT_EQ(WorldWideNameSource::FormatWorldWideName(controllers.begin()->second.GetWorldWideName()),
                      "500508B200C0FFE1");
        });
    }
}

}  // namespace
