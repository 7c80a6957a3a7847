// Identity keys: the lowest key nobody holds is handed out again, copies
// share their source's key, and no key is ever handed out twice at once.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/keys/DKey.h"
#include "model/keys/KeyGenerator.h"
#include "model/keys/IdentityInterfaces.h"

namespace {

// A key owner as personalities and switches are: it asks for a key when
// built, and its copies keep the same holder.
class Owner : public IKeyReceiver {
public:
    Owner() { KeyGenerator().AssignKey(*this); }
    Owner(const Owner&) = default;
    Owner& operator=(const Owner&) = default;

    void SetKey(ReferenceHolder key) override { key_ = key; }
    uint16_t Key() const {
        const QIdentity<DKey>* identity = key_.Get<QIdentity<DKey>>();
        return identity ? identity->GetValue().GetValue() : DKey::kNone;
    }

private:
    ReferenceHolder key_;
};

size_t ListSize() { return KeyGenerator::GetReferenceCountList().size(); }

TEST(KeyGenerator, HandsOutTheLowestFreeKey) {
    // Each step makes a new owner, copies one, or drops one; a new owner or
    // copy is checked for its key. Every case starts with all keys free.
    struct Step {
        char action;  // 'n' new, 'c' copy of `source`, 'd' drop
        std::string name;
        uint16_t key;
        std::string source;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        {"two owners alive, then the first and its copy gone",
         {{'n', "a", 1, ""},
          {'n', "b", 2, ""},
          {'c', "a copy", 1, "a"},
          {'d', "a", 0, ""},
          {'n', "c", 3, ""},
          {'d', "a copy", 0, ""},
          {'n', "d", 1, ""}}},
        {"three owners, the second freed",
         {{'n', "a", 1, ""},
          {'n', "b", 2, ""},
          {'n', "c", 3, ""},
          {'d', "b", 0, ""},
          {'n', "d", 2, ""},
          {'n', "e", 4, ""}}},
        {"copies of copies share one key",
         {{'n', "a", 1, ""},
          {'c', "b", 1, "a"},
          {'c', "c", 1, "b"},
          {'d', "a", 0, ""},
          {'d', "b", 0, ""},
          {'n', "d", 2, ""},
          {'d', "c", 0, ""},
          {'n', "e", 1, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::map<std::string, std::unique_ptr<Owner>> owners;
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.name);
            if (step.action == 'd') {
                owners.erase(step.name);
                continue;
            }
            owners[step.name] =
                step.action == 'n' ? std::make_unique<Owner>() : std::make_unique<Owner>(*owners.at(step.source));
            EXPECT_EQ(owners[step.name]->Key(), step.key);
        }
    }
}

TEST(KeyGenerator, ACopySharesItsSourcesEntry) {
    Owner original;
    Owner other;
    const size_t size = ListSize();
    const auto* entry = *std::next(KeyGenerator::GetReferenceCountList().begin(), original.Key() - 1);
    EXPECT_EQ(entry->Count(), 2) << "the list and the owner";
    {
        Owner copy(original);
        Owner assigned(other);
        assigned = original;
        EXPECT_EQ(copy.Key(), original.Key());
        EXPECT_EQ(assigned.Key(), original.Key());
        EXPECT_EQ(entry->Count(), 4);
    }
    EXPECT_EQ(ListSize(), size) << "copies take no new entry";
    EXPECT_EQ(entry->Count(), 2);
    EXPECT_EQ(entry->Get()->GetValue().GetValue(), original.Key());
}

TEST(KeyGenerator, EntriesStandInKeyOrder) {
    std::vector<Owner> owners(5);
    uint16_t expected = 1;
    for (const auto* entry : KeyGenerator::GetReferenceCountList()) {
        EXPECT_EQ(entry->Get()->GetValue().GetValue(), expected++);
    }
}

TEST(KeyGenerator, GivesNoKeyWhenEveryKeyIsHeld) {
    // Fill the list to its last key and hold every entry, as 65,534 living
    // owners would.
    auto& list = KeyGenerator::GetReferenceCountList();
    while (list.size() < DKey::kMaximum) {
        auto identity = std::make_unique<QIdentity<DKey>>(DKey(static_cast<uint16_t>(list.size() + 1)));
        auto entry = std::make_unique<ReferenceCount<QIdentity<DKey>>>(identity.release(), 1);
        list.push_back(entry.release());
    }
    std::vector<ReferenceHolder> held;
    held.reserve(list.size());
    for (auto* entry : list) held.emplace_back(entry);
    EXPECT_EQ(list.back()->Get()->GetValue().GetValue(), DKey::kMaximum);

    Owner late;
    EXPECT_EQ(late.Key(), DKey::kNone);
    EXPECT_EQ(list.size(), DKey::kMaximum) << "the list stops growing";

    held[699] = ReferenceHolder();
    Owner next;
    EXPECT_EQ(next.Key(), 700);
    held.clear();
    Owner afterAll;
    EXPECT_EQ(afterAll.Key(), 1);
}

TEST(DKey, ValidFromZeroTo0xFFFE) {
    struct Case {
        long value;
        bool valid;
    };
    const std::vector<Case> cases = {{0, true}, {1, true}, {0xFFFE, true}, {0xFFFF, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(DKey(static_cast<uint16_t>(c.value)).IsValid(), c.valid);
        EXPECT_EQ(DKey::IsValidValue(static_cast<uint16_t>(c.value)), c.valid);
        EXPECT_EQ(DKey::FromInteger(c.value).GetValue(), c.valid ? c.value : DKey::kNone);
    }
    EXPECT_FALSE(DKey().IsValid()) << "a default key is no key";
    for (long outside : {-1L, 0x10000L, 0x10001L}) {
        SCOPED_TRACE(outside);
        EXPECT_EQ(DKey::FromInteger(outside), DKey()) << "no wrap onto a real key";
    }
    EXPECT_LT(DKey(1), DKey(2));
}

}  // namespace
