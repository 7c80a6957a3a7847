// Device objects below the class objects (host controllers, remote devices, chassis,
// physical and logical disks of each class): their identity, and the answers to
// information, set and control calls through plug-in requests sent along their routes.
#ifndef INFOMGR_DEVICEOBJECT_H
#define INFOMGR_DEVICEOBJECT_H

#include <memory>
#include <span>

#include "ObjectTree.h"

namespace infomgr {

// One call an object answers: the caller's code, the plug-in request and the record size S.
struct Answer {
    IM_LONG code;
    IM_WORD request;
    IM_DWORD size;
};

// What one kind of object answers; the table rows name the kinds.
struct DeviceKind {
    const char* name;
    IM_DWORD classType;
    IM_DWORD type;
    std::span<const Answer> info;
    std::span<const Answer> control;
    std::span<const Answer> set;
    bool refusesBmic9x;        // BMIC 0x90 and 0x91 never reach the plug-in
    bool passThroughWhenLost;  // BMIC, SCSI and register requests skip the parent-list check
};

// The kind of an object of the given class and type, or null when the class has none.
const DeviceKind* FindDeviceKind(IM_DWORD classType, IM_DWORD type);

inline constexpr IM_DWORD kInfoMgrVersion = 0x01034201;
inline constexpr IM_BYTE kInfoMgrVersionQualifier = 5;
// (major << 28) | (minor << 24) | (month << 16) | (day << 8) | year of build date "12/20/02"
// with an empty version text.
inline constexpr IM_DWORD kInfoMgrBuildWord = 0x000C1402;
inline constexpr char kArrayLDInternalError[] = "CArrayLD:: Returning Internal Error \n";

// Length rule: copies min(L, S) bytes and turns the plug-in status into 1 (L < S),
// 2 (L > S) or leaves it.
INFOMGR_STATUS CopyByLengthRule(void* buffer, IM_DWORD callerLength, const void* record, IM_DWORD size,
                                INFOMGR_STATUS status);
INFOMGR_STATUS StatusByLengthRule(IM_DWORD callerLength, IM_DWORD size, INFOMGR_STATUS status);

class CDevice : public CInfoMgr {
public:
    CDevice(ProcessContext& context, const DeviceKind& kind, const IM_DEVICEPATH& path);

    void DeviceIdentityIs(IM_DEVICEPATH& path) const override;
    bool SameDevice(const CInfoMgr& other) const override;
    size_t IdentityHash() const override;
    const IM_DEVICEPATH& Identity() const { return identity_; }

    INFOMGR_STATUS IMBX_GetObjectInfo(CInfoMgrHandle* h, IM_LONG infoType, IM_LONG flags, void* buffer,
                                      IM_DWORD* length) override;
    INFOMGR_STATUS IMBX_ControlObject(CInfoMgrHandle* h, IM_LONG code, IM_DWORD direction, void* buffer,
                                      IM_DWORD* length, void* extra, IM_DWORD extraLength) override;
    INFOMGR_STATUS IMBX_SetObjectInfo(CInfoMgrHandle* h, IM_LONG setType, IM_LONG reserved, void* buffer,
                                      IM_DWORD* length) override;

private:
    bool BelowHostControllers() const { return GetType() != kInfoMgrObjectHostController; }
    INFOMGR_STATUS CheckParents() const;
    // Sends the request along every route until one answers; record is sent with length size.
    INFOMGR_STATUS RequestLoop(const CInfoMgrHandle& h, IM_WORD request, IM_DWORD direction, void* record,
                               IM_DWORD size);

    const DeviceKind& kind_;
    IM_DEVICEPATH identity_;
};

// The leaf classes, one per kind; each answers what its row of the kind table says.
class CFCHostController final : public CDevice {
public:
    CFCHostController(ProcessContext& context, const IM_DEVICEPATH& path);
};
class CArrayHostController final : public CDevice {
public:
    CArrayHostController(ProcessContext& context, const IM_DEVICEPATH& path);
};
class CSCSIHostController final : public CDevice {
public:
    CSCSIHostController(ProcessContext& context, const IM_DEVICEPATH& path);
};
class CFCRemoteController final : public CDevice {
public:
    CFCRemoteController(ProcessContext& context, const IM_DEVICEPATH& path);
};
class CArrayRemoteDevice final : public CDevice {
public:
    CArrayRemoteDevice(ProcessContext& context, const IM_DEVICEPATH& path);
};
class CFCChassis final : public CDevice {
public:
    CFCChassis(ProcessContext& context, const IM_DEVICEPATH& path);
};
class CFCPhysicalDisk final : public CDevice {
public:
    CFCPhysicalDisk(ProcessContext& context, const IM_DEVICEPATH& path);
};
class CArrayPhysicalDisk final : public CDevice {
public:
    CArrayPhysicalDisk(ProcessContext& context, const IM_DEVICEPATH& path);
};
class CSCSIPhysicalDisk final : public CDevice {
public:
    CSCSIPhysicalDisk(ProcessContext& context, const IM_DEVICEPATH& path);
};
class CFCLogicalDisk final : public CDevice {
public:
    CFCLogicalDisk(ProcessContext& context, const IM_DEVICEPATH& path);
};
class CArrayLogicalDisk final : public CDevice {
public:
    CArrayLogicalDisk(ProcessContext& context, const IM_DEVICEPATH& path);
};

// Builds the device object of a class and type from the path detection filled.
std::unique_ptr<CDevice> MakeDevice(ProcessContext& context, IM_DWORD classType, IM_DWORD type,
                                    const IM_DEVICEPATH& path);

}  // namespace infomgr

#endif  // INFOMGR_DEVICEOBJECT_H
