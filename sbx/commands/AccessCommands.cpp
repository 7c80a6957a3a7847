// Access-control, host-mode and connection-name commands.
#include "commands/AccessCommands.h"

#include <algorithm>
#include <cstring>

#include "commands/QBusInterface.h"
#include "model/CommandTables.h"

namespace {

// Results of the bus calls that get their own handling below; other failures are passed on as the
// command's status.
constexpr int kKeyRefused = 3;
constexpr int kInvalidCommand = 4;
constexpr int kNoLogicalDrive = 5;
constexpr int kEmptyAnswer = 7;
constexpr int kCountOffset = 0;
// The rows start right behind the count, so these offsets equal its width in bytes.
constexpr int kByteCountRows = 1;   // rows behind a one-byte count
constexpr int kWordCountRows = 4;   // rows behind a 32-bit count

// Calls `call` with the key; when the controller refuses it, once more with
// the zero key. Answers the last result.
template <class Call>
int WithZeroKeyRetry(const ManagementKey& key, Call call) {
    const int result = call(key.data());
    // Other failures are not retried. The command's current key is left alone, so a caller that
    // wants a different one must set it.
    return result == kKeyRefused ? call(kZeroManagementKey.data()) : result;
}

void Zero(QBasicBuffer& buffer) { std::memset(buffer.GetData(), 0, buffer.GetLength()); }

uint32_t ReadWord(const unsigned char* data) {
    uint32_t value = 0;
    // Copying the bytes avoids a misaligned read through a cast pointer; the value is taken in
    // host byte order.
    std::memcpy(&value, data, sizeof value);
    return value;
}

}  // namespace

void QCmdConnectionNameWWNMapping::Read(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    int result = bus.ReadServerNameMapping(handle, scratch.GetData(), kLength);
    // Both results are reported as a successful read of a table with count 0. The buffer is
    // cleared first, so nothing the call left in it can pass for rows.
    if (result == kInvalidCommand || result == kEmptyAnswer) {
        Zero(scratch);
        result = kStatusSuccess;
    }
    FinishRead(bus, scratch, result);
}

void QCmdConnectionNameWWNMapping::Write(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    if (!PrepareWrite(bus, handle, false, scratch)) return;
    // The rows are packed into a second record so that the bus gets no gaps: with rows 0 and 2
    // filled and row 1 empty, they go out as rows 0 and 1 with count 2.
    ConnectionNameWWNEntriesMap copy;
    std::memcpy(static_cast<void*>(&copy), scratch.GetData(), kLength);
    ConnectionNameWWNEntriesMap record;
    ConnectionNameWWNEntriesMap::Clear(record);
    // A count beyond the 63 rows that fit is taken as 63.
    for (std::size_t j = 0; j < copy.RowCount(); ++j) {
        if (copy.rows[j].IsEmpty()) continue;
        // The count is also the next free index, so it has to start at 0 and grow only when a row
        // is stored.
        record.rows[record.count++] = copy.rows[j];
    }
    SetStatus(bus, bus.WriteServerNameMapping(handle, &record, kLength));
}

QCmdSsp2Disable::QCmdSsp2Disable() {
    std::memset(MutableData(), 0, kLength);  // never sent; makes a status 0 count as success
}

void QCmdSsp2Disable::Write(QBusInterface& bus, unsigned short handle) {
    // No table is prepared here, since the call takes just the handle and a key.
    SetStatus(bus, WithZeroKeyRetry(GetCurrentKey(), [&](const uint8_t* key) { return bus.SSP2Disable(handle, key); }));
}

int QCmdSsp2ACL::ReadACL(QBasicBuffer& buffer, QBusInterface& bus, unsigned short handle) {
    unsigned char* data = buffer.GetData();
    auto report = [&](const uint8_t* key) {
        // The count is passed in as the room for rows and comes back through the same byte, so it
        // is set again before each attempt.
        data[kCountOffset] = kRowCapacity;
        // The generation is kept in the object because Write has to hand it back to SSP2ManageACL.
        return bus.SSP2ReportACL(handle, key, data + kCountOffset,
                                 reinterpret_cast<SSP2_ACLENTRY*>(data + kByteCountRows), &generation_);
    };
    int result = report(GetCurrentKey().data());
    if (result == kKeyRefused) {
        // The zero key becomes the current key, not just the key of this retry, so Write goes on
        // with the one that was accepted.
        SetCurrentKey(kZeroManagementKey);
        result = report(GetCurrentKey().data());
    }
    // After any failure, an empty answer included, the next call starts from the zero key.
    if (result != kStatusSuccess) SetCurrentKey(kZeroManagementKey);
    return result;
}

void QCmdSsp2ACL::Read(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    int result = ReadACL(scratch, bus, handle);
    // An empty answer becomes a cleared table with count 0 and status success. Other failures
    // reach FinishRead unchanged.
    if (result == kEmptyAnswer) {
        Zero(scratch);
        result = kStatusSuccess;
    }
    FinishRead(bus, scratch, result);
}

void QCmdSsp2ACL::Write(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer copy(kLength);
    if (!PrepareWrite(bus, handle, false, copy)) return;
    // The rows read here are not used. The read refreshes generation_ and settles which key is
    // accepted, and both go into the call below; the rows to send stay apart in copy.
    QBasicBuffer report(kLength);
    SetStatus(bus, ReadACL(report, bus, handle));
    if (GetStatus() != kStatusSuccess) return;
    // A larger count is cut to the capacity, so the bus is not told of more rows than the table is
    // laid out for.
    const uint8_t count = std::min(copy.GetData()[kCountOffset], kRowCapacity);
    const int result =
        bus.SSP2ManageACL(handle, GetCurrentKey().data(), SystemManagementKey().data(), count,
                          reinterpret_cast<const SSP2_ACLENTRY*>(copy.GetData() + kByteCountRows), generation_);
    // The system key was passed along as the second key; once the call succeeds it is the one
    // later calls start with. On failure the current key stays as ReadACL left it.
    if (result == kStatusSuccess) SetCurrentKey(SystemManagementKey());
    SetStatus(bus, result);
}

