// Focus keys: parsing, key texts, cut foci, copies and the paths sent to a receiver.
#include "glue/Focus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Glue::Focus;

// Writes down every setter call, further elements included, as "Name(value)".
class RecordingReceiver : public PathReceiver {
public:
    // Every setter is overridden, so a call to the wrong level shows up in the list under its own
    // name.
    void SetController(int v) override { Record("SetController", v); }
    void SetDiscovery(int v) override { Record("SetDiscovery", v); }
    void SetFirstFurtherElement(int v) override { Record("SetFirstFurtherElement", v); }
    void SetArray(int v) override { Record("SetArray", v); }
    void SetLogicalDrive(int v) override { Record("SetLogicalDrive", v); }
    void SetPhysicalDrive(int v) override { Record("SetPhysicalDrive", v); }
    void SetTapeDevice(int v) override { Record("SetTapeDevice", v); }
    void SetSecondFurtherElement(int v) override { Record("SetSecondFurtherElement", v); }
    void SetThirdFurtherElement(int v) override { Record("SetThirdFurtherElement", v); }
    void SetSwitch(int v) override { Record("SetSwitch", v); }

    // Kept in call order, because the sender tests compare the sequence as well as the values.
    std::vector<std::string> calls;

private:
    void Record(const char* name, int value) { calls.push_back(std::string(name) + "(" + std::to_string(value) + ")"); }
};

// The defaults equal Focus::kUnset, so a table row names just the levels it expects to be set.
struct Levels {
    int disc = -1, ctr = -1, ary = -1, ld = -1, phy = -1, tape = -1, swth = -1;
};

void ExpectLevels(const Focus& focus, const Levels& want) {
    EXPECT_EQ(focus.GetDiscovery(), want.disc);
    EXPECT_EQ(focus.GetController(), want.ctr);
    EXPECT_EQ(focus.GetArray(), want.ary);
    EXPECT_EQ(focus.GetLogicalDrive(), want.ld);
    EXPECT_EQ(focus.GetPhysicalDrive(), want.phy);
    EXPECT_EQ(focus.GetTapeDevice(), want.tape);
    EXPECT_EQ(focus.GetSwitch(), want.swth);
    // The Has methods are checked against the same expected values, so a level 0 must count as set
    // and -1 alone as unset.
    EXPECT_EQ(focus.HasDiscovery(), want.disc != -1);
    EXPECT_EQ(focus.HasController(), want.ctr != -1);
    EXPECT_EQ(focus.HasArray(), want.ary != -1);
    EXPECT_EQ(focus.HasLogicalDrive(), want.ld != -1);
    EXPECT_EQ(focus.HasPhysicalDrive(), want.phy != -1);
    EXPECT_EQ(focus.HasTapeDevice(), want.tape != -1);
    EXPECT_EQ(focus.HasSwitch(), want.swth != -1);
}

