// Device discovery and identity slots of libNexa.
#include "Discovery.h"

#include <cstring>

#include "ControllerRegistry.h"
#include "FcWWN.h"
#include "InfoManager.h"
#include "NexaExports.h"
#include "Transport.h"

namespace nexa {
namespace {

// Finds local PCI controllers and remote devices through the information manager, fills the
// caller's contexts and answers identity queries from registered ones. FindPciIdX locates a
// controller; once that is registered, MakeHost settles whether it is a Fibre Channel host, and
// GetTarget relies on the answer when it picks a remote device. A device already in the registry
// comes back as a clone of its registered context. An enumerated child handle therefore ends
// either in the caller's context or closed.
constexpr std::uint32_t kAnySubsystem = 0xFFFFFFFF;
// Cannot collide with a real address, since PortAddress yields 0 to 0xFFFFFF.
constexpr std::int32_t kNoPortAddress = -1;
constexpr IM_LONG kLastIndex = 255;  // enumeration indexes are one byte
constexpr std::uint8_t kPeripheralTypeMask = 0x1F;
constexpr std::size_t kRevisionSize = 4;

// Packs three bytes into a 24-bit address: domain 0x01, area 0x02 and port 0x03 give 0x010203.
std::int32_t PortAddress(const INFOMGR_FIBRE_DEVICE_INFO& f) {
    return (std::int32_t{f.bDomain} << 16) | (std::int32_t{f.bArea} << 8) | f.bPort;
}

bool InterfaceIs(NEXA_HANDLE h, std::uint32_t type) {
    const ControllerContext* c = PointerFromCtlrHandle(h);
    return c != nullptr && c->dwInterfaceType == type;
}

bool InterfaceAndSlotAre(NEXA_HANDLE h, std::uint32_t type, std::uint32_t slot) {
    const ControllerContext* c = PointerFromCtlrHandle(h);
    return c != nullptr && c->dwInterfaceType == type && c->dwSlotType == slot;
}

// The names of a context that has them (Fibre Channel target or host adapter); the
// two layouts keep them at the same offsets.
const std::uint8_t* NodeName(const ControllerContext& c) { return c.device.fibreTarget.abNodeName; }
const std::uint8_t* PortName(const ControllerContext& c) { return c.device.fibreTarget.abPortName; }

// The first registered context that `matches` accepts, cloned into `context`.
template <class Match>
bool FindRegistered(ControllerContext* context, Match matches) {
    // Entries are tried in registration order. When none matches, the caller's context is left
    // untouched, which lets callers go on to fill it themselves.
    for (const ControllerContext& c : ProcessControllerRegistry().Entries()) {
        if (!matches(c)) continue;
        *context = CloneContext(c);
        return true;
    }
    return false;
}

}  // namespace

bool canDiscoverDeviceType(std::uint32_t, std::uint32_t) { return true; }

// Walks the children of one class and stops at the match numbered `index`, counted from zero. On
// true the context is either a clone of the registered one or has taken over the child handle; on
// false no child stays open and the context is unchanged.
bool enumeratePCIDevice(INFOMGR_HANDLE classHandle, INFOMGR_OBJECT_TYPE type, ControllerContext* context,
                        std::uint8_t index, std::uint32_t classCode, std::uint32_t subsystemId) {
    int matches = 0;
    for (IM_LONG i = 0; i <= kLastIndex; ++i) {
        INFOMGR_HANDLE child = nullptr;
        // The end of the list and a failed enumeration are treated alike: no such device.
        if (im::Enum(classHandle, type, i, &child) != INFOMGR_STATUS_SUCCESS) return false;
        INFOMGR_HOST_DEVICE_INFO info{};
        const INFOMGR_STATUS s = im::GetInfo(child, kInfoMgrInfoHostDevice, &info, sizeof info);
        if (s != INFOMGR_STATUS_SUCCESS) {
            im::Close(child);
            if (s == INFOMGR_STATUS_NOT_FOUND) continue;  // lost in a reload: skipped
            return false;
        }
        // A given subsystem ID must match exactly and the class code is then ignored. The class
        // code decides only when the caller passes 0xFFFFFFFF as the subsystem.
        const bool match = info.type.pci.dwPCISubsystemID == subsystemId ||
                           (subsystemId == kAnySubsystem && info.type.pci.dwPCIClassCode == classCode);
        // The count goes up on matches only. With matches at children 0 and 3, index 1 compares 0,
        // then 1, and so picks child 3.
        if (match && matches++ == index) {
            if (isLocalCtlrRegistered(kNexaSlotPci, info.wSlotNumber, context)) {
                // The clone already carries the handle of the registered context, so this second
                // one is not needed.
                im::Close(child);
            } else {
                // The handle now belongs to the context and must stay open.
                context->hInfoMgr = child;
                context->dwSlotType = kNexaSlotPci;
                context->device.pci.dwSubsystemId = info.type.pci.dwPCISubsystemID;
                context->wSlot = info.wSlotNumber;
            }
            return true;
        }
        im::Close(child);  // not kept
    }
    return false;
}

// A local controller is identified by its slot type and slot number together, because the same
// number can occur under another slot type.
bool isLocalCtlrRegistered(std::uint32_t slotType, std::uint16_t slot, ControllerContext* context) {
    return FindRegistered(context,
                          [&](const ControllerContext& c) { return c.dwSlotType == slotType && c.wSlot == slot; });
}

bool isLocalCtlrPortIDRegistered(std::uint32_t slotType, std::uint32_t portId, ControllerContext* context) {
    return FindRegistered(
        context, [&](const ControllerContext& c) { return c.dwSlotType == slotType && c.dwPortOrParent == portId; });
}

// Both buffers must hold a full name. They are written only after the read succeeds, so a failure
// leaves them as they were; MakeHost uses that failure to tell a controller without Fibre Channel
// names.
bool hostWorldWideName(INFOMGR_HANDLE handle, std::uint8_t* node, std::uint8_t* port) {
    INFOMGR_FIBRE_DEVICE_INFO f{};
    if (im::GetInfo(handle, kInfoMgrInfoFibreDevice, &f, sizeof f) != INFOMGR_STATUS_SUCCESS) return false;
    std::memcpy(node, f.abNodeName, sizeof f.abNodeName);
    std::memcpy(port, f.abPortName, sizeof f.abPortName);
    return true;
}

// Reads the address anew from the information manager, while DeviceALPA returns the one stored in
// the context. A failed read gives -1.
std::int32_t currentALPA(INFOMGR_HANDLE handle) {
    INFOMGR_FIBRE_DEVICE_INFO f{};
    if (im::GetInfo(handle, kInfoMgrInfoFibreDevice, &f, sizeof f) != INFOMGR_STATUS_SUCCESS) return kNoPortAddress;
    return PortAddress(f);
}

bool isRegistered(const std::uint8_t* node, const std::uint8_t* port, ControllerContext* context) {
    return FindRegistered(context, [&](const ControllerContext& c) {
        // The interface type is tested first because the names are read through the Fibre Channel
        // target layout, which means nothing for other devices. Inactive contexts do not count as
        // registered.
        return c.dwInterfaceType == kNexaInterfaceFibreArray && c.dwActive != 0 &&
               std::memcmp(NodeName(c), node, FcWWN::mc_bNodeLen) == 0 &&
               std::memcmp(PortName(c), port, FcWWN::mc_bPortLen) == 0;
    });
}

bool isRegistered(const std::uint8_t* serial, ControllerContext* context, std::uint32_t port) {
    // Only devices behind a host-array controller carry a serial number in the area.
    return FindRegistered(context, [&](const ControllerContext& c) {
        // The slot type guards the read of the serial area, and the port must agree as well as the
        // serial. The serial is compared over its full field size, not as text ending at a zero.
        return c.dwSlotType == kNexaSlotScsi && c.dwPortOrParent == port &&
               std::memcmp(c.device.scsi.abSerial, serial, sizeof c.device.scsi.abSerial) == 0;
    });
}

IFACERESULT SCSIInquiryData(INFOMGR_HANDLE handle, std::uint32_t interfaceType, std::uint8_t* answer,
                            std::uint32_t length) {
    // A six-byte INQUIRY command, with the answer length in byte 4. That is a single byte, so
    // `length` must not exceed 255; the default of 40 is sent as 0x28.
    const std::uint8_t cdb[6] = {0x12, 0, 0, 0, static_cast<std::uint8_t>(length), 0};
    return Iface_SendSCSICommandToController(handle, interfaceType, cdb, sizeof cdb, answer, length, 0, kDirectionRead,
                                             nullptr);
}

bool isBMICInterface(NEXA_HANDLE h) { return InterfaceIs(h, kNexaInterfaceBmic); }
bool isPCIInterface(NEXA_HANDLE h) { return InterfaceIs(h, kNexaInterfacePciHostArray); }
bool isI2OInterface(NEXA_HANDLE h) { return InterfaceIs(h, kNexaInterfaceI2O); }
bool isFCMInterface(NEXA_HANDLE h) { return InterfaceIs(h, kNexaInterfaceFibreArray); }
bool isHostInterface(NEXA_HANDLE h) { return InterfaceIs(h, kNexaInterfaceFibreHost); }
bool isCISSInterface(NEXA_HANDLE h) { return InterfaceIs(h, kNexaInterfaceCiss); }
// The CISS interface occurs on more than one slot type, so this predicate and the next also test
// the slot to tell Fibre Channel from SCSI attachment.
bool isCISSFCInterface(NEXA_HANDLE h) { return InterfaceAndSlotAre(h, kNexaInterfaceCiss, kNexaSlotFibre); }
bool isCISSScsiInterface(NEXA_HANDLE h) { return InterfaceAndSlotAre(h, kNexaInterfaceCiss, kNexaSlotScsi); }
bool isHostArrayInterface(NEXA_HANDLE h) {
    const ControllerContext* c = PointerFromCtlrHandle(h);
    return c != nullptr && isHostArrayInterfaceType(c->dwInterfaceType);
}
bool isFCMInterfaceType(std::uint32_t t) { return t == kNexaInterfaceFibreArray; }
// Works on a bare type value, so it needs no registered controller; the handle version above looks
// up the type and asks here.
bool isHostArrayInterfaceType(std::uint32_t t) {
    return t == kNexaInterfaceBmic || t == kNexaInterfacePciHostArray || t == kNexaInterfaceI2O ||
           t == kNexaInterfaceCiss;
}

}  // namespace nexa

