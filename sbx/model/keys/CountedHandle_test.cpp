// Counted handles: copies share one count, the last release deletes once,
// and assignment and Reset count their shares.
#include "model/keys/CountedHandle.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

// Handles in these tests are typed on this base while they hold Tracked objects, so deletion runs
// through a Base pointer. The virtual destructor is what makes it reach Tracked's counter.
struct Base {
    virtual ~Base() = default;
};

// Counts its destructions through its virtual destructor.
struct Tracked : Base {
    explicit Tracked(int& deaths) : deaths_(deaths) {}
    ~Tracked() override { ++deaths_; }
    // Held by reference, so the counter has to be declared before the handles and outlive them.
    int& deaths_;
};

TEST(CountedHandleTest, ANullHandleHasCountOneAndDeletesNothing) {
    CountedHandle<Base> empty;
    EXPECT_EQ(empty.Get(), nullptr);
    EXPECT_EQ(empty.UseCount(), 1);
    // The count exists even without an object, so copying a null handle still raises it from 1 to
    // 2.
    CountedHandle<Base> copy(empty);
    EXPECT_EQ(copy.UseCount(), 2);
}

TEST(CountedHandleTest, TheLastCopyDeletesTheObjectOnceInAnyOrder) {
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE(order);
        int deaths = 0;
        // An optional lets each handle be destroyed at a chosen moment instead of at scope end.
        std::optional<CountedHandle<Base>> handles[3];
        handles[0].emplace(new Tracked(deaths));
        handles[1].emplace(*handles[0]);
        handles[2].emplace(*handles[1]);
        EXPECT_EQ(handles[2]->UseCount(), 3);
        EXPECT_EQ(handles[2]->Get(), handles[0]->Get());
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(deaths, 0);
            // With order 1 the handles go in the sequence 1, 2, 0. The check before each reset
            // sees no death, because at least one share is still held then.
            handles[(order + i) % 3].reset();
        }
        EXPECT_EQ(deaths, 1);
    }
}

TEST(CountedHandleTest, AssignmentAndResetCountTheirShares) {
    struct Case {
        const char* name;
        std::function<void(CountedHandle<Base>& a, CountedHandle<Base>& b, int& deaths)> act;
        // Read while a and b are both still alive, so it leaves out the deletions at scope end.
        int deathsAfterAct;
        int countOfA;
    };
    const Case cases[] = {
        {"to itself", [](auto& a, auto&, int&) { a = a; }, 0, 1},
        {"between sharers",
         [](auto& a, auto& b, int&) {
             b = a;
             // The first assignment deleted b's own object and raised the count to 2. This one
             // finds the count already shared and returns early, so it stays 2.
             b = a;
         },
         1, 2},
        {"the other's object", [](auto& a, auto& b, int&) { a = b; }, 1, 2},
        {"an empty handle", [](auto& a, auto&, int&) { a = CountedHandle<Base>(); }, 1, 1},
        {"reset to a new object", [](auto& a, auto&, int& deaths) { a.Reset(new Tracked(deaths)); }, 1, 1},
        {"reset to null", [](auto& a, auto&, int&) { a.Reset(); }, 1, 1},
        {"reset while shared",
         [](auto& a, auto& b, int&) {
             b = a;
             // The object a held survives through b, so the one death is b's earlier object; a
             // gets a fresh count of 1.
             a.Reset();
         },
         1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int deaths = 0;
        {
            CountedHandle<Base> a(new Tracked(deaths));
            CountedHandle<Base> b(new Tracked(deaths));
            c.act(a, b, deaths);
            EXPECT_EQ(deaths, c.deathsAfterAct);
            EXPECT_EQ(a.UseCount(), c.countOfA);
        }
        // Every object made is deleted exactly once when the handles go.
        int made = 2 + (std::string(c.name) == "reset to a new object" ? 1 : 0);
        EXPECT_EQ(deaths, made);
    }
}

}  // namespace