TEST(FocusTest, ParseReadsLevelsAndStopsAtTheFirstBadElement) {
    struct Case {
        const char* text;
        bool parsed;
        Levels levels;
        const char* key;
    };
    // Each row gives the text, whether all of it parses, the levels left behind and the key
    // rebuilt from them. The rebuilt key shows the normal form: padded numbers, a dash after each
    // element and the levels in table order, so "SWTH6-CTR1-" comes back as "CTR0001-SWTH0006-".
    // The failing rows show that levels before the bad element stay set and later ones are not
    // read. 4294967295 is there because a 32-bit wrap would turn it into -1, the unset value.
    const Case cases[] = {
        {"", true, {}, ""},
        {"CTR0003-ARY0001-LD0002-", true, {.ctr = 3, .ary = 1, .ld = 2}, "CTR0003-ARY0001-LD0002-"},
        {"CTR3-ARY1-LD2", true, {.ctr = 3, .ary = 1, .ld = 2}, "CTR0003-ARY0001-LD0002-"},
        {"CTR3ARY1", true, {.ctr = 3, .ary = 1}, "CTR0003-ARY0001-"},
        {" CTR3 , ARY1 ", true, {.ctr = 3, .ary = 1}, "CTR0003-ARY0001-"},
        {"DISC0-CTR1-ARY2-LD3-PHY4-TAPE5-SWTH6-",
         true,
         {.disc = 0, .ctr = 1, .ary = 2, .ld = 3, .phy = 4, .tape = 5, .swth = 6},
         "DISC0000-CTR0001-ARY0002-LD0003-PHY0004-TAPE0005-SWTH0006-"},
        {"SWTH6-CTR1-", true, {.ctr = 1, .swth = 6}, "CTR0001-SWTH0006-"},
        {"CTR12345-", true, {.ctr = 12345}, "CTR12345-"},
        {"CTR3-CTR7-", true, {.ctr = 7}, "CTR0007-"},
        {"0123-+*", true, {}, ""},
        {"CTR0003-XYZ0001-LD0002-", false, {.ctr = 3}, "CTR0003-"},
        {"ctr0003", false, {}, ""},
        {"CTR-0003", false, {}, ""},
        {"CTRX1", false, {}, ""},
        {"DISC", false, {}, ""},
        {"CTR3-ARY", false, {.ctr = 3}, "CTR0003-"},
        {"CTR2147483647-", true, {.ctr = 2147483647}, "CTR2147483647-"},
        {"CTR99999999999-ARY1", false, {}, ""},
        {"CTR4294967295-", false, {}, ""},
        {"CTR1-ARY2147483648-LD1", false, {.ctr = 1}, "CTR0001-"},
        {"CTR000000000000000000005", true, {.ctr = 5}, "CTR0005-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Focus focus;
        EXPECT_EQ(focus.Parse(c.text), c.parsed);
        ExpectLevels(focus, c.levels);
        EXPECT_EQ(focus.GetKey(), c.key);
        // The static check runs its own parse on a temporary focus, so it must agree with the
        // member call above.
        EXPECT_EQ(Focus::IsValidFocusKey(c.text), c.parsed);
        // The constructor must leave the same levels as Parse, including for texts that fail part
        // of the way through.
        EXPECT_EQ(Focus(c.text), focus);
    }
}

// With no level set, all three senders must stay silent; for SendDeepestLevel this covers the
// search that finds no row.
TEST(FocusTest, EmptyFociAreEqualHaveNoKeyAndSendNothing) {
    Focus a, b;
    EXPECT_TRUE(a.IsValid());
    EXPECT_EQ(a, b);
    EXPECT_FALSE(a < b);
    EXPECT_EQ(a.GetKey(), "");
    RecordingReceiver receiver;
    a.SendPath(receiver);
    a.SendPathReverse(receiver);
    a.SendDeepestLevel(receiver);
    EXPECT_TRUE(receiver.calls.empty());
}

TEST(FocusTest, CompareByKeyText) {
    EXPECT_EQ(Focus("CTR3ARY1"), Focus("CTR0003-ARY0001-"));
    // Array 0 is a real level, so it appears in the key and makes the two foci differ.
    EXPECT_FALSE(Focus("CTR3") == Focus("CTR3-ARY0"));
    // "CTR0003-" is the beginning of "CTR0003-ARY0000-", so a focus sorts ahead of the objects
    // below it.
    EXPECT_TRUE(Focus("CTR3") < Focus("CTR3-ARY0"));
    // The comparison is of text, and the padding to four digits makes it agree with number order
    // for values up to 9999.
    EXPECT_TRUE(Focus("CTR0003-") < Focus("CTR0004-"));
    EXPECT_FALSE(Focus("CTR0004-") < Focus("CTR0003-"));
    EXPECT_TRUE(Focus("") < Focus("CTR0"));
}

TEST(FocusTest, BuildKeyStopsAfterTheStopLevelWhetherOrNotItIsSet) {
    // The array and the tape device are left unset on purpose, so that stopping at a missing level
    // can be tested.
    const Focus focus("DISC0-CTR3-LD2-PHY9-");
    struct Case {
        Focus::Level stop;
        const char* key;
    };
    // Stopping at the unset array gives the same key as stopping at the controller, and LD2 must
    // not leak in. The last two rows agree because nothing is set below the physical drive.
    const Case cases[] = {
        {Focus::Level::Discovery, "DISC0000-"},
        {Focus::Level::Controller, "DISC0000-CTR0003-"},
        {Focus::Level::Array, "DISC0000-CTR0003-"},
        {Focus::Level::LogicalDrive, "DISC0000-CTR0003-LD0002-"},
        {Focus::Level::TapeDevice, "DISC0000-CTR0003-LD0002-PHY0009-"},
        {Focus::Level::Switch, "DISC0000-CTR0003-LD0002-PHY0009-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(focus.BuildKey(c.stop), c.key);
    }
    // The default stop is the switch, the last level, so it cuts nothing off.
    EXPECT_EQ(focus.BuildKey(), focus.GetKey());
}

// Unlike BuildKey, a cut at an unset level gives an empty focus: CTR3 cut after the array yields
// nothing, not CTR3.
TEST(FocusTest, CutFociKeepTheLevelsUpToTheNamedOneOrAreEmpty) {
    struct Case {
        const char* key;
        // A member pointer lets one loop drive all the getters, each of which passes a different
        // level to CutAfter.
        Focus (Focus::*cut)() const;
        const char* want;
    };
    // Gaps above the cut are allowed: DISC0-CTR3-LD2 has no array, yet its logical drive focus
    // keeps all three levels.
    const Case cases[] = {
        {"CTR3-ARY1-LD2", &Focus::GetArrayFocus, "CTR0003-ARY0001-"},
        {"CTR3", &Focus::GetArrayFocus, ""},
        {"CTR3-ARY1-LD2", &Focus::GetControllerFocus, "CTR0003-"},
        {"ARY1-LD2", &Focus::GetControllerFocus, ""},
        {"DISC0-CTR3-LD2", &Focus::GetLogicalDriveFocus, "DISC0000-CTR0003-LD0002-"},
        {"DISC0-CTR3-LD2", &Focus::GetDiscoveryFocus, "DISC0000-"},
        {"CTR3-LD2", &Focus::GetPhysicalDriveFocus, ""},
        {"CTR3-PHY20-TAPE4", &Focus::GetPhysicalDriveFocus, "CTR0003-PHY0020-"},
        {"CTR3-TAPE4-SWTH1", &Focus::GetTapeDeviceFocus, "CTR0003-TAPE0004-"},
        {"CTR3-TAPE4-SWTH1", &Focus::GetSwitchFocus, "CTR0003-TAPE0004-SWTH0001-"},
        {"CTR3-TAPE4", &Focus::GetSwitchFocus, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " -> " + c.want);
        EXPECT_EQ((Focus(c.key).*c.cut)().GetKey(), c.want);
    }
}

TEST(FocusTest, SendersCallTheSettersOfTheSetLevelsOnly) {
    struct Case {
        const char* key;
        void (Focus::*send)(PathReceiver&) const;
        std::vector<std::string> calls;
    };
    // The first key is written from the switch up to the discovery level, yet the calls come in
    // table order, which shows that the order in the text has no influence. The rows ending in
    // level 0 check that the deepest-level search tests for unset and not for zero.
    const Case cases[] = {
        {"SWTH7-TAPE6-PHY5-LD4-ARY3-CTR2-DISC1",
         &Focus::SendPath,
         {"SetDiscovery(1)", "SetController(2)", "SetArray(3)", "SetLogicalDrive(4)", "SetPhysicalDrive(5)",
          "SetTapeDevice(6)", "SetSwitch(7)"}},
        {"CTR3-ARY1", &Focus::SendPath, {"SetController(3)", "SetArray(1)"}},
        {"CTR3-ARY1", &Focus::SendPathReverse, {"SetArray(1)", "SetController(3)"}},
        {"DISC1-CTR2-PHY5-SWTH7",
         &Focus::SendPathReverse,
         {"SetSwitch(7)", "SetPhysicalDrive(5)", "SetController(2)", "SetDiscovery(1)"}},
        {"CTR3-ARY1-LD2", &Focus::SendDeepestLevel, {"SetLogicalDrive(2)"}},
        {"DISC0", &Focus::SendDeepestLevel, {"SetDiscovery(0)"}},
        {"CTR3-SWTH0", &Focus::SendDeepestLevel, {"SetSwitch(0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // A new receiver for each row, since the recorded calls would otherwise pile up across
        // rows.
        RecordingReceiver receiver;
        (Focus(c.key).*c.send)(receiver);
        EXPECT_EQ(receiver.calls, c.calls);
    }
}

TEST(FocusTest, CopyAndAssignmentResetTheTargetFirst) {
    Focus target("CTR3-ARY1");
    // The new value has no array, so a leftover ARY1 would reveal a missing reset.
    target = Focus("CTR5");
    ExpectLevels(target, {.ctr = 5});

    // Assigning through a reference reaches the self-assignment check; without it the reset would
    // empty the focus before the copy.
    Focus& self = target;
    target = self;
    ExpectLevels(target, {.ctr = 5});

    // The source has a gap at the array level, which must still be unset in the copy.
    const Focus source("DISC0-CTR3-LD2");
    Focus copy(source);
    EXPECT_TRUE(copy.IsValid());
    EXPECT_EQ(copy.GetKey(), "DISC0000-CTR0003-LD0002-");
}

TEST(FocusTest, SettersAsPathReceiverStoreTheirLevel) {
    Focus focus;
    // Calling through the base reference checks that the overrides are reached by virtual
    // dispatch, as they are when another object sends its path.
    PathReceiver& receiver = focus;
    receiver.SetTapeDevice(12);
    receiver.SetDiscovery(0);
    // Focus does not override the further-element setters, so these three values must leave no
    // trace in the key.
    receiver.SetFirstFurtherElement(9);
    receiver.SetSecondFurtherElement(9);
    receiver.SetThirdFurtherElement(9);
    EXPECT_EQ(focus.GetKey(), "DISC0000-TAPE0012-");
}

// Stand-ins for the model: a context that sends its path, and objects that
// hand out their context by reference or by pointer.
struct FakeContext {
    // Sends fixed levels, so any route that reaches this context must give "CTR0003-ARY0001-".
    void SendPath(PathReceiver& receiver) const {
        receiver.SetController(3);
        receiver.SetArray(1);
    }
};
struct ObjectWithContext {
    const FakeContext& GetContext() const { return context; }
    FakeContext context;
};
// The pointer is null by default, which provides the case of an object without a context.
struct ObjectWithContextPointer {
    const FakeContext* GetContext() const { return context; }
    const FakeContext* context = nullptr;
};

TEST(FocusTest, GetFocusKeyLetsThePathContextFillAnEmptyFocus) {
    FakeContext context;
    // The four calls take different routes through GetFocusKey: the source sending its own path, a
    // context by reference, a context by pointer, and a null pointer, which sends nothing and so
    // gives an empty key.
    EXPECT_EQ(Glue::GetFocusKey(context), "CTR0003-ARY0001-");
    EXPECT_EQ(Glue::GetFocusKey(ObjectWithContext{}), "CTR0003-ARY0001-");
    EXPECT_EQ(Glue::GetFocusKey(ObjectWithContextPointer{&context}), "CTR0003-ARY0001-");
    EXPECT_EQ(Glue::GetFocusKey(ObjectWithContextPointer{}), "");
}

}  // namespace
