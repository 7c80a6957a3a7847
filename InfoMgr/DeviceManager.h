// Class objects (Fibre Channel, host array, host SCSI): the root of each class's tree,
// owner of its device objects, and the depth-first detection through the plug-ins.
#ifndef INFOMGR_DEVICEMANAGER_H
#define INFOMGR_DEVICEMANAGER_H

#include <memory>
#include <vector>

#include "DeviceObject.h"
#include "ObjectTree.h"

namespace infomgr {

// Detection never asks for more positions than enumeration can reach below one parent,
// so a plug-in that never says "no more" cannot hang it.
inline constexpr IM_DWORD kMaxDetectedPerParent = 256;

class CDeviceManager : public CInfoMgr {
public:
    // Builds the class object of class 1, 2 or 3 and loads the class's plug-ins once more.
    CDeviceManager(ProcessContext& context, IM_DWORD classType);

    // Detection from an empty device path.
    INFOMGR_STATUS IMBX_OpenObject() override;
    INFOMGR_STATUS IMBX_GetObjectInfo(CInfoMgrHandle* h, IM_LONG infoType, IM_LONG flags, void* buffer,
                                      IM_DWORD* length) override;
    // The walk of the class from the given position to the end.
    INFOMGR_STATUS DetectChild(IM_DEVICEPATH& path, CInfoMgr* parent, IM_DWORD parentType, IM_DWORD childType);
    // The walk below one host controller of the class, found again as the last
    // detection numbered it: what was found below it loses it as an ancestor
    // and regains it when found again; the other controllers' objects stay as
    // they are. INVALID_PARAMETER when the object is no host controller of
    // this class or its plug-in is gone.
    INFOMGR_STATUS DetectBelow(CInfoMgr& controller);

private:
    // Sends the enumeration request for type below the current parent; null when nothing answered.
    CInfoMgr* DetectOne(IM_DEVICEPATH& path, CInfoMgr& parent, IM_DWORD parentType, IM_DWORD type,
                        INFOMGR_STATUS& status);
    CInfoMgr* Adopt(std::unique_ptr<CDevice> object, CInfoMgr& parent);
    // The depth-first walk from the top of parents, which ends when the stack
    // falls below its starting depth.
    INFOMGR_STATUS Walk(IM_DEVICEPATH& path, std::vector<CInfoMgr*> parents, IM_DWORD childType);

    std::vector<std::unique_ptr<CDevice>> devices_;  // never destroyed while the class lives
};

class CFCDeviceManager final : public CDeviceManager {
public:
    explicit CFCDeviceManager(ProcessContext& context) : CDeviceManager(context, kInfoMgrObjectFibreChannel) {}
};
class CArrayDeviceManager final : public CDeviceManager {
public:
    explicit CArrayDeviceManager(ProcessContext& context) : CDeviceManager(context, kInfoMgrObjectHostArray) {}
};
class CSCSIDeviceManager final : public CDeviceManager {
public:
    explicit CSCSIDeviceManager(ProcessContext& context) : CDeviceManager(context, kInfoMgrObjectHostSCSI) {}
};

// The class object of class 1, 2 or 3; null for any other number.
std::unique_ptr<CDeviceManager> MakeClassObject(ProcessContext& context, IM_DWORD classType);

// Advances the detection counters after an object of type and its subtree are done.
void g_IncrementInstance(IM_DEVICEPATH& path, IM_DWORD type);

}  // namespace infomgr

#endif  // INFOMGR_DEVICEMANAGER_H
