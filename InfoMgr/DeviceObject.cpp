// Identity, answer tables and the common request loop of the device objects.
#include "DeviceObject.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "Path.h"
#include "Process.h"

namespace infomgr {
namespace {

// Answers information, control and set calls on storage devices by looking the caller's code up in
// constant tables and sending the matching request to the hardware class. A DeviceKind joins one
// class and type pair to its tables, and CDevice works from that description, so the derived
// classes add only a constructor. A call goes through table lookup, argument checks, a parent
// check where one applies, and RequestLoop, which tries one route after another. MakeDevice and
// kKinds cover the same pairs and have to change together, as do SameDevice and IdentityHash,
// which share one notion of identity.
constexpr IM_DWORD kVersionSize = sizeof(INFOMGR_VERSION_INFO);
constexpr IM_DWORD kBmicSize = sizeof(INFOMGR_BMIC_REQUEST);
constexpr IM_DWORD kScsiSize = sizeof(INFOMGR_SCSI_REQUEST);
constexpr IM_DWORD kRegNewDiskSize = sizeof(IM_REGNEWDISK);
constexpr IM_DWORD kDeregisterSize = 26;
// Compared with the first byte of a BMIC record, and only for kinds that have refusesBmic9x set.
constexpr IM_BYTE kRefusedBmicCommands[] = {0x90, 0x91};

// A row holds the code the caller passes, the request sent to the hardware class, and the record
// size in bytes. The size sets both how much is allocated for the request and what the caller's
// length is measured against. The version rows are the exception: IMBX_GetObjectInfo takes those
// sizes from the structures themselves.
constexpr Answer kFCHostInfo[] = {{kInfoMgrInfoHostDevice, IM_CMD_GET_HOST_DEVICE_INFO, 84},
                                  {kInfoMgrInfoFibreDevice, IM_CMD_GET_HOST_FIBRE_INFO, 20},
                                  {kInfoMgrInfoVersion, IM_CMD_GET_HOST_CTLR_VERSION, kVersionSize},
                                  {kInfoMgrInfoPresence, IM_CMD_GET_PRESENCE, 1}};
// There is no fibre row here, so asking an array host controller for kInfoMgrInfoFibreDevice gives
// INFOMGR_STATUS_UNSUPPORTED.
constexpr Answer kArrayHostInfo[] = {{kInfoMgrInfoHostDevice, IM_CMD_GET_HOST_DEVICE_INFO, 84},
                                     {kInfoMgrInfoVersion, IM_CMD_GET_HOST_CTLR_VERSION, kVersionSize},
                                     {kInfoMgrInfoPresence, IM_CMD_GET_PRESENCE, 1}};
constexpr Answer kArrayHostControl[] = {{kInfoMgrControlBmic, IM_CMD_BMIC_HOST_CTLR, kBmicSize},
                                        {kInfoMgrControlScsi, IM_CMD_SCSI_HOST_CTLR, kScsiSize}};
// Shared by the array host controller and the array remote device, so a change to this row affects
// both.
constexpr Answer kRegisterNewDisk[] = {{kInfoMgrSetRegisterDisk, IM_CMD_REGISTER_NEW_DISK, kRegNewDiskSize}};
constexpr Answer kSCSIHostInfo[] = {{kInfoMgrInfoHostDevice, IM_CMD_GET_HOST_DEVICE_INFO, 84},
                                    {kInfoMgrInfoVersion, IM_CMD_GET_HOST_CTLR_VERSION, kVersionSize}};
constexpr Answer kFCRemoteInfo[] = {{kInfoMgrInfoFibreDevice, IM_CMD_GET_REMOTE_FIBRE_INFO, 20},
                                    {kInfoMgrInfoVersion, IM_CMD_GET_REMOTE_CTLR_VERSION, kVersionSize},
                                    {kInfoMgrInfoPresence, IM_CMD_GET_PRESENCE, 1},
                                    {kInfoMgrInfoRemoteDevice, IM_CMD_GET_REMOTE_DEVICE_INFO, 64}};
constexpr Answer kArrayRemoteInfo[] = {{kInfoMgrInfoVersion, IM_CMD_GET_HOST_CTLR_VERSION, kVersionSize},
                                       {kInfoMgrInfoPresence, IM_CMD_GET_PRESENCE, 1},
                                       {kInfoMgrInfoRemoteDevice, IM_CMD_GET_REMOTE_DEVICE_INFO, 64}};
constexpr Answer kRemoteControl[] = {{kInfoMgrControlBmic, IM_CMD_BMIC_REMOTE_CTLR, kBmicSize},
                                     {kInfoMgrControlScsi, IM_CMD_SCSI_REMOTE_CTLR, kScsiSize}};
constexpr Answer kChassisInfo[] = {{kInfoMgrInfoVersion, IM_CMD_GET_CHASSIS_VERSION, kVersionSize}};
constexpr Answer kPhysicalInfo[] = {{kInfoMgrInfoVersion, IM_CMD_GET_PHYS_DRIVE_VERSION, kVersionSize},
                                    {kInfoMgrInfoScsiAddressing, IM_CMD_GET_PHYS_DRIVE_SCSI_ADDR, 3}};
// Unlike kPhysicalInfo this has no addressing row, so SCSI physical disks answer only the version
// query.
constexpr Answer kSCSIPhysicalInfo[] = {{kInfoMgrInfoVersion, IM_CMD_GET_PHYS_DRIVE_VERSION, kVersionSize}};
constexpr Answer kPhysicalControl[] = {{kInfoMgrControlScsi, IM_CMD_SCSI_PHYS_DRIVE, kScsiSize}};
constexpr Answer kFCLogicalInfo[] = {{kInfoMgrInfoVersion, IM_CMD_GET_LOG_DRIVE_VERSION, kVersionSize},
                                     {kInfoMgrInfoScsiAddressing, IM_CMD_GET_LOG_DRIVE_SCSI_ADDR, 3}};
constexpr Answer kArrayLogicalInfo[] = {{kInfoMgrInfoVersion, IM_CMD_GET_LOG_DRIVE_VERSION, kVersionSize},
                                        {kInfoMgrInfoScsiAddressing, IM_CMD_GET_LOG_DRIVE_SCSI_ADDR, 3},
                                        {kInfoMgrInfoDrive, IM_CMD_GET_DRIVE_DETAILS, 26}};
constexpr Answer kLogicalControl[] = {{kInfoMgrControlScsi, IM_CMD_SCSI_LOG_DRIVE, kScsiSize}};
// The sizes here fix how long the zero-filled record is, because IMBX_SetObjectInfo does not read
// the caller's buffer for logical disks.
constexpr Answer kArrayLogicalSet[] = {{kInfoMgrSetRegisterDisk, IM_CMD_REGISTER_LOG_DRIVE, kRegNewDiskSize},
                                       {kInfoMgrSetDeregisterDisk, IM_CMD_DEREGISTER_LOG_DRIVE, kDeregisterSize}};

constexpr IM_DWORD FC = kInfoMgrObjectFibreChannel, HA = kInfoMgrObjectHostArray, SC = kInfoMgrObjectHostSCSI;

// An empty table makes Find return null, so control and set calls on this kind end in
// INFOMGR_STATUS_UNSUPPORTED before their arguments are looked at.
constexpr DeviceKind kFCHostController{
    "CFCHostController", FC, kInfoMgrObjectHostController, kFCHostInfo, {}, {}, false, false};
constexpr DeviceKind kArrayHostController{"CArrayHostController",
                                          HA,
                                          kInfoMgrObjectHostController,
                                          kArrayHostInfo,
                                          kArrayHostControl,
                                          kRegisterNewDisk,
                                          true,
                                          false};
constexpr DeviceKind kSCSIHostController{
    "CSCSIHostController", SC, kInfoMgrObjectHostController, kSCSIHostInfo, {}, {}, false, false};
constexpr DeviceKind kFCRemoteController{
    "CFCRemoteController", FC, kInfoMgrObjectRemoteDevice, kFCRemoteInfo, kRemoteControl, {}, true, false};
// The one kind with both trailing flags set: it refuses the listed BMIC commands, and its control
// and set calls go ahead without the parent check.
constexpr DeviceKind kArrayRemoteDevice{"CArrayRemoteDevice",
                                        HA,
                                        kInfoMgrObjectRemoteDevice,
                                        kArrayRemoteInfo,
                                        kRemoteControl,
                                        kRegisterNewDisk,
                                        true,
                                        true};
constexpr DeviceKind kFCChassis{"CFCChassis", FC, kInfoMgrObjectChassis, kChassisInfo, {}, {}, false, false};
constexpr DeviceKind kFCPhysicalDisk{
    "CFCPhysicalDisk", FC, kInfoMgrObjectPhysicalDisk, kPhysicalInfo, kPhysicalControl, {}, false, false};
constexpr DeviceKind kArrayPhysicalDisk{
    "CArrayPhysicalDisk", HA, kInfoMgrObjectPhysicalDisk, kPhysicalInfo, kPhysicalControl, {}, false, false};
constexpr DeviceKind kSCSIPhysicalDisk{
    "CSCSIPhysicalDisk", SC, kInfoMgrObjectPhysicalDisk, kSCSIPhysicalInfo, kPhysicalControl, {}, false, false};
constexpr DeviceKind kFCLogicalDisk{
    "CFCLogicalDisk", FC, kInfoMgrObjectLogicalDisk, kFCLogicalInfo, kLogicalControl, {}, false, false};
constexpr DeviceKind kArrayLogicalDisk{"CArrayLogicalDisk",
                                       HA,
                                       kInfoMgrObjectLogicalDisk,
                                       kArrayLogicalInfo,
                                       kLogicalControl,
                                       kArrayLogicalSet,
                                       false,
                                       false};

// The order does not matter, because no two entries share a class and type pair. A kind left out
// of this list cannot be found by FindDeviceKind even if MakeDevice can build it.
constexpr const DeviceKind* kKinds[] = {
    &kFCHostController,  &kArrayHostController, &kSCSIHostController, &kFCRemoteController,
    &kArrayRemoteDevice, &kFCChassis,           &kFCPhysicalDisk,     &kArrayPhysicalDisk,
    &kSCSIPhysicalDisk,  &kFCLogicalDisk,       &kArrayLogicalDisk,
};

// Returns the first row with the code, so a second row with the same code would never be reached.
// The pointer leads into a constant table and stays valid for the life of the program. Null means
// the kind does not support the code.
const Answer* Find(std::span<const Answer> answers, IM_LONG code) {
    for (const Answer& a : answers)
        if (a.code == code) return &a;
    return nullptr;
}

// N is deduced from both arrays, so fields of different sizes fail to compile instead of being
// copied short or overrun.
template <size_t N>
void CopyField(IM_BYTE (&to)[N], const IM_BYTE (&from)[N]) {
    std::memcpy(to, from, N);
}

// Compares the whole fixed-size field, including whatever follows a terminator. Two serial numbers
// that read alike but are padded differently therefore count as different.
template <size_t N>
bool SameField(const IM_BYTE (&a)[N], const IM_BYTE (&b)[N]) {
    return std::memcmp(a, b, N) == 0;
}

}  // namespace

// Returns null for a pair with no entry, for example a chassis under kInfoMgrObjectHostArray.
const DeviceKind* FindDeviceKind(IM_DWORD classType, IM_DWORD type) {
    for (const DeviceKind* kind : kKinds)
        if (kind->classType == classType && kind->type == type) return kind;
    return nullptr;
}

// A length mismatch replaces the status passed in, which survives only when the lengths are equal.
// For a 26-byte record, a caller length of 10 gives BUFFER_TRUNCATED, 40 gives BUFFER_LARGER, and
// 26 gives status unchanged.
INFOMGR_STATUS StatusByLengthRule(IM_DWORD callerLength, IM_DWORD size, INFOMGR_STATUS status) {
    if (callerLength < size) return INFOMGR_STATUS_BUFFER_TRUNCATED;
    if (callerLength > size) return INFOMGR_STATUS_BUFFER_LARGER;
    return status;
}

// Copies the smaller of the two lengths, so neither the caller's buffer nor the record is overrun.
// With a 26-byte record and a 40-byte buffer, 26 bytes are written and the last 14 keep their old
// contents. The pointers are not checked here, so the caller must have ruled out null.
INFOMGR_STATUS CopyByLengthRule(void* buffer, IM_DWORD callerLength, const void* record, IM_DWORD size,
                                INFOMGR_STATUS status) {
    std::memcpy(buffer, record, std::min(callerLength, size));
    return StatusByLengthRule(callerLength, size, status);
}

CDevice::CDevice(ProcessContext& context, const DeviceKind& kind, const IM_DEVICEPATH& path)
    : CInfoMgr(context, kind.type, kind.classType, &path), kind_(kind), identity_(path) {
    // Done in the constructor body, after kind_ and identity_ are set, so the object's identity is
    // ready by the time it is listed. The derived constructor has not finished yet, so a virtual
    // call made from here would reach CDevice's version. The list is given a raw pointer, while
    // ownership goes to the caller of MakeDevice.
    AddToList(this, kind.type);
}

// Writes only the fields that belong to this object's type and leaves the rest of path alone, so
// several objects can fill in one path in turn. Order matters then: remote devices, physical disks
// and logical disks all write abControllerLUNAddr, and the last call wins.
void CDevice::DeviceIdentityIs(IM_DEVICEPATH& path) const {
    const IM_DEVICEPATH& id = identity_;
    switch (GetType()) {
        case kInfoMgrObjectHostController:
            path.dwSubSystemID = id.dwSubSystemID;
            path.wSlot = id.wSlot;
            path.wFunctionNumber = id.wFunctionNumber;
            path.wNodeNumber = id.wNodeNumber;
            path.wHostAdapterObjectId = id.wHostAdapterObjectId;
            break;
        // Fills both the fibre channel and the array fields whatever the class, although
        // SameDevice compares only those of the object's own class.
        case kInfoMgrObjectRemoteDevice:
            CopyField(path.abWorldWideName, id.abWorldWideName);
            path.wRemoteAdapterObjectId = id.wRemoteAdapterObjectId;
            CopyField(path.abControllerSerialNumber, id.abControllerSerialNumber);
            CopyField(path.abControllerLUNAddr, id.abControllerLUNAddr);
            break;
        case kInfoMgrObjectChassis: CopyField(path.abChassisSerialNumber, id.abChassisSerialNumber); break;
        case kInfoMgrObjectPhysicalDisk:
            CopyField(path.abPDSerialNumber, id.abPDSerialNumber);
            CopyField(path.abControllerLUNAddr, id.abControllerLUNAddr);
            path.bScsiId = id.bScsiId;
            path.bBusNumber = id.bBusNumber;
            path.bLun = id.bLun;
            break;
        case kInfoMgrObjectLogicalDisk:
            path.dwLogicalVolumeNumber = id.dwLogicalVolumeNumber;
            CopyField(path.abLogicalVolLUNAddr, id.abLogicalVolLUNAddr);
            CopyField(path.abControllerLUNAddr, id.abControllerLUNAddr);
            break;
        default: break;
    }
}

// Compares only the fields that identify a device of this type. The controller and volume LUN
// addresses that DeviceIdentityIs also copies are left out, so a difference in those alone does
// not make two devices distinct. Any field added here may also be added to IdentityHash, but never
// the other way round.
bool CDevice::SameDevice(const CInfoMgr& other) const {
    const auto* o = dynamic_cast<const CDevice*>(&other);
    // The cast gives null for an object that is not a CDevice. Checking type and class first means
    // the switch compares fields that have the same meaning on both sides.
    if (o == nullptr || o->GetType() != GetType() || o->ClassType() != ClassType()) return false;
    const IM_DEVICEPATH& a = identity_;
    const IM_DEVICEPATH& b = o->identity_;
    switch (GetType()) {
        case kInfoMgrObjectHostController:
            return a.dwSubSystemID == b.dwSubSystemID && a.wSlot == b.wSlot && a.wFunctionNumber == b.wFunctionNumber &&
                   a.wNodeNumber == b.wNodeNumber && a.wHostAdapterObjectId == b.wHostAdapterObjectId;
        case kInfoMgrObjectRemoteDevice:
            // Fibre channel remote devices are told apart by adapter object id and world wide
            // name, those of other classes by controller serial number alone.
            if (ClassType() == kInfoMgrObjectFibreChannel)
                return a.wRemoteAdapterObjectId == b.wRemoteAdapterObjectId &&
                       SameField(a.abWorldWideName, b.abWorldWideName);
            return SameField(a.abControllerSerialNumber, b.abControllerSerialNumber);
        case kInfoMgrObjectChassis: return SameField(a.abChassisSerialNumber, b.abChassisSerialNumber);
        case kInfoMgrObjectPhysicalDisk:
            return SameField(a.abPDSerialNumber, b.abPDSerialNumber) && a.bScsiId == b.bScsiId &&
                   a.bBusNumber == b.bBusNumber && a.bLun == b.bLun;
        case kInfoMgrObjectLogicalDisk: return a.dwLogicalVolumeNumber == b.dwLogicalVolumeNumber;
        // A type without a case matches nothing, not even the same object.
        default: return false;
    }
}

// Devices that SameDevice calls equal must get the same hash, so only fields compared there are
// mixed in. Hashing a LUN address as well, for instance, would give equal devices different hashes
// and make hashed lookups miss them.
size_t CDevice::IdentityHash() const {
    const IM_DEVICEPATH& a = identity_;
    // The shift keeps type and class from being interchangeable. Where std::hash returns the
    // integer itself, type 2 with class 4 gives 2 ^ 8 = 10, while type 4 with class 2 gives 4 ^ 4
    // = 0.
    size_t hash = std::hash<IM_DWORD>()(GetType()) ^ (std::hash<IM_DWORD>()(ClassType()) << 1);
    // Each step folds in shifted copies of the hash so far, so the order of the values counts.
    // Slot 1 with function 2 and slot 2 with function 1 are not forced onto the same result, as
    // they would be with a plain XOR.
    const auto mix = [&hash](size_t value) { hash ^= value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2); };
    // The parameter has to stay a reference: by value the array would decay to a pointer and
    // sizeof would give the pointer's size. The explicit length also keeps zero bytes inside the
    // field in the hash, in line with SameField.
    const auto bytes = [](const auto& field) {
        return std::hash<std::string_view>()(std::string_view(reinterpret_cast<const char*>(field), sizeof field));
    };
    switch (GetType()) {
        case kInfoMgrObjectHostController:
            mix(a.dwSubSystemID);
            mix(a.wSlot);
            mix(a.wFunctionNumber);
            mix(a.wNodeNumber);
            mix(a.wHostAdapterObjectId);
            break;
        case kInfoMgrObjectRemoteDevice:
            // Follows the same class split as SameDevice; the two branches must stay in step.
            if (ClassType() == kInfoMgrObjectFibreChannel) {
                mix(a.wRemoteAdapterObjectId);
                mix(bytes(a.abWorldWideName));
            } else {
                mix(bytes(a.abControllerSerialNumber));
            }
            break;
        case kInfoMgrObjectChassis: mix(bytes(a.abChassisSerialNumber)); break;
        case kInfoMgrObjectPhysicalDisk:
            mix(bytes(a.abPDSerialNumber));
            mix(a.bScsiId);
            mix(a.bBusNumber);
            mix(a.bLun);
            break;
        case kInfoMgrObjectLogicalDisk: mix(a.dwLogicalVolumeNumber); break;
        default: break;
    }
    return hash;
}

