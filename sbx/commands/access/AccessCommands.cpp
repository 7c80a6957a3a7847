// Access-control, host-mode and connection-name commands.
#include "commands/access/AccessCommands.h"

#include <algorithm>
#include <cstring>

#include "commands/binding/QBusInterface.h"
#include "values/CommandTables.h"

namespace {

// Reads and changes access lists, host modes, host attributes and connection names through
// QBusInterface calls. A read reports into a scratch buffer and hands it to FinishRead, so the
// command's own data is not the target of the call. A write takes its copy from PrepareWrite and
// ends in SetStatus. The SSP2 list and the host attributes are reported again before they are
// changed, because that report refreshes the key and the generation which the manage call must
// quote. A successful manage call moves the holder on to the system key.
constexpr int kKeyRefused = 3;
constexpr int kInvalidCommand = 4;
constexpr int kNoLogicalDrive = 5;
constexpr int kEmptyAnswer = 7;
constexpr int kCountOffset = 0;
constexpr int kByteCountRows = 1;  // rows behind a one-byte count
constexpr int kWordCountRows = 4;  // rows behind a 32-bit count

// Calls `call` with the key; when the controller refuses it, once more with
// the zero key. Answers the last result.
template <class Call>
int WithZeroKeyRetry(const ManagementKey& key, Call call) {
    // Works on a key passed in and leaves the holder alone, so a success with the zero key is not
    // remembered here.
    const int result = call(key.data());
    return result == kKeyRefused ? call(kZeroManagementKey.data()) : result;
}

// A report made with the holder's current key; when the controller refuses it,
// the holder takes the zero key and the report is made once more with it. A
// holder that already had the zero key takes the system key instead: another
// command's manage call may have installed it on the controller since.
template <class Report>
int ReportWithKeyFallback(QManagementKeyHolder& holder, Report report) {
    const int result = report(holder.GetCurrentKey().data());
    if (result != kKeyRefused) return result;
    // A new holder starts with the system key, so its first refusal leads to the zero key; if that
    // is refused in a later call, the system key gets its turn again. The key is fetched afresh
    // below because this line replaces it.
    holder.SetCurrentKey(holder.GetCurrentKey() == kZeroManagementKey ? SystemManagementKey() : kZeroManagementKey);
    return report(holder.GetCurrentKey().data());
}

// A manage call that succeeded installed the system key on the controller.
int FollowManageResult(QManagementKeyHolder& holder, int result) {
    // With other results the controller's key is taken as unchanged, and so is the holder's.
    if (result == kStatusSuccess) holder.SetCurrentKey(SystemManagementKey());
    return result;
}

uint32_t ReadWord(const unsigned char* data) {
    uint32_t value = 0;
    // Copying bytes avoids reading a 32-bit value through a pointer that may not be aligned; the
    // value is in the host's byte order.
    std::memcpy(&value, data, sizeof value);
    return value;
}

// The report of host modes or host attributes: a 32-bit count at the start
// that goes in holding the capacity, then the rows.
template <class Row>
using WordCountReport = IFACERESULT (QBusInterface::*)(NEXA_HANDLE, const uint8_t*, uint32_t*, Row*, uint32_t*);

template <class Row>
int ReportWordCountRows(QManagementKeyHolder& holder, QBusInterface& bus, unsigned short handle,
                        WordCountReport<Row> call, QBasicBuffer& buffer, uint32_t capacity, uint32_t* generation) {
    unsigned char* data = buffer.GetData();
    return ReportWithKeyFallback(holder, [&](const uint8_t* key) {
        // Stored inside the lambda because the count goes in and out through the same word: a
        // refused first attempt may have overwritten the capacity that the second one needs.
        std::memcpy(data + kCountOffset, &capacity, sizeof capacity);
        return (bus.*call)(handle, key, reinterpret_cast<uint32_t*>(data + kCountOffset),
                           reinterpret_cast<Row*>(data + kWordCountRows), generation);
    });
}

}  // namespace

void QCmdConnectionNameWWNMapping::Read(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    const int result = bus.ReadServerNameMapping(handle, scratch.GetData(), kLength);
    // Results 4 and 7 are both listed as empty answers here, while the SSP2 list and the host
    // reports list 7 alone.
    FinishRead(bus, scratch, EmptyAnswerAsZero(scratch, result, {kInvalidCommand, kEmptyAnswer}));
}

void QCmdConnectionNameWWNMapping::Write(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    if (!PrepareWrite(bus, handle, false, scratch)) return;
    ConnectionNameWWNEntriesMap copy;
    std::memcpy(static_cast<void*>(&copy), scratch.GetData(), kLength);
    ConnectionNameWWNEntriesMap record;
    ConnectionNameWWNEntriesMap::Clear(record);
    // A count beyond the 63 rows that fit is taken as 63.
    for (std::size_t j = 0; j < copy.RowCount(); ++j) {
        if (copy.rows[j].IsEmpty()) continue;
        // The count doubles as the next free index, so Clear must leave it at 0. With rows 0 and 2
        // in use and row 1 empty, row 2 moves to index 1 and the count ends at 2.
        record.rows[record.count++] = copy.rows[j];
    }
    SetStatus(bus, bus.WriteServerNameMapping(handle, &record, kLength));
}

QCmdSsp2Disable::QCmdSsp2Disable() {
    std::memset(MutableData(), 0, kLength);  // never sent; makes a status 0 count as success
}

// The holder's key stays as it was whichever key was accepted, as this call installs no new one.
void QCmdSsp2Disable::Write(QBusInterface& bus, unsigned short handle) {
    SetStatus(bus, WithZeroKeyRetry(GetCurrentKey(), [&](const uint8_t* key) { return bus.SSP2Disable(handle, key); }));
}

