// Routes of a request: one ancestor per level for the target object of a handle, written
// into a device path, and the odometer that steps through the alternative routes.
#ifndef INFOMGR_PATH_H
#define INFOMGR_PATH_H

#include <vector>

#include "ObjectTree.h"
#include "Status.h"

namespace infomgr {

enum LIST_STATE : IM_BYTE { kLevelFixed = 0, kLevelMoved = 1, kLevelStart = 2 };

struct DeviceAttribute {
    CInfoMgr* object = nullptr;
    LIST_STATE state = kLevelStart;
    IM_DWORD type = 0;
};

class CPath {
public:
    // Builds the levels for the handle's object and writes the first route into path.
    CPath(const CInfoMgrHandle& handle, IM_DEVICEPATH& path);

    // The next route written into path: 0, kRoutesExhausted, or BAD_ARGUMENT for a null path.
    INFOMGR_STATUS NextPath(IM_DEVICEPATH* path);
    CInfoMgr* GetDevice(IM_DWORD type) const;
    const std::vector<DeviceAttribute>& Levels() const { return levels_; }

private:
    void WriteRoute(IM_DEVICEPATH& path) const;
    IM_WORD PositionBelow(const CInfoMgr* x, IM_DWORD parentType) const;

    std::vector<DeviceAttribute> levels_;
    CInfoMgr* target_;
    IM_DWORD targetType_;
};

}  // namespace infomgr

#endif  // INFOMGR_PATH_H
