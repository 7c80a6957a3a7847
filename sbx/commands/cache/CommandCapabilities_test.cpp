// Capability sets by family and revision: spot checks of the table and the
// two queries.
#include "commands/cache/CommandCapabilities.h"

#include <gtest/gtest.h>

#include "commands/controller/ControllerCommands.h"

namespace {

// A command of any code, for the queries.
class CodeOnly : public QCommand {
public:
    explicit CodeOnly(int code) : QCommand(1), code_(code) {}
    // The one member the capability queries use; the bus methods below only make the class
    // concrete.
    int GetCode() const override { return code_; }
    void Read(QBusInterface&, unsigned short) override {}
    void ReadRange(QBusInterface&, unsigned short, unsigned short, unsigned short) override {}
    void Write(QBusInterface&, unsigned short) override {}

private:
    int code_;
};

// Codes 1 to 44, so the loaded filter removes nothing and the table alone decides what is present.
const std::vector<int> kEveryCode = [] {
    std::vector<int> codes;
    for (int c = 1; c <= 44; ++c) codes.push_back(c);
    return codes;
}();

TEST(CommandCapabilitiesTest, ValueFollowsFamilyAndRevision) {
    struct Case {
        int type;
        const char* revision;
        int code;
        bool present;
        uint16_t value;
    };
    // Pairs of cases sit on both sides of a step, such as 1.49 and 1.50 for code 2. Others cover
    // the terminator's own value (104 at 999.99, 44 before), a revision that isn't a number, and
    // type 1, which has no block. A row with present true and value 0 differs from an absent code.
    const Case cases[] = {
        {3, "1.49", 2, true, 0},      {3, "1.50", 2, true, 264},   {5, "2.49", 14, true, 0},
        {5, "2.50", 14, true, 2048},  {2, "2.07", 5, true, 12},    {2, "2.08", 5, true, 120},
        {2, "2.74", 5, true, 125},    {3, "999.99", 1, true, 104}, {3, "2.00", 1, true, 44},
        {13, "1.00", 23, true, 512},  {13, "1.00", 34, true, 26},  {13, "2.59", 22, false, 0},
        {13, "2.60", 22, true, 8760}, {18, "1.29", 42, false, 0},  {4, "ABCD", 9, true, 0},
        {4, "ABCD", 1, true, 104},    {1, "5.00", 23, true, 512},  {1, "5.00", 1, false, 0},
        {16, "2.15", 25, true, 4322}, {6, "1.94", 5, true, 120},   {11, "9.99", 11, true, 1390},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " rev " << c.revision << " code " << c.code);
        const QCommandCapabilitySet set =
            ControllerCommandCapabilityMap().GetCapabilitySet(c.type, c.revision, kEveryCode);
        const auto it = set.GetMap().find(c.code);
        // Has to be an ASSERT: it leaves the test before the iterator is dereferenced when an
        // expected code is missing.
        ASSERT_EQ(it != set.GetMap().end(), c.present);
        if (c.present) {
            EXPECT_EQ(it->second, c.value);
        }
        EXPECT_EQ(set.Supports(CodeOnly(c.code)), c.present && c.value != 0);
    }
}

TEST(CommandCapabilitiesTest, OnlyLoadedCodesEnterTheSet) {
    const ControllerCommandCapabilityMap map;
    EXPECT_TRUE(map.GetCapabilitySet(13, "2.00", {}).GetMap().empty());
    const QCommandCapabilitySet set = map.GetCapabilitySet(13, "2.00", {1, 23});
    // 129 comes from the family's block and 512 from the common one, so the filter is seen to work
    // on both.
    EXPECT_EQ(set.GetMap(), (QCommandCapabilitySet::Map{{1, 129}, {23, 512}}));
    EXPECT_FALSE(set.Supports(CodeOnly(2)));
    // Even the range 0, 0 is refused for an absent code, though it passes for a present one.
    EXPECT_FALSE(set.SupportsRange(0, 0, CodeOnly(2)));
}

TEST(CommandCapabilitiesTest, RangeTestUsesFirstPlusCountMinusOne) {
    const QCommandCapabilitySet set(QCommandCapabilitySet::Map{{1, 104}, {3, 0}});
    struct Case {
        int code;
        unsigned short first, count;
        bool expected;
    };
    // For figure 104 the last index asked for may be 104 but not 105; for figure 0 only index 0
    // passes. Code 2 isn't in the map.
    const Case cases[] = {
        {1, 0, 0, true},    {1, 0, 105, true}, {1, 0, 106, false}, {1, 104, 1, true},
        {1, 104, 2, false}, {3, 0, 1, true},   {3, 0, 2, false},   {2, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << c.first << "+" << c.count);
        EXPECT_EQ(set.SupportsRange(c.first, c.count, CodeOnly(c.code)), c.expected);
        // 999 and 7 would fail against figure 104, so the result shows that they are ignored.
        EXPECT_EQ(set.SupportsRange(999, 7, c.first, c.count, CodeOnly(c.code)), c.expected);
    }
}

TEST(CommandCapabilitiesTest, ClonesAndCopiesAreIndependentValues) {
    QCommandCapabilitySet a(QCommandCapabilitySet::Map{{1, 10}});
    std::unique_ptr<ICommandCapabilitySet> clone = a.Clone();
    // Replaces the map of the original after cloning; a clone that shared it would lose code 1.
    a = QCommandCapabilitySet(QCommandCapabilitySet::Map{});
    EXPECT_TRUE(clone->IsValid());
    EXPECT_TRUE(clone->Supports(CodeOnly(1)));
    EXPECT_FALSE(a.Supports(CodeOnly(1)));
}

}  // namespace