int QCmdSsp2ACL::ReadACL(QBasicBuffer& buffer, QBusInterface& bus, unsigned short handle) {
    unsigned char* data = buffer.GetData();
    auto report = [&](const uint8_t* key) {
        // Set again for each attempt, since the report writes its own count into this byte. The 91
        // rows and the count byte fill the 4460 bytes at 49 bytes a row.
        data[kCountOffset] = kRowCapacity;
        return bus.SSP2ReportACL(handle, key, data + kCountOffset,
                                 reinterpret_cast<SSP2_ACLENTRY*>(data + kByteCountRows), &generation_);
    };
    const int result = ReportWithKeyFallback(*this, report);
    // After a failure the next report begins with the zero key, and a refusal of that one switches
    // the holder to the system key.
    if (result != kStatusSuccess) SetCurrentKey(kZeroManagementKey);
    return result;
}

void QCmdSsp2ACL::Read(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    const int result = ReadACL(scratch, bus, handle);
    FinishRead(bus, scratch, EmptyAnswerAsZero(scratch, result, {kEmptyAnswer}));
}

void QCmdSsp2ACL::Write(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer copy(kLength);
    if (!PrepareWrite(bus, handle, false, copy)) return;
    // The report gets a buffer of its own, otherwise the controller's present rows would replace
    // those about to be sent.
    QBasicBuffer report(kLength);
    SetStatus(bus, ReadACL(report, bus, handle));
    // A failed report ends the write here and its status stays as the command's result; without it
    // there is no current generation to quote.
    if (GetStatus() != kStatusSuccess) return;
    // Keeps the call inside the buffer: a count byte of 200 is sent as 91.
    const uint8_t count = std::min(copy.GetData()[kCountOffset], kRowCapacity);
    const int result =
        bus.SSP2ManageACL(handle, GetCurrentKey().data(), SystemManagementKey().data(), count,
                          reinterpret_cast<const SSP2_ACLENTRY*>(copy.GetData() + kByteCountRows), generation_);
    SetStatus(bus, FollowManageResult(*this, result));
}

int QCmdReportHostModes::ReadHostModes(QBasicBuffer& buffer, QBusInterface& bus, unsigned short handle) {
    // The 2197 bytes hold the 4-byte count and 129 rows of 17 bytes.
    return ReportWordCountRows(*this, bus, handle, &QBusInterface::ReportHostModes, buffer, kRowCapacity, &generation_);
}

void QCmdReportHostModes::Read(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    const int result = ReadHostModes(scratch, bus, handle);
    FinishRead(bus, scratch, EmptyAnswerAsZero(scratch, result, {kEmptyAnswer}));
}

int QCmdHostAttributes::ReadHostAttributes(QBasicBuffer& buffer, QBusInterface& bus, unsigned short handle) {
    return ReportWordCountRows(*this, bus, handle, &QBusInterface::ReportHostAttributes, buffer, kRowCapacity,
                               &generation_);
}

void QCmdHostAttributes::Read(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    const int result = ReadHostAttributes(scratch, bus, handle);
    FinishRead(bus, scratch, EmptyAnswerAsZero(scratch, result, {kEmptyAnswer}));
}

void QCmdHostAttributes::Write(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer copy(kLength);
    if (!PrepareWrite(bus, handle, false, copy)) return;
    QBasicBuffer report(kLength);
    // Run for its side effects: the reported rows are dropped, but the holder's key and
    // generation_ are now those the controller accepted and returned.
    SetStatus(bus, ReadHostAttributes(report, bus, handle));
    if (GetStatus() != kStatusSuccess) return;
    // The stored count can be any 32-bit value, so it is cut to the 127 rows that the buffer has
    // room for.
    const uint32_t count = std::min(ReadWord(copy.GetData() + kCountOffset), kRowCapacity);
    const int result = bus.MaintainHostAttributes(
        handle, GetCurrentKey().data(), SystemManagementKey().data(), count,
        reinterpret_cast<const HOST_MODE_ATTRIBUTE*>(copy.GetData() + kWordCountRows), generation_);
    SetStatus(bus, FollowManageResult(*this, result));
}

void QCmdACL::Read(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    unsigned char* data = scratch.GetData();
    auto report = [&](const uint8_t* key) {
        data[kCountOffset] = kRowCapacity;
        // The enable flag comes back in the same call, into the byte right behind the rows: 1 + 64
        // * 17 = 1089.
        return bus.ReportACL(handle, GetLogicalDrive(), key, data + kCountOffset,
                             reinterpret_cast<ACL_ENTRY*>(data + kByteCountRows), data + kFlagOffset);
    };
    const int result = ReportWithKeyFallback(*this, report);
    // Result 5 is the one listed as an empty answer here, not 7 as for the other lists.
    FinishRead(bus, scratch, EmptyAnswerAsZero(scratch, result, {kNoLogicalDrive}));
}

void QCmdACL::Write(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer copy(kLength);
    if (!PrepareWrite(bus, handle, false, copy)) return;
    const unsigned char* data = copy.GetData();
    const uint8_t count = std::min(data[kCountOffset], kRowCapacity);
    // This list has no generation, so no report comes first; a stale key is handled by the retry
    // alone. Rows and enable flag travel in one call.
    const int result = WithZeroKeyRetry(GetCurrentKey(), [&](const uint8_t* key) {
        return bus.ManageACL(handle, GetLogicalDrive(), key, SystemManagementKey().data(), count,
                             reinterpret_cast<const ACL_ENTRY*>(data + kByteCountRows), data[kFlagOffset]);
    });
    // Even when the zero key was the one accepted, success leaves the holder with the system key,
    // because that is what the call installed.
    SetStatus(bus, FollowManageResult(*this, result));
}
