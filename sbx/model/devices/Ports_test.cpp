// Ports over a container of drives, the spare container of an array, and
// tape devices as values.
#include "model/devices/Ports.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "model/devices/QSparePhysicalDriveContainer.h"
#include "model/devices/TestPathContext.h"

namespace {

const DevicePathContext kNoCache;

QPhysicalDrive Drive(uint8_t bus, uint8_t target, int key = 1) {
    return QPhysicalDrive(kNoCache, bus, target, key, 0, false);
}

// A fixed range that records the contexts it receives.
class FixedRange : public QPortRange {
public:
    FixedRange(uint8_t first, uint8_t end) : first_(first), end_(end) {}
    // The count is not copied, so a clone starts again at 0 received contexts.
    FixedRange(const FixedRange& other) : QPortRange(other), first_(other.first_), end_(other.end_) {}
    std::unique_ptr<IPortRange> Clone() const override { return std::make_unique<FixedRange>(*this); }
    uint8_t First() const override { return first_; }
    uint8_t End() const override { return end_; }
    void ReceiveContext(const ContextCapsule&) override { ++received; }
    int received = 0;

private:
    uint8_t first_, end_;
};

// Lists the numbers of the range's ports that hold at least one drive, in ascending order.
std::vector<uint32_t> PortsWithDrives(const PortAspect& aspect) {
    std::vector<uint32_t> ports;
    for (PortIterator it = aspect.Begin(), end = aspect.End(); it != end; ++it)
        if ((*it).HasDrives()) ports.push_back((*it).GetNumber());
    return ports;
}

TEST(Ports, DrivesOfAPortAndPortsOfARange) {
    PhysicalDrives drives;
    for (const auto& [bus, target] : std::vector<std::pair<int, int>>{{0, 1}, {0, 5}, {2, 0}, {3, 15}})
        drives.Add(Drive(uint8_t(bus), uint8_t(target)));
    drives.SetModified(false);

    std::vector<uint16_t> onZero;
    const QPort zero(0, drives);
    for (PortDriveIterator it = zero.Begin(), end = zero.End(); it != end; ++it)
        onZero.push_back((*it)->GetDeviceIndex());
    EXPECT_EQ(onZero, (std::vector<uint16_t>{1, 5}));
    // Dereferencing the iterator above marked the container modified. The flag is cleared again so
    // that the check below sees only what HasDrives and Begin do.
    drives.SetModified(false);

    const QPort one(1, drives);
    EXPECT_FALSE(one.HasDrives()) << "a port without drives";
    // Begin rejects all four drives and stops at its end, and End stands at the end of another,
    // empty container. They are equal because both are at their end.
    EXPECT_TRUE(one.Begin() == one.End());
    EXPECT_FALSE(drives.IsModified()) << "asking for drives changes nothing";

    EXPECT_TRUE(PortDriveIterator(drives, NullPortPredicate()).IsAtEnd()) << "a full container, nothing accepted";

    struct Case {
        uint8_t first, end;
        std::vector<uint32_t> ports;
    };
    // The drives sit on ports 0, 2 and 3, so 0..4 leaves out port 1. In 3..1 the first port lies
    // past the end: Begin moves it to 1, which equals End, and no port is visited. Without that
    // step the 8-bit counter would climb from 3 to 255 and wrap to 0 before it met 1.
    const Case cases[] = {{0, 4, {0, 2, 3}}, {0, 2, {0}}, {2, 4, {2, 3}}, {2, 2, {}}, {3, 1, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.first) << ".." << int(c.end));
        const PortAspect aspect(kNoCache, drives, std::make_unique<FixedRange>(c.first, c.end));
        EXPECT_TRUE(aspect.IsValid());
        EXPECT_EQ(PortsWithDrives(aspect), c.ports);
        EXPECT_EQ(aspect.FirstPortWithDrives() == aspect.End(), c.ports.empty());
        // Drive(2, 7) is not in the container. Only its bus number is compared with the range, so
        // 2..4 accepts it and 0..2 does not.
        EXPECT_EQ(aspect.IsOnPortOfRange(Drive(2, 7)), c.first <= 2 && 2 < c.end);
    }
    // Each bus takes 16 indexes: 3 * 16 + 15 = 63, the highest for buses 0 to 3 and targets 0 to
    // 15.
    EXPECT_EQ(DeviceIndex(3, 15), 63);
}