using namespace nexa;

namespace {

// Copies `size` bytes of a remote device's inquiry text: `fibre` of a Fibre Channel
// array target, `scsi` of a device behind a host-array controller; no other device has one.
template <std::size_t N>
IFACERESULT CopyInquiryText(NEXA_HANDLE h, void* out, std::uint8_t (ControllerFibreTargetArea::*fibre)[N],
                            std::uint8_t (ControllerScsiDeviceArea::*scsi)[N], std::size_t size) {
    // The interface and slot types decide which layout of the device area is valid, and the
    // matching member pointer reads from it. `size` must not exceed the field length N, and `out`
    // must have room for `size` bytes. No terminator is added.
    const ControllerContext* c = PointerFromCtlrHandle(h);
    if (c == nullptr || out == nullptr) return kNexaResultFailed;
    if (c->dwInterfaceType == kNexaInterfaceFibreArray) {
        std::memcpy(out, c->device.fibreTarget.*fibre, size);
    } else if (c->dwInterfaceType == kNexaInterfaceCiss && c->dwSlotType == kNexaSlotScsi) {
        std::memcpy(out, c->device.scsi.*scsi, size);
    } else {
        return kNexaResultFailed;
    }
    return kNexaResultSuccess;
}

// On true the child handle has been closed here or handed to the context; on false it is still
// open and GetTarget closes it.
bool GetFibreTarget(ControllerContext* context, const ControllerContext& host, INFOMGR_HANDLE child) {
    INFOMGR_FIBRE_DEVICE_INFO f{};
    if (im::GetInfo(child, kInfoMgrInfoFibreDevice, &f, sizeof f) != INFOMGR_STATUS_SUCCESS) return false;
    if (isRegistered(f.abNodeName, f.abPortName, context)) {
        im::Close(child);
        return true;
    }
    std::uint8_t inquiry[kStandardInquirySize] = {};
    // The inquiry comes before the first write to the context, so a device that does not answer
    // leaves the context unchanged.
    if (SCSIInquiryData(child, kNexaInterfaceFibreArray, inquiry) != kNexaResultSuccess) return false;
    ControllerFibreTargetArea& t = context->device.fibreTarget;
    context->dwInterfaceType = kNexaInterfaceFibreArray;
    context->dwSlotType = kNexaSlotFibre;
    context->hInfoMgr = child;
    // For a Fibre Channel target this field holds the handle of the host controller;
    // GetArrayTarget stores a port number in the same field.
    context->dwPortOrParent = host.hController;
    std::memcpy(t.abNodeName, f.abNodeName, sizeof t.abNodeName);
    std::memcpy(t.abPortName, f.abPortName, sizeof t.abPortName);
    context->lPortAddress = PortAddress(f);
    // The low five bits are the device type and the upper three a qualifier, so 0x2C is stored as
    // 0x0C.
    t.bDeviceType = inquiry[0] & kPeripheralTypeMask;
    // Standard INQUIRY layout: vendor from byte 8, product from 16, revision from 32. These texts
    // are padded fields without a terminator.
    std::memcpy(t.abVendor, inquiry + 8, sizeof t.abVendor);
    std::memcpy(t.abProduct, inquiry + 16, sizeof t.abProduct);
    std::memcpy(t.abRevision, inquiry + 32, sizeof t.abRevision);
    std::memcpy(t.abInquiry36, inquiry + 36, sizeof t.abInquiry36);
    return true;
}

// Fills the context from the information manager's record alone, without sending a command to the
// device. The child handle follows the same ownership rule as in GetFibreTarget.
bool GetArrayTarget(ControllerContext* context, INFOMGR_HANDLE child) {
    INFOMGR_REMOTE_DEVICE_INFO r{};
    if (im::GetInfo(child, kInfoMgrInfoRemoteDevice, &r, sizeof r) != INFOMGR_STATUS_SUCCESS) return false;
    const INFOMGR_SCSI_BUS_DEVICE_INFO& d = r.info.sScsiDev;
    // The port is part of the identity here, so the same serial on another port counts as a
    // different device.
    if (isRegistered(d.abSerialNumber, context, d.bPort)) {
        im::Close(child);
        return true;
    }
    ControllerScsiDeviceArea& s = context->device.scsi;
    context->hInfoMgr = child;
    std::memcpy(s.abVendor, r.abVendorID, sizeof s.abVendor);
    std::memcpy(s.abProduct, r.abProductID, sizeof s.abProduct);
    std::memcpy(s.abSerial, d.abSerialNumber, sizeof s.abSerial);
    // Only the low byte of the 16-bit type is kept: 0x0105 would become 0x05.
    s.bDeviceType = static_cast<std::uint8_t>(r.wDeviceType & 0xFF);
    s.bBus = r.sScsiAddrInfo.bBus;
    s.bTarget = r.sScsiAddrInfo.bTargetID;
    s.bLun = r.sScsiAddrInfo.bLun;
    context->dwSlotType = kNexaSlotScsi;
    context->dwPortOrParent = d.bPort;
    context->dwInterfaceType = kNexaInterfaceCiss;
    context->dwActive = 1;
    context->wSignature = kControllerContextSignature;
    context->wVersion = kControllerContextVersion;
    return true;
}

}  // namespace

