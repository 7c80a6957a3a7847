// Physical drives by capacity, split into groups of similar capacity: each
// group is a candidate array of the express configuration. The same group
// records describe existing arrays while an expansion is planned.
#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <utility>

class QScsiController;

struct DriveRecord {
    uint16_t deviceIndex = 0;
    uint32_t capacity = 0;  // blocks
};

// The capacity a drive may be close to: ×1.1, truncated, at most 2^32 - 1.
uint32_t CapacityLimit(uint32_t capacity);
inline uint32_t CapacityLimit(const DriveRecord& record) { return CapacityLimit(record.capacity); }

// At most 64 records, ascending by capacity; equal capacities keep their
// insertion order.
class DriveList {
public:
    static constexpr uint16_t kCapacity = 64;

    // False, and nothing kept, when the list is full.
    bool Insert(const DriveRecord& record);
    uint16_t GetCount() const { return count_; }
    bool IsEmpty() const { return count_ == 0; }
    const DriveRecord& operator[](uint16_t position) const { return records_[position]; }
    // The smallest and largest record; an empty list answers a zero record.
    const DriveRecord& Smallest() const { return records_[0]; }
    const DriveRecord& Largest() const { return count_ ? records_[count_ - 1] : records_[0]; }
    // The first or last n records (all when n is not below the count).
    DriveList Head(uint16_t n) const;
    DriveList Tail(uint16_t n) const;
    // The records from..to-1.
    DriveList Slice(uint16_t from, uint16_t to) const;
    bool Holds(uint16_t deviceIndex) const;

private:
    std::array<DriveRecord, kCapacity> records_{};
    uint16_t count_ = 0;
};

inline constexpr uint16_t kNewArrayNumber = 238;

// One prospective array: free drives (array number 238), or an existing
// array with its highest RAID code (99 without logical drives) and the
// migrations its logical drives are to take when it grows.
struct DriveGroup {
    DriveList drives;
    int32_t raidCode = 0;
    bool mirror = false;
    uint16_t arrayNumber = kNewArrayNumber;
    std::set<std::pair<int, int>> migrations;

    DriveGroup() = default;
    explicit DriveGroup(const DriveList& list) : drives(list) {}
    uint16_t GetCount() const { return drives.GetCount(); }
    uint32_t GetSmallestCapacity() const { return drives.Smallest().capacity; }
    uint32_t GetLargestCapacity() const { return drives.Largest().capacity; }
    uint16_t GetLargestDeviceIndex() const { return drives.Largest().deviceIndex; }
    void AddMigration(int from, int to) { migrations.insert({from, to}); }
};

// At most 32 groups, ascending by drive count, then by the smallest drive;
// equal groups keep their insertion order. Consumers walk it from the last.
class DriveGroupList {
public:
    static constexpr uint16_t kCapacity = 32;

    // False, and nothing kept, when the list is full.
    bool Insert(const DriveGroup& group);
    uint16_t GetCount() const { return count_; }
    const DriveGroup& operator[](uint16_t position) const { return groups_[position]; }
    DriveGroup& operator[](uint16_t position) { return groups_[position]; }

private:
    std::array<DriveGroup, kCapacity> groups_{};
    uint16_t count_ = 0;
};

class DriveGrouping {
public:
    // Collects the healthy drives of the controller, all or only those in no
    // array and not spares, in slot order.
    void CollectHealthy(QScsiController& controller);
    void CollectUnassignedHealthy(QScsiController& controller);
    // Splits the drives into groups of at most the maximum each.
    void Split();

    DriveList drives;
    DriveGroupList groups;
    uint16_t largestGroup = 0;
    uint16_t maxPerGroup = 64;

private:
    void Collect(QScsiController& controller, bool unassignedOnly);
    void Subdivide(uint16_t from, uint16_t to);
};
