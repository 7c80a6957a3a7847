// Controller, non-disk-device, bus and switch commands.
#include "commands/controller/ControllerCommands.h"

#include <algorithm>
#include <cstring>

#include "commands/binding/QBusInterface.h"

namespace {

// One byte per slot fills the 32-byte reorder command exactly; a larger count would run past its
// buffer.
constexpr int kLogicalDriveSlots = 32;
constexpr int kReportFeaturesNoReport = 7;  // a controller without a feature report

}  // namespace

// The pattern shared by the plain reads below: the lambda makes the library call on the block it
// is handed and returns the result, while CommonRead deals with the buffer and the outcome.
void QCmdIdController::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.IdentifyController(handle, data); });
}

void QCmdBlinkDriveTrayLEDs::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.SenseDriveTrayLEDs(handle, data); });
}

// The library call takes no offset or length, so it is the same as in a full read and needs room
// for the whole block. The range matters only to CommonRangeRead.
void QCmdBlinkDriveTrayLEDs::ReadRange(QBusInterface& bus, unsigned short offset, unsigned short length,
                                       unsigned short handle) {
    CommonRangeRead(bus, offset, length, [&](void* data) { return bus.SenseDriveTrayLEDs(handle, data); });
}

void QCmdBlinkDriveTrayLEDs::Write(QBusInterface& bus, unsigned short handle) {
    // In this code the flag is true for commands whose Read asks the controller, and false for
    // those filled locally or from another command.
    CommonWrite(bus, handle, true, [&](void* data) { return bus.SetDriveTrayLEDs(handle, data); });
}

// Makes no library call: the command starts as eight valid zero bytes, into which the caller puts
// its request.
void QCmdLockManagement::Read(QBusInterface& bus, unsigned short) { LocalRead(bus, ZeroBlock(kLength)); }

// Works on a scratch copy and keeps the reply in lockResult_, since Write itself returns nothing.
// When PrepareWrite refuses, no call is made.
void QCmdLockManagement::Write(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    if (!PrepareWrite(bus, handle, false, scratch)) return;
    uint32_t request = 0;
    // Copied bytewise because the buffer is not promised to be aligned for a 32-bit word. The
    // value is in the host's byte order.
    std::memcpy(&request, scratch.GetData(), sizeof request);
    // Preset to the failure value, so a call that leaves the reply untouched does not look like a
    // granted lock.
    uint32_t reply = kLockFailed;
    SetStatus(bus, bus.LockManagement(handle, static_cast<int32_t>(request), scratch.GetData()[4], &reply));
    // The reply counts only when no kind of error was recorded. A reply of 0 together with a
    // status error still becomes 9.
    const bool failed = HasStatus1() || HasStatus2() || HasExtendedStatus() || IsLibraryNotLoaded() || IsEmptyResult();
    lockResult_ = failed ? kLockFailed : static_cast<int>(reply);
}

int QCmdLockManagement::Send(QBusInterface& bus, unsigned short handle) {
    Write(bus, handle);
    return lockResult_;
}

void QCmdSenseSubsystemInfo::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.SenseSubsystemInfo(handle, data); });
}

void QCmdSenseSubsystemInfo::ReadRange(QBusInterface& bus, unsigned short offset, unsigned short length,
                                       unsigned short handle) {
    CommonRangeRead(bus, offset, length, [&](void* data) { return bus.SenseSubsystemInfo(handle, data); });
}

void QCmdCtlrParameters::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.SenseControllerParams(handle, data); });
}

void QCmdCtlrParameters::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, true, [&](void* data) { return bus.SetControllerParams(handle, data); });
}

void QCmdSenseCacheStatus::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.SenseCacheStatus(handle, data); });
}

// Built from another command's data instead of being read; this class has no Read of its own.
QCmdSetCacheConfig::QCmdSetCacheConfig(const QCommand& source) {
    // The shorter length wins, so neither buffer is overrun: a 40-byte source would supply 40
    // bytes, a 1536-byte one only its first 512.
    QBasicBuffer copy(std::min(kLength, source.GetLength()));
    // A separate reader is needed because the source is const and setting a cursor changes the
    // object.
    QCOWBuffer reader(source);
    reader.SetCursor(0).Get(copy);  // only when the source's data are valid
    SetCursor(0).Put(copy);
    // Putting bytes does not validate a command, so this is set by hand. It happens for an invalid
    // source too, so the caller must check the source first.
    SetDataValid(true);
}

void QCmdSetCacheConfig::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, false, [&](void* data) { return bus.SetCacheConfiguration(handle, data); });
}

// The argument travels by value and there is no data block, so no buffer is prepared or checked
// before the call.
void QCmdFlushCache::Write(QBusInterface& bus, unsigned short handle) {
    SetStatus(bus, bus.FlushCache(handle, argument_));
}

void QCmdSenseRedCtlrParameters::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.SenseRedControllerParams(handle, data); });
}

