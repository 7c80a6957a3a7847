// RAID tables: the base table, the family tables' changes to it, the
// add/remove/default edits, queries of absent levels and copies.
#include "model/node/families/ControllerRaidTable.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

using Sizes = std::vector<uint16_t>;

// Equality compares all three members, and the sizes compare as vectors, so their order counts:
// {16, 32} is not equal to {32, 16}.
struct Row {
    int code;
    Sizes sizes;
    uint16_t defaultSize;
    bool operator==(const Row&) const = default;
};

// The table as rows in its own walking order.
std::vector<Row> Rows(const ControllerRaidTable& table) {
    std::vector<Row> rows;
    for (auto it = table.Begin(); it != table.End(); ++it) {
        const int code = it.GetLevel().GetCode();
        // The level object and the iterator must agree on the code. A mismatch is reported without
        // ending the walk, and the row then carries the level's own code.
        EXPECT_EQ(code, it.GetCode());
        const auto sizes = table.GetStripeSizes(code);
        // Sizes and default are looked up by code and not through the iterator, so each use of
        // Rows also checks that walking the table and querying it give the same entries.
        rows.push_back({code, Sizes(sizes.begin(), sizes.end()), table.GetDefaultStripeSize(code)});
    }
    return rows;
}

std::vector<int> Codes(const ControllerRaidTable& table) {
    std::vector<int> codes;
    for (const Row& row : Rows(table)) codes.push_back(row.code);
    return codes;
}

// These constants are built at start-up in the order written, and the rows below copy the size
// lists, so the lists must stay above them.
const Sizes kStriping = {16, 32, 64, 128, 256, 512};
const Sizes kParity = {16, 32, 64, 128};
const Row kRaid0 = {0, kStriping, 256};
// The code is not the RAID number: RAID 4 has code 1 and RAID 1 has code 2. That is why RAID 4
// stands before RAID 1 in a walk by code.
const Row kRaid4 = {1, kParity, 32};
const Row kRaid1 = {2, kStriping, 256};
const Row kRaid5 = {3, kParity, 32};
const Row kDual = {5, kParity, 32};

TEST(ControllerRaidTableTest, TheBaseTableHoldsRaid0Raid4Raid1AndRaid5InCodeOrder) {
    const ControllerRaidTable table;
    EXPECT_EQ(Rows(table), (std::vector<Row>{kRaid0, kRaid4, kRaid1, kRaid5}));
    EXPECT_TRUE(table.IsValid());
    // 512 ends the striping list, while 256 is one step past the parity list's last size of 128.
    // Together the two checks show that sizes are kept per level.
    EXPECT_TRUE(table.IsStripeSizeAllowed(private_ConcreteRAID::Raid0(), 512));
    EXPECT_FALSE(table.IsStripeSizeAllowed(private_ConcreteRAID::Raid5(), 256));
    EXPECT_FALSE(table.HasLevel(private_ConcreteRAID::DoubleParityShield()));
    // Each entry holds a level of its own code's class.
    for (auto it = table.Begin(); it != table.End(); ++it) {
        SCOPED_TRACE(it.GetCode());
        EXPECT_EQ(typeid(it.GetLevel()), typeid(*CreateRaidLevel(unsigned(it.GetCode()))));
    }
}

TEST(ControllerRaidTableTest, FamilyTablesAddDualParityAndRemoveRaid4) {
    struct Case {
        const char* name;
        std::function<std::unique_ptr<ControllerRaidTable>()> make;
        std::vector<Row> rows;
    };
    const std::vector<Row> withoutRaid4 = {kRaid0, kRaid1, kRaid5};
    const std::vector<Row> withDual = {kRaid0, kRaid4, kRaid1, kRaid5, kDual};
    const std::vector<Row> fully = {kRaid0, kRaid1, kRaid5, kDual};
    // Each lambda returns a pointer to its own table class. The std::function converts it to a
    // base pointer on the call, which lets unlike classes share one array of cases.
    auto of = [](auto make) { return std::function<std::unique_ptr<ControllerRaidTable>()>(make); };
    const Case cases[] = {
        {"Tamsk", of([] { return std::make_unique<TamskRaidTable>(); }), withoutRaid4},
        {"Pelgran", of([] { return std::make_unique<PelgranRaidTable>(); }), withoutRaid4},
        {"Dremont", of([] { return std::make_unique<DremontRaidTable>(); }), withoutRaid4},
        {"Halvyn", of([] { return std::make_unique<HalvynRaidTable>(); }), withoutRaid4},
        {"Quillmere", of([] { return std::make_unique<QuillmereRaidTable>(); }), withDual},
        {"Oskrin", of([] { return std::make_unique<OskrinRaidTable>(); }), withDual},
        {"KetterelCL", of([] { return std::make_unique<KetterelCLRaidTable>(); }), withDual},
        {"KetterelEL", of([] { return std::make_unique<KetterelELRaidTable>(); }), withDual},
        {"FullyQuillmere(false)", of([] { return std::make_unique<FullySupportedQuillmereRaidTable>(false); }),
         withoutRaid4},
        {"FullyQuillmere(true)", of([] { return std::make_unique<FullySupportedQuillmereRaidTable>(true); }), fully},
        {"FullyOskrin(false)", of([] { return std::make_unique<FullySupportedOskrinRaidTable>(false); }), withoutRaid4},
        {"FullyOskrin(true)", of([] { return std::make_unique<FullySupportedOskrinRaidTable>(true); }), fully},
        {"FullyKetterelCL", of([] { return std::make_unique<FullySupportedKetterelCLRaidTable>(); }), fully},
        {"FullyKetterelEL", of([] { return std::make_unique<FullySupportedKetterelELRaidTable>(); }), fully},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<ControllerRaidTable> table = c.make();
        EXPECT_EQ(Rows(*table), c.rows);

        // A clone is a plain table with the same entries.
        const std::unique_ptr<ControllerRaidTable> clone = table->Clone();
        EXPECT_EQ(typeid(*clone), typeid(ControllerRaidTable));
        EXPECT_EQ(Rows(*clone), c.rows);
        // Only the first iterator is tested against its end, so the loop relies on the clone
        // having as many entries, as the comparison above expects.
        for (auto a = table->Begin(), b = clone->Begin(); a != table->End(); ++a, ++b)
            EXPECT_NE(&a.GetLevel(), &b.GetLevel());  // levels of its own
    }
}