// Tells two cases apart: no parent list at all is an invalid parameter, while a list that exists
// but is empty means the device is lost. The request methods call this only when
// BelowHostControllers() holds.
INFOMGR_STATUS CDevice::CheckParents() const {
    const std::vector<CInfoMgr*>* parents = GetPList();
    if (parents == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    if (parents->empty()) return INFOMGR_STATUS_NOT_FOUND;  // not found again at the last reload
    return INFOMGR_STATUS_SUCCESS;
}

// Sends one request along successive routes until one gives an answer. If the first route fails
// and the second answers, the second status is returned and the first failure is dropped. The
// record must have room for size bytes, and the same record is reused for each attempt.
INFOMGR_STATUS CDevice::RequestLoop(const CInfoMgrHandle& h, IM_WORD request, IM_DWORD direction, void* record,
                                    IM_DWORD size) {
    CHWClass* hw = Context().HWClass(ClassType());
    if (hw == nullptr) return INFOMGR_STATUS_INVALID_PARAMETER;
    // Declared before route, which is built on it. The same path is used in the request and handed
    // to NextPath before a retry.
    IM_DEVICEPATH path{};
    CError error;
    CPath route(h, path);
    INFOMGR_STATUS last = INFOMGR_STATUS_SUCCESS;
    for (;;) {
        // Reset on each turn because ServiceReq receives a pointer to it and could change it; a
        // retry must start from the full record size again.
        IM_DWORD length = size;
        INFOMGR_STATUS status = hw->ServiceReq(request, &path, direction, record, &length);
        // A bad argument ends the loop at once and is not retried over another route.
        if (IsAnswerStatus(status) || status == INFOMGR_STATUS_BAD_ARGUMENT) return status;
        error.SetError(status);
        // Kept beside error as a fallback for when error holds no failure at the end.
        last = status;
        INFOMGR_STATUS next = route.NextPath(&path);
        // Running out of routes is the normal end and leads to the collected error. Any other
        // NextPath failure is returned as it is, in place of the statuses gathered so far.
        if (next == kRoutesExhausted) break;
        if (next != INFOMGR_STATUS_SUCCESS) return next;
    }
    // A status outside the valid set is never kept; the failure must still reach the caller.
    return error.GetError() != INFOMGR_STATUS_SUCCESS ? error.GetError() : last;
}

// An unknown infoType is reported as unsupported even when the other arguments are bad as well,
// because the table is searched first. The caller's length is only read, so the size needed is not
// reported back through it.
INFOMGR_STATUS CDevice::IMBX_GetObjectInfo(CInfoMgrHandle* h, IM_LONG infoType, IM_LONG flags, void* buffer,
                                           IM_DWORD* length) {
    const Answer* a = Find(kind_.info, infoType);
    if (a == nullptr) return INFOMGR_STATUS_UNSUPPORTED;
    if (flags != 0 || buffer == nullptr || length == nullptr || h == nullptr) return INFOMGR_STATUS_BAD_ARGUMENT;
    // This check ignores passThroughWhenLost: a lost device answers no information queries, even
    // if its kind still accepts control calls.
    if (BelowHostControllers())
        if (INFOMGR_STATUS st = CheckParents(); st != INFOMGR_STATUS_SUCCESS) return st;
    // The version answer has a different layout from what the hardware class returns. The request
    // fills an IM_VER_INFO, and two of its fields are carried into an INFOMGR_VERSION_INFO beside
    // this library's own version, qualifier and build word.
    if (infoType == kInfoMgrInfoVersion) {
        IM_VER_INFO ver{};
        INFOMGR_STATUS st = RequestLoop(*h, a->request, 0, &ver, sizeof ver);
        INFOMGR_VERSION_INFO info{};
        info.dwInfoMgrVersion = kInfoMgrVersion;
        info.bVersionQualifier = kInfoMgrVersionQualifier;
        info.dwVersionDetails1 = kInfoMgrBuildWord;
        info.dwVersionDetails2 = IsAnswerStatus(st) ? ver.dwSOVersion : 0;
        info.dwVersionDetails3 = IsAnswerStatus(st) ? ver.dwDrvInterfaceVersion : 0;
        if (!IsAnswerStatus(st)) return st;
        return CopyByLengthRule(buffer, *length, &info, sizeof info, st);
    }
    // The request works on a full-size record, not on the caller's buffer, which may be shorter.
    // The vector starts zeroed, so bytes the request leaves unwritten reach the caller as zeros.
    std::vector<IM_BYTE> record(a->size);
    INFOMGR_STATUS st = RequestLoop(*h, a->request, 0, record.data(), a->size);
    // Without an answer the caller's buffer stays untouched.
    if (!IsAnswerStatus(st)) return st;
    return CopyByLengthRule(buffer, *length, record.data(), a->size, st);
}

// The buffer serves both ways: its contents go out as the request, and the resulting record is
// copied back over it after an answer.
INFOMGR_STATUS CDevice::IMBX_ControlObject(CInfoMgrHandle* h, IM_LONG code, IM_DWORD direction, void* buffer,
                                           IM_DWORD* length, void*, IM_DWORD) {
    const Answer* a = Find(kind_.control, code);
    if (a == nullptr) return INFOMGR_STATUS_UNSUPPORTED;
    // The command is the first byte of the record. This runs before the length check, so a 1-byte
    // buffer holding 0x90 gives UNSUPPORTED, while one holding an accepted command gives
    // INVALID_PARAMETER below. The conditions on buffer and length are needed because the null
    // check comes only afterwards.
    if (code == kInfoMgrControlBmic && kind_.refusesBmic9x && buffer != nullptr && length != nullptr && *length >= 1) {
        IM_BYTE command = *static_cast<const IM_BYTE*>(buffer);
        for (IM_BYTE refused : kRefusedBmicCommands)
            if (command == refused) return INFOMGR_STATUS_UNSUPPORTED;
    }
    if (buffer == nullptr || length == nullptr || h == nullptr) return INFOMGR_STATUS_BAD_ARGUMENT;
    // A BMIC or SCSI request cut short would go out zero-filled: a command the
    // caller never asked for, which the controller carries out.
    if (*length < a->size) return INFOMGR_STATUS_INVALID_PARAMETER;
    // Kinds with passThroughWhenLost skip the parent check, so their commands still go out after
    // the device has lost its parents.
    if (BelowHostControllers() && !kind_.passThroughWhenLost)
        if (INFOMGR_STATUS st = CheckParents(); st != INFOMGR_STATUS_SUCCESS) return st;
    const IM_DWORD callerLength = *length;
    std::vector<IM_BYTE> record(a->size, 0);
    // Shorter buffers were turned away above, so the minimum is always a->size here and any extra
    // bytes from the caller are not sent.
    std::memcpy(record.data(), buffer, std::min(callerLength, a->size));
    INFOMGR_STATUS st = RequestLoop(*h, a->request, direction, record.data(), a->size);
    if (!IsAnswerStatus(st)) return st;
    // Only two outcomes remain at this point: BUFFER_LARGER when the caller's buffer exceeds the
    // record, otherwise the status from the request.
    return CopyByLengthRule(buffer, callerLength, record.data(), a->size, st);
}

// Logical disks take a path of their own: buffer and length may be null and are never read. Other
// kinds must supply both. The flags argument is ignored, whereas IMBX_GetObjectInfo rejects
// nonzero flags.
INFOMGR_STATUS CDevice::IMBX_SetObjectInfo(CInfoMgrHandle* h, IM_LONG setType, IM_LONG, void* buffer,
                                           IM_DWORD* length) {
    const Answer* a = Find(kind_.set, setType);
    if (a == nullptr) return INFOMGR_STATUS_UNSUPPORTED;
    if (h == nullptr) return INFOMGR_STATUS_BAD_ARGUMENT;
    const bool logicalDisk = GetType() == kInfoMgrObjectLogicalDisk;
    if (!logicalDisk && (buffer == nullptr || length == nullptr)) return INFOMGR_STATUS_BAD_ARGUMENT;
    if (BelowHostControllers() && !kind_.passThroughWhenLost) {
        INFOMGR_STATUS st = CheckParents();
        // Only a missing parent list on a logical disk prints the message; an empty list returns
        // NOT_FOUND silently. The flush makes the text appear at once even when stdout is
        // buffered.
        if (st == INFOMGR_STATUS_INVALID_PARAMETER && logicalDisk) {
            std::fputs(kArrayLDInternalError, stdout);
            std::fflush(stdout);
        }
        if (st != INFOMGR_STATUS_SUCCESS) return st;
    }
    std::vector<IM_BYTE> record(a->size, 0);
    // Returns the request's status directly, since length may be null here and there is nothing to
    // measure.
    if (logicalDisk) return RequestLoop(*h, a->request, 0, record.data(), a->size);
    // A short buffer is accepted here, unlike in IMBX_ControlObject. If it is 4 bytes short, the
    // last 4 bytes of the record go out as zeros.
    std::memcpy(record.data(), buffer, std::min(*length, a->size));
    INFOMGR_STATUS st = RequestLoop(*h, a->request, 0, record.data(), a->size);
    if (!IsAnswerStatus(st)) return st;
    // Nothing is copied back; only the status reflects the length. The request has already been
    // carried out by now, so BUFFER_TRUNCATED does not mean that nothing happened.
    return StatusByLengthRule(*length, a->size, st);
}

// These constructors only pair a class with its constant description, so a difference in behaviour
// between kinds belongs in the tables and flags above.
CFCHostController::CFCHostController(ProcessContext& c, const IM_DEVICEPATH& p) : CDevice(c, kFCHostController, p) {}
CArrayHostController::CArrayHostController(ProcessContext& c, const IM_DEVICEPATH& p)
    : CDevice(c, kArrayHostController, p) {}
CSCSIHostController::CSCSIHostController(ProcessContext& c, const IM_DEVICEPATH& p)
    : CDevice(c, kSCSIHostController, p) {}
CFCRemoteController::CFCRemoteController(ProcessContext& c, const IM_DEVICEPATH& p)
    : CDevice(c, kFCRemoteController, p) {}
CArrayRemoteDevice::CArrayRemoteDevice(ProcessContext& c, const IM_DEVICEPATH& p) : CDevice(c, kArrayRemoteDevice, p) {}
CFCChassis::CFCChassis(ProcessContext& c, const IM_DEVICEPATH& p) : CDevice(c, kFCChassis, p) {}
CFCPhysicalDisk::CFCPhysicalDisk(ProcessContext& c, const IM_DEVICEPATH& p) : CDevice(c, kFCPhysicalDisk, p) {}
CArrayPhysicalDisk::CArrayPhysicalDisk(ProcessContext& c, const IM_DEVICEPATH& p) : CDevice(c, kArrayPhysicalDisk, p) {}
CSCSIPhysicalDisk::CSCSIPhysicalDisk(ProcessContext& c, const IM_DEVICEPATH& p) : CDevice(c, kSCSIPhysicalDisk, p) {}
CFCLogicalDisk::CFCLogicalDisk(ProcessContext& c, const IM_DEVICEPATH& p) : CDevice(c, kFCLogicalDisk, p) {}
CArrayLogicalDisk::CArrayLogicalDisk(ProcessContext& c, const IM_DEVICEPATH& p) : CDevice(c, kArrayLogicalDisk, p) {}

// Returns null for a pair with no class, such as a remote device under kInfoMgrObjectHostSCSI. A
// successful call has a side effect: the CDevice constructor has already added the new object to
// the list when the pointer is returned.
std::unique_ptr<CDevice> MakeDevice(ProcessContext& context, IM_DWORD classType, IM_DWORD type,
                                    const IM_DEVICEPATH& path) {
    switch (classType) {
        case kInfoMgrObjectFibreChannel:
            switch (type) {
                case kInfoMgrObjectHostController: return std::make_unique<CFCHostController>(context, path);
                case kInfoMgrObjectRemoteDevice: return std::make_unique<CFCRemoteController>(context, path);
                case kInfoMgrObjectChassis: return std::make_unique<CFCChassis>(context, path);
                case kInfoMgrObjectPhysicalDisk: return std::make_unique<CFCPhysicalDisk>(context, path);
                case kInfoMgrObjectLogicalDisk: return std::make_unique<CFCLogicalDisk>(context, path);
                default: return nullptr;
            }
        case kInfoMgrObjectHostArray:
            switch (type) {
                case kInfoMgrObjectHostController: return std::make_unique<CArrayHostController>(context, path);
                case kInfoMgrObjectRemoteDevice: return std::make_unique<CArrayRemoteDevice>(context, path);
                case kInfoMgrObjectPhysicalDisk: return std::make_unique<CArrayPhysicalDisk>(context, path);
                case kInfoMgrObjectLogicalDisk: return std::make_unique<CArrayLogicalDisk>(context, path);
                default: return nullptr;
            }
        case kInfoMgrObjectHostSCSI:
            switch (type) {
                case kInfoMgrObjectHostController: return std::make_unique<CSCSIHostController>(context, path);
                case kInfoMgrObjectPhysicalDisk: return std::make_unique<CSCSIPhysicalDisk>(context, path);
                default: return nullptr;
            }
        default: return nullptr;
    }
}

}  // namespace infomgr