void QCmdSenseRedCtlrParameters::ReadRange(QBusInterface& bus, unsigned short offset, unsigned short length,
                                           unsigned short handle) {
    CommonRangeRead(bus, offset, length, [&](void* data) { return bus.SenseRedControllerParams(handle, data); });
}

void QCmdSenseExpansionConfiguration::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.SenseExpansionConfiguration(handle, data); });
}

void QCmdSenseSurfaceStatus::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.SenseSurfaceStatus(handle, data); });
}

void QCmdNotifyOnEvent::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.NotifyOnEvent(handle, data); });
}

void QCmdSetBackgroundTaskMode::Read(QBusInterface& bus, unsigned short) { LocalRead(bus, ZeroBlock(kLength)); }

void QCmdSetBackgroundTaskMode::Write(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    PrepareWrite(bus, handle, false, scratch);  // sent whether filled or not
    // Only byte 0 of the four is sent.
    SetStatus(bus, bus.BackgroundActivityControl(handle, scratch.GetData()[0]));
}

void QCmdGetInitiatorList::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.GetWorldWideNameList(handle, data); });
}

// The command takes its size from the image. A null image or a length of zero copies nothing.
QCmdFlashFirmware::QCmdFlashFirmware(const void* image, int length) : QCommand(length) {
    if (image && GetLength() > 0) std::memcpy(MutableData(), image, GetLength());
}

void QCmdFlashFirmware::Write(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(GetLength());
    if (scratch.GetLength() > 0) std::memcpy(scratch.GetData(), Data(), scratch.GetLength());
    // Without a filled copy of the image the library is not called.
    if (!scratch.IsFilled()) return;
    SetStatus(bus, bus.FlashFirmware(handle, scratch.GetData(), static_cast<uint32_t>(scratch.GetLength())));
}

void QCmdReorderLogicalDrives::Read(QBusInterface& bus, unsigned short) {
    QBasicBuffer order(kLength);
    // Starts from the identity order: byte 0 holds 0 and byte 31 holds 31. A caller that changes
    // nothing therefore asks for no reordering.
    for (int i = 0; i < kLogicalDriveSlots; ++i) order.GetData()[i] = static_cast<unsigned char>(i);
    LocalRead(bus, order);
}

void QCmdReorderLogicalDrives::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, false, [&](void* data) { return bus.ReorderLogicalDrives(handle, data); });
}

void QCmdScsiInquiry::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.SCSIInquiry(handle, data); });
}

// The block is a 32-bit count followed by the rows. With a capacity of 199 that leaves 8760 - 4 =
// 8756 bytes, or 44 for each row.
void QCmdReportFeatures::Read(QBusInterface& bus, unsigned short handle) {
    QBasicBuffer scratch(kLength);
    unsigned char* data = scratch.GetData();
    const uint32_t capacity = kRowCapacity;
    // The capacity must be in place before the call, which receives this word by pointer.
    std::memcpy(data, &capacity, sizeof capacity);
    const int result = bus.ReportFeatures(handle, reinterpret_cast<uint32_t*>(data), data + sizeof capacity);
    // Result 7 is passed as an accepted empty answer, so a missing report does not end as a failed
    // read; other failures still do.
    FinishRead(bus, scratch, EmptyAnswerAsZero(scratch, result, {kReportFeaturesNoReport}));
}

// Yields the default delay of 31 in the first two bytes and zeros after it. The controller is not
// asked, so this is not its present setting.
void QCmdSetSurfaceDelay::Read(QBusInterface& bus, unsigned short) {
    QBasicBuffer block = ZeroBlock(kLength);
    std::memcpy(block.GetData(), &kDefaultDelay, sizeof kDefaultDelay);
    LocalRead(bus, block);
}

void QCmdSetSurfaceDelay::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, false, [&](void* data) { return bus.SetSurfaceDelay(handle, data); });
}

// One 120-byte block takes both answers: the inquiry bytes from the start and the device status
// from offset 116, which leaves four bytes for it. Keeping them together lets a single cached
// command carry both.
void QCmdPassThroughSpecialInquiry::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) {
        auto* bytes = static_cast<unsigned char*>(data);
        return bus.PassThroughSpecialInquiry(handle, GetDriveIndex(), bytes,
                                             reinterpret_cast<ESCSIDEVICESTATUS*>(bytes + kStatusOffset));
    });
}

// Only the bus goes into the call. Two commands that differ just in target_ send the same request.
void QCmdSenseBusParameters::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.SenseBusParameters(handle, bus_, 0, data); });
}

void QCmdSwitchConfiguration::Read(QBusInterface& bus, unsigned short handle) {
    CommonRead(bus, [&](void* data) { return bus.ReadSwitchConfiguration(handle, data); });
}

// Sends back the same 352-byte block that Read obtains, so fields the caller does not mean to
// change should come from a read first.
void QCmdSwitchConfiguration::Write(QBusInterface& bus, unsigned short handle) {
    CommonWrite(bus, handle, true, [&](void* data) { return bus.WriteSwitchConfiguration(handle, data); });
}
