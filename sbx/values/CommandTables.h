// The table records of the access-control, connection-name, host-mode,
// initiator-list and feature-report commands: fixed-size values whose bytes
// are exactly the command buffers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "nexa/NexaCallTable.h"

// The rows that the command library reads and writes are its own records.
// The model's name of the version-1 entry; its last byte is the removal mark
// between the model and the command layer.
using ACLEntry = ACL_ENTRY;

#pragma pack(push, 1)

// The name an administrator gave to one host connection.
struct ConnectionNameWWNEntry {
    uint8_t name[16];        // all zero: empty row
    uint8_t identifier[16];  // 16-byte name, or an 8-byte name written twice

    bool IsEmpty() const;
    bool operator==(const ConnectionNameWWNEntry& other) const;
    bool operator!=(const ConnectionNameWWNEntry& other) const { return !(*this == other); }
};

// A count and packed rows. Rows at and beyond the count carry no meaning and
// take no part in comparison; counts read from a controller are bounded by
// the capacity before rows are walked.
template <class Count, class Row, std::size_t Capacity, std::size_t Size = sizeof(Count) + Capacity * sizeof(Row)>
struct CountedRowTable {
    static_assert(Size >= sizeof(Count) + Capacity * sizeof(Row));
    using RowType = Row;
    static constexpr std::size_t kCapacity = Capacity;
    static constexpr std::size_t kSize = Size;

    Count count;
    union {
        Row rows[Capacity];
        uint8_t bytes[Size - sizeof(Count)];  // rows and the unused tail
    };

    CountedRowTable() { std::memset(static_cast<void*>(this), 0, Size); }

    // The count as far as the rows reach.
    std::size_t RowCount() const { return count < Capacity ? std::size_t(count) : Capacity; }

    bool operator==(const CountedRowTable& other) const {
        return count == other.count && std::memcmp(rows, other.rows, RowCount() * sizeof(Row)) == 0;
    }
    bool operator!=(const CountedRowTable& other) const { return !(*this == other); }
};

using ACLEntriesData = CountedRowTable<uint8_t, ACLEntry, kAclV1MaxEntries, 1089>;
using Ssp2ACLEntriesData = CountedRowTable<uint8_t, SSP2_ACLENTRY, kAclV2MaxEntries, 4460>;
using ReportHostModesData = CountedRowTable<uint32_t, HOST_MODE_ENTRY, kHostModeMaxEntries, 2197>;
using HostAttributesData = CountedRowTable<uint32_t, HOST_MODE_ATTRIBUTE, kHostAttributeMaxEntries, 4322>;

// The connection-name map keeps 30 unused bytes after its 63 rows.
struct ConnectionNameWWNEntriesMap : CountedRowTable<uint16_t, ConnectionNameWWNEntry, 63, 2048> {
    // Sets all 2048 bytes of the map to zero.
    static ConnectionNameWWNEntriesMap& Clear(ConnectionNameWWNEntriesMap& map);
};

// One row of the controller's feature report: the feature id is the 16-bit
// value at row bytes 8 and 9, bit 7 of row byte 10 marks it enabled.
struct ReportFeatureRow {
    uint8_t bytes[kFeatureRowSize];
};
using ReportFeaturesData = CountedRowTable<uint32_t, ReportFeatureRow, 199, 8760>;

// The hosts logged in to the controller: a count, a second header word and
// the 16-byte identifier of each host.
struct LoggedInDevices {
    uint32_t count;
    uint32_t header;
    uint8_t identifiers[kWorldWideNameListMaxEntries][16];

    LoggedInDevices() { std::memset(static_cast<void*>(this), 0, sizeof *this); }
    bool operator==(const LoggedInDevices& other) const { return std::memcmp(this, &other, sizeof *this) == 0; }
    bool operator!=(const LoggedInDevices& other) const { return !(*this == other); }
};

#pragma pack(pop)

static_assert(sizeof(ConnectionNameWWNEntry) == 32);
static_assert(sizeof(ACLEntriesData) == 1089);
static_assert(sizeof(ConnectionNameWWNEntriesMap) == 2048);
static_assert(offsetof(ConnectionNameWWNEntriesMap, rows) == 2);
static_assert(sizeof(Ssp2ACLEntriesData) == 4460);
static_assert(sizeof(ReportHostModesData) == 2197);
static_assert(offsetof(ReportHostModesData, rows) == 4);
static_assert(sizeof(HostAttributesData) == 4322);
static_assert(sizeof(ReportFeaturesData) == 8760);
static_assert(offsetof(ReportFeaturesData, rows) == 4);
static_assert(sizeof(LoggedInDevices) == kWorldWideNameListSize);
static_assert(offsetof(LoggedInDevices, identifiers) == 8);
