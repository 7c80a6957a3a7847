// Class objects and device detection.
#include "DeviceManager.h"

#include <cstring>

#include "Process.h"

namespace infomgr {
namespace {

// Number of serial bytes kept for physical disks of the Fibre Channel and the host array class;
// host SCSI keeps the whole field.
constexpr IM_DWORD kFCSerialBytes = 40;

// The detection counter of the current position of type.
IM_DWORD Position(const IM_DEVICEPATH& path, IM_DWORD type) {
    // An unknown type gives 0 and so passes the limit check in DetectOne, whose own switch then
    // rejects it.
    switch (type) {
        case kInfoMgrObjectHostController: return path.wHostCtlrIndex;
        case kInfoMgrObjectRemoteDevice: return path.dwRemoteDeviceIndex;
        case kInfoMgrObjectChassis: return path.dwChassisIndex;
        case kInfoMgrObjectPhysicalDisk: return path.dwPhyDrvIndex;
        case kInfoMgrObjectLogicalDisk: return path.dwLogDrvIndex;
        default: return 0;
    }
}

}  // namespace

// Counters of deeper levels restart at zero because they number objects below one parent. With
// host 0 and remote device 2 current, advancing the host gives host 1 and remote device 0.
void g_IncrementInstance(IM_DEVICEPATH& path, IM_DWORD type) {
    // Both remote types share the same counters, so they are treated as one.
    if (type == kInfoMgrObjectRemoteController) type = kInfoMgrObjectRemoteDevice;
    switch (type) {
        case kInfoMgrObjectHostController:
            ++path.wHostCtlrIndex;
            path.wRemoteAdapterObjectId = 0;
            path.dwRemoteCtlrIndex = path.dwRemoteDeviceIndex = 0;
            path.dwChassisIndex = path.dwPhyDrvIndex = path.dwLogDrvIndex = 0;
            break;
        case kInfoMgrObjectRemoteDevice:
            // The two remote counters move in step. Resetting the disk counters also lets a host's
            // own disks start at 0 after those of its remote devices.
            ++path.dwRemoteDeviceIndex;
            ++path.dwRemoteCtlrIndex;
            path.dwChassisIndex = path.dwPhyDrvIndex = path.dwLogDrvIndex = 0;
            break;
        case kInfoMgrObjectChassis:
            ++path.dwChassisIndex;
            path.dwPhyDrvIndex = path.dwLogDrvIndex = 0;
            break;
        // Disks have nothing below them, so just their own counter moves.
        case kInfoMgrObjectLogicalDisk: ++path.dwLogDrvIndex; break;
        case kInfoMgrObjectPhysicalDisk: ++path.dwPhyDrvIndex; break;
        default: break;
    }
}

// OpenObject passes Fibre Channel or host array, so it does not meet the null result; other
// callers have to check for it.
std::unique_ptr<CDeviceManager> MakeClassObject(ProcessContext& context, IM_DWORD classType) {
    switch (classType) {
        case kInfoMgrObjectFibreChannel: return std::make_unique<CFCDeviceManager>(context);
        case kInfoMgrObjectHostArray: return std::make_unique<CArrayDeviceManager>(context);
        case kInfoMgrObjectHostSCSI: return std::make_unique<CSCSIDeviceManager>(context);
        default: return nullptr;
    }
}

CDeviceManager::CDeviceManager(ProcessContext& context, IM_DWORD classType)
    : CInfoMgr(context, classType, classType, nullptr) {
    // The class object enters itself in its own list under its class type. A class the context has
    // no hardware for is still built, and its detection then finds nothing.
    AddToList(this, classType);
    if (CHWClass* hw = context.HWClass(classType)) hw->Initialize(classType);
}

INFOMGR_STATUS CDeviceManager::IMBX_OpenObject() {
    IM_DEVICEPATH path{};
    // NextChild(0) yields the first child type, so the walk starts at the first position of the
    // first level.
    return DetectChild(path, this, GetType(), NextChild(0));
}

INFOMGR_STATUS CDeviceManager::IMBX_GetObjectInfo(CInfoMgrHandle*, IM_LONG infoType, IM_LONG flags, void* buffer,
                                                  IM_DWORD* length) {
    // The type is checked before the pointers, so an unsupported type answers UNSUPPORTED even
    // with a null buffer.
    if (infoType != kInfoMgrInfoVersion) return INFOMGR_STATUS_UNSUPPORTED;
    if (flags != 0 || buffer == nullptr || length == nullptr) return INFOMGR_STATUS_BAD_ARGUMENT;
    // Zeroed first, so that fields not set below reach the caller as zero.
    INFOMGR_VERSION_INFO info{};
    info.dwInfoMgrVersion = kInfoMgrVersion;
    info.bVersionQualifier = kInfoMgrVersionQualifier;
    return CopyByLengthRule(buffer, *length, &info, sizeof info, INFOMGR_STATUS_SUCCESS);
}

// Turns a freshly detected device into the one object that stands for it. If the topology already
// knows the device, the known object is updated and returned, which keeps existing pointers and
// handles valid over a reload.
CInfoMgr* CDeviceManager::Adopt(std::unique_ptr<CDevice> object, CInfoMgr& parent) {
    object->DetectionPath(parent);
    CInfoMgr* known = IsDeviceExistInTopology(*object);
    CInfoMgr* result;
    if (known != nullptr) {
        known->UpdateList(*object);
        // Outside Fibre Channel the known object takes over the plug-in that reported it last; a
        // Fibre Channel object keeps its earlier one.
        if (GetType() != kInfoMgrObjectFibreChannel) known->SetPluginIndex(object->PluginIndex());
        result = known;  // the duplicate goes when object leaves scope
    } else {
        // The lists hold plain pointers while devices_ owns the object. Growth of devices_ moves
        // the owning pointers and not the objects, so the listed addresses stay valid.
        result = object.get();
        AddToList(result, result->GetType());
        devices_.push_back(std::move(object));
    }
    // Needed for known objects as well: after a reload this is where a device found again gets its
    // ancestors back.
    result->UpdateParent(result->GetType());
    return result;
}

CInfoMgr* CDeviceManager::DetectOne(IM_DEVICEPATH& path, CInfoMgr& parent, IM_DWORD parentType, IM_DWORD type,
                                    INFOMGR_STATUS& status) {
    // Stands for the exits that send no request; otherwise the plug-in's answer replaces it.
    status = INFOMGR_STATUS_NOT_FOUND;
    // Positions 0 to 255 are asked. At 256 the list counts as finished without a request.
    if (Position(path, type) >= kMaxDetectedPerParent) return nullptr;
    CHWClass* hw = Context().HWClass(GetType());
    if (hw == nullptr) return nullptr;
    const IM_DWORD cls = GetType();

    // One buffer serves all five requests. The member read after the request must be the one whose
    // size was sent, so the two switches on type have to agree.
    union {
        IM_HC_DETAILS hc;
        IM_RC_DETAILS rc;
        IM_CH_DETAILS ch;
        IM_PHY_DRV_DETAILS pd;
        IM_LOG_DRV_DETAILS ld;
    } answer;
    // Clears the full union, so bytes that a plug-in leaves unwritten read as zero.
    std::memset(&answer, 0, sizeof answer);
    IM_DWORD code;
    IM_DWORD length;
    switch (type) {
        case kInfoMgrObjectHostController:
            code = IM_CMD_ENUM_HOST_CTLR;
            length = sizeof answer.hc;
            break;
        case kInfoMgrObjectRemoteDevice:
            // Two command codes, but both answer in the same structure.
            code = cls == kInfoMgrObjectHostArray ? IM_CMD_ENUM_REMOTE_DEVICE : IM_CMD_ENUM_REMOTE_CTLR;
            length = sizeof answer.rc;
            break;
        case kInfoMgrObjectChassis:
            code = IM_CMD_ENUM_CHASSIS;
            length = sizeof answer.ch;
            break;
        case kInfoMgrObjectPhysicalDisk:
            code = IM_CMD_ENUM_PHYS_DRIVE;
            length = sizeof answer.pd;
            break;
        case kInfoMgrObjectLogicalDisk:
            code = IM_CMD_ENUM_LOG_DRIVE;
            length = sizeof answer.ld;
            break;
        default: return nullptr;
    }
    // Host array disks can hang below a controller or a remote device, and the request has to say
    // which. The value stays in the path, so later requests of other kinds still carry it.
    if (cls == kInfoMgrObjectHostArray && (type == kInfoMgrObjectPhysicalDisk || type == kInfoMgrObjectLogicalDisk))
        path.dwParentType = parentType;

    status = hw->ServiceReq(code, &path, 0, &answer, &length);
    if (status != INFOMGR_STATUS_SUCCESS) return nullptr;

    // The answer's identity goes into the path for two uses: the object is built from it, and
    // requests further down carry it to the plug-in.
    switch (type) {
        case kInfoMgrObjectHostController:
            path.dwSubSystemID = answer.hc.dwID;
            path.wHostAdapterObjectId = answer.hc.wAdapterObjectId;
            path.wFunctionNumber = answer.hc.wFunctionNumber;
            path.wNodeNumber = answer.hc.wNSCNodeNumber;
            path.wSlot = answer.hc.wSlotNumber;
            if (cls == kInfoMgrObjectHostArray)
                std::memcpy(path.abControllerLUNAddr, answer.hc.abControllerLUNAddr, sizeof path.abControllerLUNAddr);
            break;
        case kInfoMgrObjectRemoteDevice:
            // Host array remote devices are identified by serial number and LUN address, those of
            // the other classes by world wide name.
            if (cls == kInfoMgrObjectHostArray) {
                std::memcpy(path.abControllerSerialNumber, answer.rc.abControllerSerialNumber,
                            sizeof path.abControllerSerialNumber);
                std::memcpy(path.abControllerLUNAddr, answer.rc.abControllerLUNAddr, sizeof path.abControllerLUNAddr);
            } else {
                std::memcpy(path.abWorldWideName, answer.rc.abWorldWideName, sizeof path.abWorldWideName);
                path.wRemoteAdapterObjectId = answer.rc.wDeviceObjectId;
            }
            break;
        case kInfoMgrObjectChassis:
            std::memcpy(path.abChassisSerialNumber, answer.ch.abChassisSerialNumber, sizeof path.abChassisSerialNumber);
            break;
        case kInfoMgrObjectPhysicalDisk:
            // Outside host SCSI the serial is cut: of 60 characters the first 40 are kept, so two
            // disks that differ only after those count as the same serial.
            std::memcpy(path.abPDSerialNumber, answer.pd.abPDSerialNumber,
                        cls == kInfoMgrObjectHostSCSI ? sizeof path.abPDSerialNumber : kFCSerialBytes);
            path.bBusNumber = answer.pd.stScsiAddrInfo.bBusNumber;
            path.bScsiId = answer.pd.stScsiAddrInfo.bTargetId;
            path.bLun = answer.pd.stScsiAddrInfo.bLun;
            if (cls == kInfoMgrObjectHostArray)
                std::memcpy(path.abControllerLUNAddr, answer.pd.abCtlrLunInfo, sizeof path.abControllerLUNAddr);
            break;
        case kInfoMgrObjectLogicalDisk:
            path.dwLogicalVolumeNumber = answer.ld.dwLogicalVolumeNumber;
            if (cls == kInfoMgrObjectHostArray) {
                std::memcpy(path.abLogicalVolLUNAddr, answer.ld.abLogicalVolLUNAddr, sizeof path.abLogicalVolLUNAddr);
                std::memcpy(path.abControllerLUNAddr, answer.ld.abControllerLUNAddr, sizeof path.abControllerLUNAddr);
            }
            break;
        default: break;
    }
    std::unique_ptr<CDevice> object = MakeDevice(Context(), cls, type, path);
    if (!object) return nullptr;
    return Adopt(std::move(object), parent);
}

INFOMGR_STATUS CDeviceManager::DetectChild(IM_DEVICEPATH& path, CInfoMgr* parent, [[maybe_unused]] IM_DWORD parentType,
                                           IM_DWORD childType) {
    // The parent's type is not needed, because Walk reads it from the parent object itself.
    return Walk(path, {parent}, childType);
}

INFOMGR_STATUS CDeviceManager::DetectBelow(CInfoMgr& controller) {
    const std::vector<CInfoMgr*>* controllers = GetList(kInfoMgrObjectHostController);
    // The controller's place in the class list doubles as its detection index, which the requests
    // below it must carry.
    const IM_WORD position = GetPosition(&controller, kInfoMgrObjectHostController);
    CHWClass* hw = Context().HWClass(GetType());
    // All refusals come before the first change, so a refused call leaves the tree as it was. The
    // plug-in is selected last, once the object is known to be a host controller of this class.
    if (controllers == nullptr || position == kNoPosition || controller.Topology() != this || hw == nullptr ||
        !hw->SelectPlugin(controller.PluginIndex().pIM_SOIndex))
        return INFOMGR_STATUS_INVALID_PARAMETER;
    // What hangs below the controller: its remote devices and every disk
    // found below it or below them. Each forgets those of its ancestors.
    std::vector<CInfoMgr*> ancestors{&controller};
    if (const std::vector<CInfoMgr*>* remotes = controller.GetList(kInfoMgrObjectRemoteDevice))
        ancestors.insert(ancestors.end(), remotes->begin(), remotes->end());
    // An object's lists hold ancestors as well as children, so IsParent picks out the child lists.
    // A disk behind a remote device has to forget both that device and the controller.
    for (CInfoMgr* ancestor : ancestors)
        for (const InnerList& l : ancestor->Lists())
            if (CParentChild::IsParent(GetType(), ancestor->GetType(), l.type))
                for (CInfoMgr* m : l.items)
                    for (CInfoMgr* gone : ancestors) m->ForgetAncestor(*gone);

    // This walk sends no host controller request that would fill the path, so the identity, index
    // and plug-in are restored from the known object.
    IM_DEVICEPATH path{};
    controller.DeviceIdentityIs(path);
    path.wHostCtlrIndex = position;
    path.stSharedLibraryIndex = controller.PluginIndex();
    // Starting with two entries makes the walk end once the controller is popped, before it could
    // ask for the next controller.
    return Walk(path, {this, &controller}, controller.NextChild(0));
}

INFOMGR_STATUS CDeviceManager::Walk(IM_DEVICEPATH& path, std::vector<CInfoMgr*> parents, IM_DWORD childType) {
    // The walk's current parent P is the top of the stack; A is its type, B the type enumerated.
    const size_t depth = parents.size();
    IM_DWORD b = childType;
    // Each pass descends, advances a counter, moves to the next child type or pops a parent. As
    // each counter is bounded, the loop ends.
    for (;;) {
        CInfoMgr* p = parents.back();
        const IM_DWORD a = p->GetType();
        INFOMGR_STATUS status;
        CInfoMgr* found = DetectOne(path, *p, a, b, status);
        if (found != nullptr) {
            IM_DWORD c = found->NextChild(0);
            if (c != 0) {
                // The counter is not advanced on the way down, since requests for the children
                // must carry this object's index. It moves on when the object is popped.
                parents.push_back(found);
                b = c;
                continue;
            }
            g_IncrementInstance(path, b);  // a disk: look for its next sibling
            continue;
        }
        // The end of the host controllers ends the class. Failures still give success here, except
        // that Fibre Channel passes INVALID_PARAMETER on to the caller.
        if (p == this && b == kInfoMgrObjectHostController) {
            if (GetType() == kInfoMgrObjectFibreChannel && status == INFOMGR_STATUS_INVALID_PARAMETER) return status;
            return INFOMGR_STATUS_SUCCESS;
        }
        // Below the top level a failed request merely ends this child type; its status is dropped
        // and the next type is tried.
        if (IM_DWORD next = p->NextChild(b); next != 0) {
            b = next;
            continue;
        }
        // P is finished: count it and look for its next sibling below its own parent.
        g_IncrementInstance(path, a);
        parents.pop_back();
        if (parents.size() < depth) return INFOMGR_STATUS_SUCCESS;
        // The enumeration resumes in the grandparent at the type of the finished object, with the
        // counter already on its next sibling.
        b = a;
    }
}

}  // namespace infomgr
