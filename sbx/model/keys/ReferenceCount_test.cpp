// Shared aspects live while some holder uses them and are deleted once,
// through their virtual destructor, when the last holder lets go.
#include <gtest/gtest.h>

#include <memory>

#include "model/keys/ReferenceCount.h"

namespace {

// The counter lives outside the object, so a test can still read it after the deletion.
struct Aspect {
    explicit Aspect(int* deaths) : deaths(deaths) {}
    virtual ~Aspect() { ++*deaths; }
    int* deaths;
};

// Counts its own destructor separately, which shows whether deleting through an Aspect pointer
// reaches the derived part.
struct DerivedAspect : Aspect {
    DerivedAspect(int* deaths, int* derivedDeaths) : Aspect(deaths), derivedDeaths(derivedDeaths) {}
    ~DerivedAspect() override { ++*derivedDeaths; }
    int* derivedDeaths;
};

struct Other {};

TEST(ReferenceHolder, TheLastOfThreeHoldersDeletesTheAspectOnce) {
    int deaths = 0;
    ReferenceCount<Aspect> count(new Aspect(&deaths), 0);
    {
        // Holders on the heap can be let go one at a time, in an order the test picks, instead of
        // together at the end of the block.
        auto first = std::make_unique<ReferenceHolder>(&count);
        auto second = std::make_unique<ReferenceHolder>(*first);
        auto third = std::make_unique<ReferenceHolder>(*second);
        EXPECT_EQ(count.Count(), 3);
        EXPECT_EQ(third->Get<Aspect>(), count.Get());
        first.reset();
        second.reset();
        EXPECT_EQ(deaths, 0);
        EXPECT_NE(count.Get(), nullptr);
        third.reset();
    }
    // The count object is still in scope, so the deletion came from the last Release; its own
    // destructor later finds a null pointer.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(count.Count(), 0);
    EXPECT_EQ(count.Get(), nullptr);
}

TEST(ReferenceHolder, AssignmentMovesTheUseFromTheOldCountToTheNew) {
    int deathsA = 0;
    int deathsB = 0;
    ReferenceCount<Aspect> a(new Aspect(&deathsA), 0);
    ReferenceCount<Aspect> b(new Aspect(&deathsB), 0);
    ReferenceHolder holder(&a);
    ReferenceHolder other(&b);
    // b goes from 1 to 2 before a drops from 1 to 0 and deletes its aspect.
    holder = other;
    EXPECT_EQ(deathsA, 1) << "a lost its only use";
    EXPECT_EQ(b.Count(), 2);

    // Self-assignment takes b to 3 and back to 2.
    holder = holder;
    EXPECT_EQ(b.Count(), 2);
    ReferenceHolder sameCount(&b);
    holder = sameCount;
    EXPECT_EQ(b.Count(), 3);
    EXPECT_EQ(deathsB, 0);
}

TEST(ReferenceHolder, NullHoldersCountNothing) {
    int deaths = 0;
    ReferenceCount<Aspect> count(new Aspect(&deaths), 0);
    {
        ReferenceHolder empty;
        ReferenceHolder fromNull(nullptr);
        ReferenceHolder copied(empty);
        EXPECT_EQ(empty.Get<Aspect>(), nullptr);
        ReferenceHolder holder(&count);
        // Releases the only use and leaves this holder null, so its destructor does not release a
        // second time.
        holder = empty;
        EXPECT_EQ(count.Count(), 0);
        EXPECT_EQ(deaths, 1);
    }
    EXPECT_EQ(count.Count(), 0) << "destroying null holders released nothing";
}

TEST(ReferenceCount, DeletesItsObjectThroughTheVirtualDestructor) {
    int deaths = 0;
    int derivedDeaths = 0;
    {
        // An identity count starts with the owner's own use and keeps its
        // object when every holder has gone.
        ReferenceCount<Aspect> count(new DerivedAspect(&deaths, &derivedDeaths), 1);
        { ReferenceHolder holder(&count); }
        EXPECT_EQ(count.Count(), 1);
        EXPECT_EQ(deaths, 0);
        ReferenceHolder holder(&count);
        EXPECT_EQ(holder.Get<Other>(), nullptr) << "a holder of another type's count";
        // Drops the owner's use, 2 to 1. The holder, declared after the count, is destroyed before
        // it, and its release takes 1 to 0 and deletes the object.
        count.Release();
    }
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(derivedDeaths, 1);
}

}  // namespace
