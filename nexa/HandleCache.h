// The process-wide caches of physical-device and logical-drive handles, keyed by the
// controller's information-manager handle and the device's SCSI address.
#ifndef NEXA_HANDLECACHE_H
#define NEXA_HANDLECACHE_H

#include <cstdint>
#include <map>
#include <set>

#include "infomgr/InfoMgr.h"

namespace nexa {

// A key of two parts, ordered by the first, then the second.
template <typename A, typename B>
struct TwoComposition {
    A first;
    B second;
    bool operator<(const TwoComposition& o) const {
        return first < o.first || (!(o.first < first) && second < o.second);
    }
};

// Enumeration indexes are one byte: the fill never looks past this one.
inline constexpr IM_LONG kLastEnumerationIndex = 255;

// Handles of one object type below each controller, filled on the controller's first
// lookup and kept open until the next flush. KeyPolicy::Key (address) gives the key part.
template <INFOMGR_OBJECT_TYPE ObjectType, typename KeyPolicy>
class DeviceHandleCache {
public:
    using Part = typename KeyPolicy::Part;

    // True with the device's handle and status 0; false with status 3 when the
    // controller has no such device, or another status when the manager is not loaded.
    bool Lookup(INFOMGR_HANDLE controller, Part part, INFOMGR_HANDLE& handle, INFOMGR_STATUS& status);
    // Closes every cached handle and forgets every controller.
    void Flush();

private:
    void Fill(INFOMGR_HANDLE controller);

    std::map<TwoComposition<INFOMGR_HANDLE, Part>, INFOMGR_HANDLE> handles_;
    std::set<INFOMGR_HANDLE> filled_;
    bool anyFilled_ = false;
};

struct PhysicalKey {
    using Part = std::uint16_t;
    static Part Key(const INFOMGR_SCSI_ADDRESSING_INFO& a) { return static_cast<Part>(a.bBus * 256 + a.bTargetID); }
};
struct LogicalKey {
    using Part = std::uint8_t;
    static Part Key(const INFOMGR_SCSI_ADDRESSING_INFO& a) { return a.bTargetID; }
};

using PhysicalDeviceHandleCache = DeviceHandleCache<kInfoMgrObjectPhysicalDisk, PhysicalKey>;
using LogicalDriveHandleCache = DeviceHandleCache<kInfoMgrObjectLogicalDisk, LogicalKey>;

// The two caches of the process.
PhysicalDeviceHandleCache& ProcessPhysicalDeviceCache();
LogicalDriveHandleCache& ProcessLogicalDriveCache();

bool GetPhysicalDeviceInfoManagerHandle(INFOMGR_HANDLE controller, std::uint8_t bus, std::uint8_t target,
                                        INFOMGR_HANDLE& handle, INFOMGR_STATUS& status);
bool GetLogicalDriveInfoManagerHandle(INFOMGR_HANDLE controller, std::uint8_t drive, INFOMGR_HANDLE& handle,
                                      INFOMGR_STATUS& status);
// Flushes the logical-drive cache, then the physical-device cache.
void FlushInfoManagerHandleCache();

}  // namespace nexa

#endif  // NEXA_HANDLECACHE_H
