// The slot containers own deep copies at each element's number; the plain,
// label and sorted iterators walk them in slot, label and sorted order.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "model/keys/QContainer.h"
#include "model/keys/QLabelledContainer.h"
#include "model/keys/QSortedContainer.h"

namespace {

// A small model element: its number picks the slot, its value the order.
// Each copy counts its own destruction in the counter it points to.
struct Item {
    Item() = default;
    // Without a counter an item's destruction goes unrecorded, which keeps helper elements out of
    // the death counts.
    Item(int number, int value, int* deaths = nullptr) : number(number), value(value), deaths(deaths) {}
    // A copy takes the same counter pointer, so stored copies and the temporaries passed to Add
    // all count in one place. The tests therefore zero the counter after filling a container.
    Item(const Item&) = default;
    Item& operator=(const Item&) = default;
    virtual ~Item() {
        if (deaths) ++*deaths;
    }
    int GetNumber() const { return number; }
    // Looks at the value alone, so two items with different numbers but equal values are
    // equivalent in sorted order.
    bool operator<(const Item& other) const { return value < other.value; }

    // -1 lies outside the slot range, so a default item cannot be mistaken for a stored one.
    int number = -1;
    int value = 0;
    int* deaths = nullptr;
};

using Slots64 = QContainer<Item, 64>;
using Slots32 = QContainer<Item, 32>;
using Labelled64 = QLabelledContainer<Item, 64>;
using Sorted = QSortedContainer<Item>;

// Collects element numbers until the iterator turns invalid, so an empty container yields an empty
// list.
std::vector<int> ForwardLabels(Labelled64& container) {
    std::vector<int> numbers;
    for (QLabelIterator<Item, 64> it(container); it.IsValid(); it.Step()) numbers.push_back(it.Current()->number);
    return numbers;
}

std::vector<int> BackwardLabels(Labelled64& container) {
    std::vector<int> numbers;
    for (QReverseLabelIterator<Item, 64> it(container); it.IsValid(); it.Step())
        numbers.push_back(it.Current()->number);
    return numbers;
}

std::vector<int16_t> OrderList(const Sorted& container) {
    std::vector<int16_t> entries;
    // Reads the whole list, unused entries included, so a comparison also catches stale entries
    // behind the used ones.
    for (uint16_t i = 0; i < Sorted::kCapacity; ++i) entries.push_back(container.GetOrderEntry(i));
    return entries;
}

TEST(QContainer, OnlyChangesAndNonConstantAccessSetTheModifiedFlag) {
    struct Case {
        const char* name;
        std::function<void(Slots64&)> operation;
        bool modified;
    };
    const std::vector<Case> cases = {
        {"Get", [](Slots64& c) { c.Get(5); }, false},
        {"Contains", [](Slots64& c) { c.Contains(5); }, false},
        {"GetCopy", [](Slots64& c) { c.GetCopy(5); }, false},
        {"GetCount", [](Slots64& c) { c.GetCount(); }, false},
        {"At", [](Slots64& c) { c.At(5); }, true},
        {"At of an empty slot", [](Slots64& c) { c.At(6); }, true},
        {"Add", [](Slots64& c) { c.Add(Item(7, 0)); }, true},
        {"RemoveAt of an empty slot", [](Slots64& c) { c.RemoveAt(6); }, true},
        {"Remove", [](Slots64& c) { c.Remove(Item(5, 0)); }, true},
        {"iterating", [](Slots64& c) { QContainerIterator<Item, 64>::Begin(c).Current(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slots64 container;
        EXPECT_TRUE(container.IsModified()) << "a new container counts as changed";
        container.Add(Item(5, 0));
        // The Add above set the flag, so it is cleared to leave the operation under test as the
        // only thing that can set it.
        container.SetModified(false);
        c.operation(container);
        EXPECT_EQ(container.IsModified(), c.modified);
        EXPECT_TRUE(container.IsValid());
    }
}

TEST(QContainer, AddingAHeldNumberReplacesTheElementAndKeepsTheCount) {
    int firstDeaths = 0;
    int secondDeaths = 0;
    // The two sources outlive the container and the checks, so a death seen in between belongs to
    // a stored copy.
    Item first(5, 1, &firstDeaths);
    Item second(5, 2, &secondDeaths);
    Slots64 container;
    container.Add(first);
    container.SetModified(false);
    container.Add(second);
    EXPECT_EQ(firstDeaths, 1) << "the stored copy of the first element";
    EXPECT_EQ(secondDeaths, 0);
    EXPECT_EQ(container.GetCount(), 1);
    EXPECT_EQ(container.Get(5)->value, 2);
    EXPECT_TRUE(container.IsModified());
    EXPECT_TRUE(container.IsValid());

    // Adding the held element itself copies it before the old one goes.
    container.Add(*container.Get(5));
    EXPECT_EQ(container.Get(5)->value, 2);
    // The new copy is built before the old one is destroyed, so exactly one stored item has died
    // and the value 2 was still readable when copied.
    EXPECT_EQ(secondDeaths, 1);
}

TEST(QContainer, RemovalDeletesTheElementOnce) {
    int deaths = 0;
    Item item(3, 0, &deaths);
    Slots64 container;
    container.Add(item);
    container.RemoveAt(3);
    EXPECT_EQ(deaths, 1);
    // The slot is already empty, so nothing is deleted and the count is not lowered a second time;
    // from 0 it would wrap, being unsigned.
    container.RemoveAt(3);
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(container.GetCount(), 0);
    container.Add(item);
    // The argument serves only for its number. The stored copy dies, bringing the count to 2,
    // while the item itself lives on.
    container.Remove(item);
    EXPECT_EQ(deaths, 2);
    EXPECT_FALSE(container.Contains(3));
    {
        Slots64 doomed;
        doomed.Add(item);
        // Slot 63 is the last one, so the destructor's walk has to reach the end of the array to
        // delete this copy.
        doomed.Add(Item(63, 0, &deaths));
        // The temporary for slot 63 has already added a death, so counting restarts just before
        // the container goes.
        deaths = 0;
    }
    EXPECT_EQ(deaths, 2) << "destroying the container deletes what it holds";
}

TEST(QContainer, RefusesNumbersOutsideItsSlots) {
    struct Case {
        const char* name;
        long number;
    };
    // A free-number source that has run out answers 238.
    const std::vector<Case> cases = {{"capacity", 64}, {"exhausted number", 238}, {"negative", -1}, {"large", 70000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int deaths = 0;
        Slots64 container;
        container.Add(Item(1, 0));
        container.SetModified(false);
        // The item keeps the number as an int and the range check works on a long, so -1 and 70000
        // arrive uncut and are refused.
        container.Add(Item(static_cast<int>(c.number), 9, &deaths));
        EXPECT_EQ(container.GetCount(), 1);
        EXPECT_FALSE(container.IsModified()) << "nothing was stored";
        // These calls take 16 bits, so -1 becomes 65535 and 70000 becomes 4464. Both are still
        // beyond slot 63.
        const auto index = static_cast<uint16_t>(c.number);
        EXPECT_FALSE(container.Contains(index));
        EXPECT_EQ(container.Get(index), nullptr);
        EXPECT_EQ(container.At(index), nullptr);
        EXPECT_EQ(container.GetCopy(index).number, -1);
        // At has just marked the container although it returned null, so the flag is cleared again
        // before Remove is tried.
        container.SetModified(false);
        container.Remove(Item(static_cast<int>(c.number), 0));
        // Remove marks the container even for a refused number, whereas Add returns before
        // touching the flag.
        EXPECT_TRUE(container.IsModified());
        EXPECT_EQ(container.GetCount(), 1);
        EXPECT_TRUE(container.IsValid());
    }
    // The capacity itself is the first number refused, as slots run from 0 to capacity - 1.
    EXPECT_FALSE(Slots64().Contains(64));
    EXPECT_FALSE(Slots32().Contains(32));
    EXPECT_TRUE(Slots32().GetCapacity() == 32 && Slots64().GetCapacity() == 64);
}

TEST(QContainer, CopyOfAnEmptySlotIsADefaultElement) {
    Slots64 container;
    container.Add(Item(4, 7));
    EXPECT_EQ(container.GetCopy(4).value, 7);
    EXPECT_EQ(container.GetCopy(5).number, -1);
    EXPECT_EQ(container.Get(5), nullptr);
    // At gives null here and leaves the slot empty; it does not create a placeholder.
    EXPECT_EQ(container.At(5), nullptr);
}

TEST(QContainer, CopiesHoldIndependentElements) {
    int deaths = 0;
    Slots64 original;
    original.Add(Item(2, 10, &deaths));
    original.Add(Item(40, 20, &deaths));
    original.SetModified(false);
    // The two temporaries passed to Add have each counted a death by now.
    deaths = 0;

    Slots64 copied(original);
    // Writes into the copy's own heap element, so the original keeps 10.
    copied.At(2)->value = 11;
    EXPECT_EQ(original.Get(2)->value, 10);
    EXPECT_EQ(copied.GetCount(), 2);

    Slots64 assigned;
    assigned.Add(Item(2, 99, &deaths));
    assigned.Add(Item(7, 99, &deaths));
    deaths = 0;
    assigned = original;
    // Slot 2 gets a new copy in place of its old element and slot 7 is emptied, because the
    // original holds nothing there.
    EXPECT_EQ(deaths, 2) << "both old elements deleted";
    EXPECT_FALSE(assigned.Contains(7));
    // The Adds had set the target's flag; it is false now because assignment takes over the
    // source's cleared one.
    EXPECT_FALSE(assigned.IsModified()) << "the flag is copied";
    assigned.At(40)->value = 21;
    EXPECT_EQ(original.Get(40)->value, 20);
    EXPECT_TRUE(assigned.IsValid());

    // Returns at the self check, so the value 21 written above and the count both stay.
    assigned = assigned;
    EXPECT_EQ(assigned.Get(40)->value, 21);
    EXPECT_EQ(assigned.GetCount(), 2);
}

TEST(QContainerIterator, VisitsOccupiedSlotsAtPositionsCountedFromOne) {
    using Iterator = QContainerIterator<Item, 64>;
    struct Case {
        const char* name;
        std::vector<int> numbers;
        // A position is the slot number plus 1, so slots 3 and 17 stand at 4 and 18.
        std::vector<uint16_t> positions;
    };
    const std::vector<Case> cases = {
        {"empty", {}, {}},
        {"slots 3 and 17", {17, 3}, {4, 18}},
        {"first and last slot", {63, 0}, {1, 64}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Slots64 container;
        // The cases list their numbers out of slot order, so a walk in order of addition would
        // fail.
        for (int number : c.numbers) container.Add(Item(number, 0));
        container.SetModified(false);
        std::vector<uint16_t> positions;
        std::vector<int> visited;
        // Begin steps from position 0 to the first occupied slot. In an empty container it runs on
        // to 65, where End stands, so the loop body never executes.
        for (Iterator it = Iterator::Begin(container); it != Iterator::End(container); it++) {
            EXPECT_TRUE(it.IsValid());
            positions.push_back(it.GetPosition());
            visited.push_back(it.Current()->number);
        }
        EXPECT_EQ(positions, c.positions);
        std::vector<int> sorted = c.numbers;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(visited, sorted);
        // Only Current calls At. The empty walk never reaches it and leaves the flag clear.
        EXPECT_EQ(container.IsModified(), !c.numbers.empty()) << "the walk reaches elements through At";
        EXPECT_EQ(Iterator::End(container).GetPosition(), 65);
        EXPECT_FALSE(Iterator::End(container).IsValid());
    }

    Slots64 container;
    container.Add(Item(17, 0));
    container.Add(Item(3, 0));
    Iterator it = Iterator::Begin(container);
    // The postfix step returns the iterator as it was, so this one stays on slot 3 while the other
    // moves to slot 17.
    Iterator before = it++;
    EXPECT_EQ(before.GetPosition(), 4);
    EXPECT_EQ(it.GetPosition(), 18);

    Slots64 other;
    // Both stand at position 65, so only the container address tells them apart.
    EXPECT_TRUE(Iterator::End(container) != Iterator::End(other)) << "ends of different containers";
}

TEST(QLabelledContainer, WalksInOrderOfAdditionBothWays) {
    Labelled64 container;
    // The sequence 5, 2, 9 is neither rising nor falling, so a walk in slot order could not pass
    // for one in order of addition.
    for (int number : {5, 2, 9}) container.Add(Item(number, 0));
    EXPECT_EQ(ForwardLabels(container), (std::vector<int>{5, 2, 9}));
    EXPECT_EQ(BackwardLabels(container), (std::vector<int>{9, 2, 5}));

    container.RemoveAt(2);
    EXPECT_EQ(ForwardLabels(container), (std::vector<int>{5, 9}));
    container.Remove(Item(9, 0));
    EXPECT_EQ(BackwardLabels(container), (std::vector<int>{5}));
    // One label is left, at index 0. The answer 64 equals the capacity, which no stored element
    // can have as its number.
    EXPECT_EQ(container.GetLabels().GetLabel(1), 64) << "past the last label";

    Labelled64 empty;
    EXPECT_TRUE(ForwardLabels(empty).empty());
    EXPECT_TRUE(BackwardLabels(empty).empty());

    // The base iterator never moves.
    QGenericLabelIterator<Item, 64> base(container, 1);
    EXPECT_EQ(base.Step().Current()->number, 5);
}

TEST(QLabelledContainer, ReAddingAHeldNumberKeepsItsLabelWhereItStands) {
    int deaths = 0;
    Labelled64 container;
    container.Add(Item(5, 1, &deaths));
    container.Add(Item(8, 1));
    // Drops the death counted by the temporary above, so the next Add is measured alone.
    deaths = 0;
    container.Add(Item(5, 2));
    // The replacing item carries no counter, so this single death is the old stored copy.
    EXPECT_EQ(deaths, 1);
    EXPECT_EQ(ForwardLabels(container), (std::vector<int>{5, 8}));
    EXPECT_EQ(container.GetLabels().GetCount(), 2);
    EXPECT_EQ(container.Get(5)->value, 2);

    // Re-adding every number again and again never grows the list.
    for (int round = 0; round < 3; ++round) {
        for (int number = 0; number < 64; ++number) container.Add(Item(number, round));
    }
    EXPECT_EQ(container.GetLabels().GetCount(), 64);
    EXPECT_EQ(container.GetCount(), 64);
    // Numbers 5 and 8 were held before the rounds and the other 62 were added behind them, so 5
    // still leads.
    EXPECT_EQ(ForwardLabels(container).front(), 5);
}

TEST(QLabelledContainer, RefusingANumberBeyondItsSlotsLeavesEverythingUnchanged) {
    Labelled64 container;
    container.Add(Item(3, 0));
    container.SetModified(false);
    container.Add(Item(64, 0));
    EXPECT_EQ(container.GetCount(), 1);
    // A label for the refused number would point at no element, so the label list has to refuse it
    // along with the slots.
    EXPECT_EQ(container.GetLabels().GetCount(), 1);
    EXPECT_FALSE(container.IsModified());
    EXPECT_EQ(ForwardLabels(container), (std::vector<int>{3}));
}

TEST(QLabelledContainer, CopiesTakeTheLabelOrder) {
    Labelled64 original;
    for (int number : {7, 1, 4}) original.Add(Item(number, number));
    Labelled64 copied(original);
    Labelled64 assigned;
    // Number 30 has to vanish from the label order as well as from its slot when the assignment
    // comes.
    assigned.Add(Item(30, 0));
    assigned = original;
    // Removing from the copy after both copies are made shows that each container has its own
    // label list.
    copied.RemoveAt(1);
    EXPECT_EQ(ForwardLabels(original), (std::vector<int>{7, 1, 4}));
    EXPECT_EQ(ForwardLabels(assigned), (std::vector<int>{7, 1, 4}));
    EXPECT_EQ(ForwardLabels(copied), (std::vector<int>{7, 4}));
}

TEST(QSortedContainer, KeepsElementsInOrderOfComparisonEqualOnesAsTheyCame) {
    Sorted container;
    EXPECT_EQ(OrderList(container), std::vector<int16_t>(32, kUnusedOrderEntry));
    // Numbers 0..3 carry values 30, 10, 20, 10.
    const int values[] = {30, 10, 20, 10};
    for (int number = 0; number < 4; ++number) container.Add(Item(number, values[number]));
    std::vector<int16_t> expected(32, kUnusedOrderEntry);
    // By value the order is number 1 (10), 3 (10), 2 (20), 0 (30). Numbers 1 and 3 tie, and 1 was
    // added first.
    expected[0] = 1;
    expected[1] = 3;
    expected[2] = 2;
    expected[3] = 0;
    EXPECT_EQ(OrderList(container), expected);
    EXPECT_EQ(container.PositionOf(2), 2);
    // Sorted position 3 is number 0 with value 30, while number 3 holds 10, so the two lookups
    // cannot be confused here.
    EXPECT_EQ(container.At(3)->value, 30) << "At takes a sorted position";
    EXPECT_EQ(container.Get(3)->value, 10) << "Get takes a number";

    container.Remove(Item(2, 20));
    expected = std::vector<int16_t>(32, kUnusedOrderEntry);
    // Taking out number 2 closes the gap: 0 moves up from position 2 + 1 to 2, and the entry it
    // leaves becomes unused.
    expected[0] = 1;
    expected[1] = 3;
    expected[2] = 0;
    EXPECT_EQ(OrderList(container), expected);
    EXPECT_EQ(container.GetOrderEntry(3), kUnusedOrderEntry);
    // A number that is not held gets the capacity, 32, which is past the last position.
    EXPECT_EQ(container.PositionOf(2), 32);
    EXPECT_EQ(container.GetCount(), 3);
    EXPECT_TRUE(container.IsValid());

    std::vector<int> walked;
    for (QSortedContainerIterator<Item> it(container); it.IsValid(); it++) walked.push_back(it.Current()->number);
    EXPECT_EQ(walked, (std::vector<int>{1, 3, 0}));
}

TEST(QSortedContainer, ReAddingMovesTheEntryToTheElementsNewPlace) {
    Sorted container;
    for (int number = 0; number < 3; ++number) container.Add(Item(number, 10 * (number + 1)));
    // Values were 10, 20 and 30 for numbers 0, 1 and 2. With 25, number 0 moves between the
    // others, giving 1, 0, 2.
    container.Add(Item(0, 25));
    EXPECT_EQ(container.GetOrderEntry(0), 1);
    EXPECT_EQ(container.GetOrderEntry(1), 0);
    EXPECT_EQ(container.GetOrderEntry(2), 2);
    container.Add(Item(0, 99));
    EXPECT_EQ(container.GetOrderEntry(2), 0) << "a larger value moves behind the others";
    // Re-adding must not leave the old entry behind, so three elements still use three entries.
    EXPECT_EQ(container.GetOrderEntry(3), kUnusedOrderEntry);
    EXPECT_EQ(container.GetCount(), 3);

    for (int round = 0; round < 3; ++round) {
        // Within a round higher numbers get lower values; the last round runs from 98 for number 0
        // down to 67 for number 31. The final order is therefore the numbers reversed.
        for (int number = 0; number < 32; ++number) container.Add(Item(number, 100 - number - round));
    }
    EXPECT_EQ(container.GetCount(), 32);
    EXPECT_EQ(container.GetOrderEntry(0), 31);
    EXPECT_EQ(container.GetOrderEntry(31), 0);
}

TEST(QSortedContainer, RefusesNumbersBeyondItsSlotsAndIgnoresNumbersNotHeld) {
    Sorted container;
    container.Add(Item(4, 1));
    container.SetModified(false);
    const std::vector<int16_t> before = OrderList(container);
    container.Add(Item(32, 0));
    // Slot 5 is in range but empty, while 32 is past the end; both removals must leave the order
    // list alone.
    container.RemoveAt(5);
    container.RemoveAt(32);
    EXPECT_EQ(OrderList(container), before);
    EXPECT_EQ(container.GetCount(), 1);
    // Unlike the plain container, the sorted one is not marked by removing a number it does not
    // hold.
    EXPECT_FALSE(container.IsModified());
    // At takes a sorted position, and the single element stands at position 0, so 1 is already
    // past it.
    EXPECT_EQ(container.At(1), nullptr);
    EXPECT_EQ(container.At(32), nullptr);
    EXPECT_EQ(container.GetCopy(4).value, 1);
}

TEST(QSortedContainer, CopiesTakeTheOrder) {
    Sorted original;
    original.Add(Item(0, 2));
    original.Add(Item(1, 1));
    Sorted copied(original);
    Sorted assigned;
    assigned.Add(Item(9, 0));
    assigned = original;
    // Position 0 is number 1, whose value was 1. Writing 5 in place does not sort again, so the
    // order list still matches the original although 5 exceeds number 0's value of 2.
    copied.At(0)->value = 5;
    EXPECT_EQ(original.At(0)->value, 1);
    EXPECT_EQ(OrderList(copied), OrderList(original));
    EXPECT_EQ(OrderList(assigned), OrderList(original));
    EXPECT_FALSE(assigned.Contains(9));
}

}  // namespace