extern "C" {

// Searches the host-array class first and the Fibre Channel class only if that yields nothing. The
// count of matches starts from zero in each class. The class that delivered the device also
// decides the interface type, which enumeratePCIDevice does not set.
int FindPciIdX(NEXA_HANDLE /*host*/, ControllerContext* context, std::uint8_t index, std::uint32_t classCode,
               std::uint32_t subsystemId) {
    if (context == nullptr || !canDiscoverDeviceType(classCode, subsystemId)) return 0;
    const InfoManagerBinding& b = ProcessInfoManager();
    if (b.hostArrayClass != nullptr &&
        enumeratePCIDevice(b.hostArrayClass, kInfoMgrObjectHostController, context, index, classCode, subsystemId)) {
        context->dwInterfaceType = kNexaInterfacePciHostArray;
        return 1;
    }
    if (b.fibreChannelClass != nullptr &&
        enumeratePCIDevice(b.fibreChannelClass, kInfoMgrObjectHostController, context, index, classCode, subsystemId)) {
        context->dwInterfaceType = kNexaInterfaceFibreHost;
        return 1;
    }
    return 0;
}

// Changes the registered context in place, so the controller must be registered first. The return
// value is 1 on every path and does not tell whether names were found.
int MakeHost(NEXA_HANDLE /*host*/, NEXA_HANDLE controller) {
    ControllerContext* c = PointerFromCtlrHandle(controller);
    // Without a loaded manager nothing can be read, so nothing is concluded about the
    // controller's names either.
    if (c == nullptr || !ProcessInfoManager().Usable()) return 1;
    c->dwActive = 1;
    // Cleared before the names are read, so that a controller without them keeps 0 and GetTarget
    // treats its children as array devices.
    c->dwHostFlag = 0;
    c->pFcHostContext = nullptr;
    ControllerFibreHostArea& area = c->device.fibreHost;
    if (hostWorldWideName(c->hInfoMgr, area.abNodeName, area.abPortName)) {
        c->lPortAddress = currentALPA(c->hInfoMgr);
        c->dwHostFlag = 1;
    } else {
        // No Fibre Channel names could be read, so the controller is handled as a CISS array from
        // here on.
        c->dwInterfaceType = kNexaInterfaceCiss;
    }
    return 1;
}

// Here `index` is the position in the enumeration itself, not a count of matches. MakeHost should
// have run on the controller before, because its host flag chooses how the child is read.
int GetTarget(NEXA_HANDLE /*host*/, NEXA_HANDLE controller, ControllerContext* context, std::uint8_t index) {
    const ControllerContext* host = PointerFromCtlrHandle(controller);
    if (host == nullptr || context == nullptr) return 0;
    INFOMGR_HANDLE child = nullptr;
    if (im::Enum(host->hInfoMgr, kInfoMgrObjectRemoteDevice, index, &child) != INFOMGR_STATUS_SUCCESS) return 0;
    const bool found = host->dwHostFlag != 0 ? GetFibreTarget(context, *host, child) : GetArrayTarget(context, child);
    // Both helpers leave the child open when they fail, so this is the one place that closes it.
    if (!found) im::Close(child);
    return found ? 1 : 0;
}

IFACERESULT SCSIInquiry(NEXA_HANDLE h, void* answer) {
    const ControllerContext* c = PointerFromCtlrHandle(h);
    if (c == nullptr) return kNexaResultFailed;
    // Ask for every byte the answer carries; what the device does not return stays zero.
    std::uint8_t inquiry[kScsiInquiryAnswerSize] = {};
    // The command goes to the device each time, unlike VendorId and ProductId, which read stored
    // text.
    const IFACERESULT result = SCSIInquiryData(c->hInfoMgr, c->dwInterfaceType, inquiry, sizeof inquiry);
    // A null `answer` still sends the command and reports its result. On failure the caller's
    // buffer is not touched.
    if (result == kNexaResultSuccess && answer != nullptr) {
        auto* out = static_cast<std::uint8_t*>(answer);
        // Bytes 1 to 7 of the answer are always zero: only the device type and the data from byte
        // 8 on are passed back.
        std::memset(out, 0, kScsiInquiryAnswerSize);
        out[0] = inquiry[0] & kPeripheralTypeMask;
        std::memcpy(out + 8, inquiry + 8, kScsiInquiryAnswerSize - 8);
    }
    return result;
}

std::uint16_t DeviceSlot(NEXA_HANDLE h) {
    const ControllerContext* c = PointerFromCtlrHandle(h);
    return c == nullptr ? UNKNOWN_SLOT : c->wSlot;
}

std::uint32_t DeviceInterface(NEXA_HANDLE h) {
    const ControllerContext* c = PointerFromCtlrHandle(h);
    return c == nullptr ? 0 : c->dwInterfaceType;
}

std::uint32_t DeviceBus(NEXA_HANDLE h) {
    const ControllerContext* c = PointerFromCtlrHandle(h);
    return c == nullptr ? 0 : c->dwSlotType;
}

// Gives -1 for an unknown handle, the same value that a failed address read stores.
std::int32_t DeviceALPA(NEXA_HANDLE h) {
    const ControllerContext* c = PointerFromCtlrHandle(h);
    return c == nullptr ? kNoPortAddress : c->lPortAddress;
}

std::uint32_t SubsystemID(NEXA_HANDLE h) {
    const ControllerContext* c = PointerFromCtlrHandle(h);
    // Only EISA and PCI contexts are read through the PCI layout; for other slot types the answer
    // is 0.
    if (c == nullptr || (c->dwSlotType != kNexaSlotEisa && c->dwSlotType != kNexaSlotPci)) return 0;
    return c->device.pci.dwSubsystemId;
}

IFACERESULT VendorId(NEXA_HANDLE h, void* out) {
    return CopyInquiryText(h, out, &ControllerFibreTargetArea::abVendor, &ControllerScsiDeviceArea::abVendor,
                           VENDORSIZE);
}

IFACERESULT ProductId(NEXA_HANDLE h, void* out) {
    return CopyInquiryText(h, out, &ControllerFibreTargetArea::abProduct, &ControllerScsiDeviceArea::abProduct,
                           PRODUCTSIZE);
}

IFACERESULT ProductRevisionLevel(NEXA_HANDLE h, void* out) {
    const ControllerContext* c = PointerFromCtlrHandle(h);
    // Narrower than VendorId and ProductId: devices behind a host-array controller are refused.
    if (c == nullptr || out == nullptr || c->dwInterfaceType != kNexaInterfaceFibreArray) return kNexaResultFailed;
    std::memcpy(out, c->device.fibreTarget.abRevision, kRevisionSize);
    return kNexaResultSuccess;
}

IFACERESULT GetWorldWideName(NEXA_HANDLE h, char* text) {
    if (text == nullptr) return kNexaResultFailed;
    // Emptied first, so an unknown handle or a device without names yields an empty string
    // together with success.
    text[0] = '\0';
    const ControllerContext* c = PointerFromCtlrHandle(h);
    if (c != nullptr && (c->dwInterfaceType == kNexaInterfaceFibreArray ||
                         c->dwInterfaceType == kNexaInterfaceFibreHost || isCISSFCInterface(h))) {
        const std::string name = FcWWN(NodeName(*c), PortName(*c)).oWorldWideName();
        // Copies 16 digits and the terminator, so `text` needs room for 17 characters.
        std::memcpy(text, name.c_str(), name.size() + 1);
    }
    return kNexaResultSuccess;
}

}  // extern "C"
