// The keyed container holds whole elements by value under their identity
// key; the integer forms name the same keys as the key forms.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "model/keys/QBigContainerOf.h"

namespace {

// A keyed element; default-constructed it is the placeholder with no key.
struct Unit {
    Unit() = default;
    Unit(uint16_t key, int value) : key(key), value(value) {}
    DKey GetKey() const { return key; }
    // Default-constructed, this is DKey's no-key value, which lets the tests recognise a
    // placeholder copy.
    DKey key;
    // No element added here carries -1, so reading it back means a default element was returned.
    int value = -1;
};

using Units = QBigContainerOf<Unit>;

TEST(QBigContainerOf, AtOfAnAbsentKeyPutsAPlaceholderThere) {
    Units units;
    // A new container starts out modified, so the flag is cleared to show that At sets it.
    units.SetModified(false);
    EXPECT_FALSE(units.Contains(DKey(4)));
    Unit* placeholder = units.At(DKey(4));
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->value, -1);
    EXPECT_TRUE(units.Contains(4));
    EXPECT_TRUE(units.IsModified());
    // At inserts only when the key is missing, and a map element keeps its address, so both calls
    // give the same pointer.
    EXPECT_EQ(units.At(4), placeholder) << "a second At finds the same element";
    EXPECT_EQ(units.GetEntries().size(), 1u);
}

TEST(QBigContainerOf, IntegerAndKeyFormsAgree) {
    struct Case {
        const char* name;
        // Each form runs on its own container, since Remove changes what the other form would
        // find.
        std::function<bool(Units&)> byInteger;
        std::function<bool(Units&)> byKey;
    };
    const std::vector<Case> cases = {
        {"Contains", [](Units& u) { return u.Contains(7); }, [](Units& u) { return u.Contains(DKey(7)); }},
        {"Get", [](Units& u) { return u.Get(7)->value == 70; }, [](Units& u) { return u.Get(DKey(7))->value == 70; }},
        {"GetCopy", [](Units& u) { return u.GetCopy(7).value == 70; },
         [](Units& u) { return u.GetCopy(DKey(7)).value == 70; }},
        {"At", [](Units& u) { return u.At(7)->value == 70; }, [](Units& u) { return u.At(DKey(7))->value == 70; }},
        {"Remove",
         [](Units& u) {
             u.Remove(7);
             // Key 8 must survive, which shows that only the named key was erased.
             return !u.Contains(DKey(7)) && u.Contains(8);
         },
         [](Units& u) {
             u.Remove(DKey(7));
             return !u.Contains(DKey(7)) && u.Contains(8);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Units units;
        units.Add(Unit(7, 70));
        units.Add(Unit(8, 80));
        // Copied before either form runs, so both start from keys 7 and 8.
        Units other(units);
        EXPECT_TRUE(c.byInteger(units));
        EXPECT_TRUE(c.byKey(other));
    }
}

TEST(QBigContainerOf, AbsentKeysGiveNullOrAPlaceholderCopy) {
    Units units;
    units.Add(Unit(1, 10));
    units.SetModified(false);
    EXPECT_EQ(units.Get(DKey(2)), nullptr);
    EXPECT_EQ(units.GetCopy(DKey(2)).value, -1);
    EXPECT_FALSE(units.GetCopy(2).key.IsValid());
    EXPECT_FALSE(units.IsModified());
    // Integers outside the key range name no key rather than a wrapped one.
    EXPECT_FALSE(units.Contains(0x10001));
    // Cut to 16 bits, both 0x10001 and -65535 would become 1, and key 1 is held here, so a wrapped
    // lookup would find an element. FromInteger turns them into no key instead.
    EXPECT_EQ(units.Get(-65535), nullptr);
}

TEST(QBigContainerOf, AddReplacesTheElementOfTheSameKey) {
    Units units;
    units.Add(Unit(3, 30));
    units.SetModified(false);
    units.Add(Unit(3, 31));
    EXPECT_EQ(units.GetEntries().size(), 1u);
    EXPECT_EQ(units.Get(3)->value, 31);
    EXPECT_TRUE(units.IsModified());

    // The argument refers to the very element that Add erases, so this works only because Add
    // copies it first.
    units.Add(*units.Get(3));  // the held element itself
    EXPECT_EQ(units.Get(3)->value, 31);

    units.SetModified(false);
    // Only the key is used for removal; the differing value 0 plays no part.
    units.Remove(Unit(3, 0));
    EXPECT_FALSE(units.Contains(3));
    units.SetModified(false);
    units.Remove(3);
    EXPECT_TRUE(units.IsModified()) << "removal marks the container even when nothing was held";
}

TEST(QBigContainerOf, CopiesHoldIndependentElements) {
    Units units;
    units.Add(Unit(5, 50));
    Units copied(units);
    copied.At(5)->value = 51;
    EXPECT_EQ(units.Get(5)->value, 50);
    EXPECT_TRUE(copied.IsValid());
    Units assigned;
    assigned.Add(Unit(6, 60));
    assigned = units;
    // Assignment replaces the whole map, so the target's earlier key 6 does not survive beside key
    // 5.
    EXPECT_FALSE(assigned.Contains(6));
    EXPECT_EQ(assigned.Get(5)->value, 50);
}

}  // namespace