int QCmdReportHostModes::ReadHostModes(QBasicBuffer& buffer, QBusInterface& bus, unsigned short handle) {
    unsigned char* data = buffer.GetData();
    auto report = [&](const uint8_t* key) {
        // The count is 32 bits wide here and is both input and output, so the capacity is written
        // again before the retry.
        std::memcpy(data + kCountOffset, &kRowCapacity, sizeof kRowCapacity);
        return bus.ReportHostModes(handle, key, reinterpret_cast<uint32_t*>(data + kCountOffset),
                                   reinterpret_cast<HOST_MODE_ENTRY*>(data + kWordCountRows), &generation_);
    };
    int result = report(GetCurrentKey().data());
    if (result == kKeyRefused) {
        // Only a refusal changes the current key; after any other result the key in use is kept.
        SetCurrentKey(kZeroManagementKey);
        result = report(GetCurrentKey().data());
    }
    return result;
}

void QCmdReportHostModes::Read(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    int result = ReadHostModes(scratch, bus, handle);
    // As with the access list, an empty answer is a valid table without rows.
    if (result == kEmptyAnswer) {
        Zero(scratch);
        result = kStatusSuccess;
    }
    FinishRead(bus, scratch, result);
}

int QCmdHostAttributes::ReadHostAttributes(QBasicBuffer& buffer, QBusInterface& bus, unsigned short handle) {
    unsigned char* data = buffer.GetData();
    // Same exchange as for the host modes: capacity in, row count out, rows from byte 4. The
    // generation stored here is the one Write passes on.
    auto report = [&](const uint8_t* key) {
        std::memcpy(data + kCountOffset, &kRowCapacity, sizeof kRowCapacity);
        return bus.ReportHostAttributes(handle, key, reinterpret_cast<uint32_t*>(data + kCountOffset),
                                        reinterpret_cast<HOST_MODE_ATTRIBUTE*>(data + kWordCountRows), &generation_);
    };
    int result = report(GetCurrentKey().data());
    if (result == kKeyRefused) {
        SetCurrentKey(kZeroManagementKey);
        result = report(GetCurrentKey().data());
    }
    return result;
}

void QCmdHostAttributes::Read(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    int result = ReadHostAttributes(scratch, bus, handle);
    if (result == kEmptyAnswer) {
        Zero(scratch);
        result = kStatusSuccess;
    }
    FinishRead(bus, scratch, result);
}

void QCmdHostAttributes::Write(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer copy(kLength);
    if (!PrepareWrite(bus, handle, false, copy)) return;
    QBasicBuffer report(kLength);
    // This has to come before the call below, which needs the generation and the key it settles.
    // If it fails, its result stays as the status and nothing is written.
    SetStatus(bus, ReadHostAttributes(report, bus, handle));
    if (GetStatus() != kStatusSuccess) return;
    // The count is read from the prepared copy, not from the fresh report, and limited to the
    // capacity.
    const uint32_t count = std::min(ReadWord(copy.GetData() + kCountOffset), kRowCapacity);
    const int result = bus.MaintainHostAttributes(
        handle, GetCurrentKey().data(), SystemManagementKey().data(), count,
        reinterpret_cast<const HOST_MODE_ATTRIBUTE*>(copy.GetData() + kWordCountRows), generation_);
    // Changed only on success, so a failed write leaves the key that the read just used.
    if (result == kStatusSuccess) SetCurrentKey(SystemManagementKey());
    SetStatus(bus, result);
}

void QCmdACL::Read(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    unsigned char* data = scratch.GetData();
    auto report = [&](const uint8_t* key) {
        data[kCountOffset] = kRowCapacity;
        // The enable flag comes back through its own pointer but lands in the same buffer, so one
        // read fills both the list and the flag.
        return bus.ReportACL(handle, GetLogicalDrive(), key, data + kCountOffset,
                             reinterpret_cast<ACL_ENTRY*>(data + kByteCountRows), data + kFlagOffset);
    };
    int result = report(GetCurrentKey().data());
    if (result == kKeyRefused) {
        SetCurrentKey(kZeroManagementKey);
        result = report(GetCurrentKey().data());
    }
    // Here the result for a missing logical drive is the one turned into a cleared list with the
    // flag at 0.
    if (result == kNoLogicalDrive) {
        Zero(scratch);
        result = kStatusSuccess;
    }
    FinishRead(bus, scratch, result);
}

void QCmdACL::Write(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer copy(kLength);
    if (!PrepareWrite(bus, handle, false, copy)) return;
    const unsigned char* data = copy.GetData();
    const uint8_t count = std::min(data[kCountOffset], kRowCapacity);
    // This call takes no generation, so no read comes first; a refused key is dealt with by the
    // retry instead.
    const int result = WithZeroKeyRetry(GetCurrentKey(), [&](const uint8_t* key) {
        return bus.ManageACL(handle, GetLogicalDrive(), key, SystemManagementKey().data(), count,
                             reinterpret_cast<const ACL_ENTRY*>(data + kByteCountRows), data[kFlagOffset]);
    });
    // Whichever of the two keys was accepted, the system key is current from here on.
    if (result == kStatusSuccess) SetCurrentKey(SystemManagementKey());
    SetStatus(bus, result);
}