TEST(ControllerRaidTableTest, AddLevelReplacesAHeldCodeAndCollapsesDuplicateSizes) {
    ControllerRaidTable table;
    // Unsorted, with 32 twice and 512 beyond the count of three. The expected {16, 32} therefore
    // shows sorting, merging of duplicates and respect for the count at once.
    const uint16_t sizes[] = {32, 16, 32, 512};
    private_ConcreteRAID::Raid0 raid0;
    table.AddLevel(raid0, sizes, 3, 16);  // only the first three count
    EXPECT_EQ(Rows(table).front(), (Row{0, {16, 32}, 16}));
    EXPECT_EQ(Codes(table), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_NE(&table.Begin().GetLevel(), static_cast<const public_RAID::Raid*>(&raid0));  // a clone is kept

    // A count of zero still adds the level. It is held with no sizes and a default of 0, and comes
    // last because 5 is the highest code.
    table.AddLevel(private_ConcreteRAID::DoubleParityShield(), sizes, 0, 0);
    EXPECT_EQ(Rows(table).back(), (Row{5, {}, 0}));
}

TEST(ControllerRaidTableTest, RemovingAnAbsentLevelChangesNothing) {
    TamskRaidTable table;
    const std::vector<Row> before = Rows(table);
    table.RemoveLevel(private_ConcreteRAID::Raid4());
    table.RemoveLevel(private_ConcreteRAID::DoubleParityShield());
    EXPECT_EQ(Rows(table), before);
}

TEST(ControllerRaidTableTest, TheDefaultIsSetOnlyForAHeldLevelAndNotCheckedAgainstTheSizes) {
    ControllerRaidTable table;
    // 999 is in no size list. It is stored as the default all the same, and storing it does not
    // make it an allowed size.
    table.SetDefaultStripeSize(private_ConcreteRAID::Raid5(), 999);
    EXPECT_EQ(table.GetDefaultStripeSize(private_ConcreteRAID::Raid5()), 999);
    EXPECT_FALSE(table.IsStripeSizeAllowed(3, 999));

    // Setting a default must not create an entry for a level the table lacks.
    table.SetDefaultStripeSize(private_ConcreteRAID::DoubleParityShield(), 64);
    EXPECT_FALSE(table.HasLevel(5));
}

TEST(ControllerRaidTableTest, AnAbsentLevelHasNoSizesNoDefaultAndAllowsNothing) {
    const TamskRaidTable table;
    for (int code : {1, 4, 5, 99, -1}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(table.HasLevel(code));
        EXPECT_TRUE(table.GetStripeSizes(code).empty());
        EXPECT_EQ(table.GetDefaultStripeSize(code), 0);
        // 16 is in both the striping and the parity list, so a refusal here can only come from the
        // level being absent.
        EXPECT_FALSE(table.IsStripeSizeAllowed(code, 16));
    }
    EXPECT_TRUE(table.GetStripeSizes(private_ConcreteRAID::Raid4()).empty());
}

TEST(ControllerRaidTableTest, CopiesAreIndependent) {
    QuillmereRaidTable source;
    ControllerRaidTable copy(source);
    copy.RemoveLevel(private_ConcreteRAID::DoubleParityShield());
    EXPECT_TRUE(source.HasLevel(5));

    ControllerRaidTable assigned;
    assigned = source;
    EXPECT_EQ(Rows(assigned), Rows(source));
    // The address is kept because equal rows would not be enough: self-assignment must leave the
    // very same level objects in place, not swap them for fresh clones.
    const public_RAID::Raid* first = &assigned.Begin().GetLevel();
    assigned = assigned;
    EXPECT_EQ(&assigned.Begin().GetLevel(), first);
    EXPECT_EQ(Rows(assigned), Rows(source));
}

}  // namespace
