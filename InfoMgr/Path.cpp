// Route levels, route writing and the odometer over the levels that are not fixed.
#include "Path.h"

#include <algorithm>
#include <cstring>

namespace infomgr {
namespace {

// Picks one object for each level between the class and the target, writes their positions and
// identities into a device path, and steps through the other combinations. This list sets the
// order of the levels, outermost first, and so also which free level NextPath turns fastest.
// Levels named by the handle chain stay fixed; the others start at the front of the target's list
// for that type. WriteRoute looks positions up in levels_, so a level has to be changed before the
// route is written.
constexpr IM_DWORD kLevelOrder[] = {1, 2, 3, 0x8000, 0x8001, 0x8007, 0x8002, 0x8005, 0x8003};

}  // namespace

CPath::CPath(const CInfoMgrHandle& handle, IM_DEVICEPATH& path)
    : target_(handle.object), targetType_(handle.object->GetType()) {
    const IM_DWORD classType = target_->ClassType();
    for (IM_DWORD type : kLevelOrder) {
        const std::vector<CInfoMgr*>* list = target_->GetList(type);
        if (list == nullptr) continue;
        // Keeps class types, the target's own type and its ancestors. A Fibre Channel remote
        // device thus gets no chassis level, even if it has a list of chassis.
        if (!IsClassType(type) && type != targetType_ && !CParentChild::IsParent(classType, type, targetType_))
            continue;
        DeviceAttribute level;
        level.type = type;
        // The walk starts at the handle itself, so the target fixes its own level. Closed handles
        // further up still count, which is why they must remain stored while a descendant is open.
        for (const CInfoMgrHandle* h = &handle; h != nullptr; h = h->parent) {
            if (h->object != nullptr && h->object->GetType() == type) {
                level.object = h->object;
                level.state = kLevelFixed;
                break;
            }
        }
        if (level.state != kLevelFixed && !list->empty()) level.object = list->front();
        levels_.push_back(level);
    }
    WriteRoute(path);
}

CInfoMgr* CPath::GetDevice(IM_DWORD type) const {
    for (const DeviceAttribute& level : levels_)
        if (level.object != nullptr && level.object->GetType() == type) return level.object;
    return nullptr;
}

// The result depends on the current route: it is the place of x in the list of whichever
// parentType object the route holds now.
IM_WORD CPath::PositionBelow(const CInfoMgr* x, IM_DWORD parentType) const {
    const CInfoMgr* parent = GetDevice(parentType);
    return parent == nullptr ? kNoPosition : parent->GetPosition(x, x->GetType());
}

void CPath::WriteRoute(IM_DEVICEPATH& path) const {
    // Stale fields of an earlier route or of the plug-in's answer go first.
    std::memset(&path, 0, sizeof path);
    for (const DeviceAttribute& level : levels_) {
        const CInfoMgr* x = level.object;
        if (x == nullptr) {
            // No object known at this level: an index no plug-in can take for a real one.
            if (level.type == kInfoMgrObjectHostController) path.wHostCtlrIndex = kNoPosition;
            continue;
        }
        const IM_DWORD type = x->GetType();
        switch (type) {
            case kInfoMgrObjectHostController: path.wHostCtlrIndex = PositionBelow(x, x->Parent()); break;
            case kInfoMgrObjectRemoteDevice:
                path.dwRemoteDeviceIndex = path.dwRemoteCtlrIndex = PositionBelow(x, x->Parent());
                break;
            case kInfoMgrObjectChassis: path.dwChassisIndex = PositionBelow(x, x->Parent()); break;
            case kInfoMgrObjectPhysicalDisk:
            case kInfoMgrObjectLogicalDisk: {
                IM_WORD position;
                if (x->ClassType() == kInfoMgrObjectFibreChannel) {
                    // Disks are counted across all chassis of the remote device, so the first disk
                    // of a second chassis does not start again at 0.
                    position = PositionBelow(x, kInfoMgrObjectRemoteDevice);
                } else {
                    IM_DWORD parentType = x->Parent();
                    // A host-array disk attached directly to the controller has no remote device
                    // on its route, so its position is taken below the controller instead.
                    if (GetDevice(parentType) == nullptr) parentType = x->NextParent(parentType);
                    position = PositionBelow(x, parentType);
                }
                (type == kInfoMgrObjectPhysicalDisk ? path.dwPhyDrvIndex : path.dwLogDrvIndex) = position;
                break;
            }
            default: break;  // class types: the route's class
        }
        x->DeviceIdentityIs(path);
    }
    // The clearing above wiped this field too, so it is filled again for each route.
    path.stSharedLibraryIndex = target_->PluginIndex();
}

// Works like an odometer: with two controllers and two chassis free, the positions run (0,0),
// (1,0), (0,1), (1,1). When every free level has wrapped, the levels are back at their fronts but
// the path keeps the last route, and a further call would begin the round again.
INFOMGR_STATUS CPath::NextPath(IM_DEVICEPATH* path) {
    if (path == nullptr) return INFOMGR_STATUS_BAD_ARGUMENT;
    path->stSharedLibraryIndex = target_->PluginIndex();
    for (DeviceAttribute& level : levels_) {
        if (level.state == kLevelFixed) continue;
        const std::vector<CInfoMgr*>* list = target_->GetList(level.type);
        if (list == nullptr || list->empty()) continue;
        auto it = std::find(list->begin(), list->end(), level.object);
        level.state = kLevelMoved;
        if (it != list->end() && ++it != list->end()) {
            level.object = *it;
            WriteRoute(*path);
            return INFOMGR_STATUS_SUCCESS;
        }
        level.object = list->front();  // carry into the next level
    }
    return kRoutesExhausted;
}

}  // namespace infomgr