TEST(Ports, AspectHandsItsContextToEveryRangeAndCopiesClone) {
    PhysicalDrives drives;
    auto first = std::make_unique<FixedRange>(0, 2);
    // The raw pointer lets the test read the count after ownership has moved. It is good only
    // while the aspect holds this range; SetRange below destroys the range, so firstRange is not
    // read after that.
    FixedRange* firstRange = first.get();
    PortAspect aspect(kNoCache, drives, std::move(first));
    EXPECT_EQ(firstRange->received, 1);
    auto second = std::make_unique<FixedRange>(2, 4);
    FixedRange* secondRange = second.get();
    aspect.SetRange(std::move(second));
    EXPECT_EQ(secondRange->received, 1);
    EXPECT_EQ(aspect.GetEndPort(), 4);

    PortAspect copy(aspect);
    // Replacing the range of the copy must leave the original's alone, which holds because copying
    // clones the range. Both aspects still point to the same drives.
    copy.SetRange(std::make_unique<FixedRange>(0, 1));
    EXPECT_EQ(aspect.GetEndPort(), 4) << "the copy holds its own range";
    EXPECT_EQ(copy.GetEndPort(), 1);
}

// Reaches the port's own container, which must stay empty.
class GrownPort : public QPort {
public:
    using QPort::QPort;
    void Grow() { none_.Add(Drive(0, 0)); }
};

TEST(Ports, APortIsValidOnlyWhileItsOwnContainerIsEmpty) {
    PhysicalDrives drives;
    GrownPort port(1, drives);
    EXPECT_TRUE(port.IsValid());
    // Copied before Grow, so this port has an empty container of its own from the start. The last
    // check copies after Grow and shows that the added drive is not carried over.
    const QPort copy(port);
    port.Grow();
    EXPECT_FALSE(port.IsValid());
    EXPECT_TRUE(copy.IsValid());
    EXPECT_TRUE(QPort(port).IsValid()) << "a copy starts with an empty container";
}

TEST(QSparePhysicalDriveContainer, DataDrivesAndSpares) {
    QSparePhysicalDriveContainer set;
    EXPECT_TRUE(set.IsModified());
    EXPECT_FALSE(set.HasSpares());

    set.Add(Drive(0, 1, 1));
    set.Add(Drive(0, 1, 2));  // the same device index
    EXPECT_EQ(set.GetCount(), 1);
    EXPECT_EQ(set.GetCopy(1).GetControllerKey(), 2);
    // Index 64 is one past the highest index, 63, and the answer is simply false.
    EXPECT_FALSE(set.Contains(64));

    set.AddSpare(Drive(1, 0));
    set.AddSpare(Drive(0, 3));
    // Has the same index as the spare before it, so it replaces that one: the count stays at 2 and
    // the key read back is 5.
    set.AddSpare(Drive(0, 3, 5));
    EXPECT_EQ(set.GetSpareCount(), 2);
    EXPECT_EQ(set.GetSpareCopy(3).GetControllerKey(), 5);
    std::vector<uint16_t> spares;
    for (auto it = set.SparesBegin(), end = set.SparesEnd(); it != end; it++)
        spares.push_back(it.Current()->GetDeviceIndex());
    // Spares come in index order, not in the order they were added: Drive(1, 0) went in first but
    // has index 16, after index 3 of Drive(0, 3).
    EXPECT_EQ(spares, (std::vector<uint16_t>{3, 16}));
    EXPECT_FALSE(set.Contains(3)) << "spares are not data drives";

    set.SetModified(false);
    // Bus 2, target 2 was never added as a spare. Removing it must change neither the count nor
    // the modified flag cleared above.
    set.RemoveSpare(Drive(2, 2));
    EXPECT_EQ(set.GetSpareCount(), 2) << "an absent spare";
    EXPECT_FALSE(set.IsModified());

    // Taken while both spares are present, so the removal that follows must show in set and not in
    // copy.
    QSparePhysicalDriveContainer copy(set);
    set.RemoveSpare(Drive(1, 0));
    EXPECT_EQ(set.GetSpareCount(), 1);
    EXPECT_EQ(copy.GetSpareCount(), 2) << "a deep copy";
    EXPECT_EQ(copy.GetCount(), 1);

    copy = QSparePhysicalDriveContainer();
    EXPECT_EQ(copy.GetCount(), 0);
    EXPECT_FALSE(copy.HasSpares()) << "assigning an empty container clears the spares too";

    set.ClearSpares();
    EXPECT_FALSE(set.HasSpares());
    EXPECT_EQ(set.GetCount(), 1);
}

}  // namespace
