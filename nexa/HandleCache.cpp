// Device handle caches of libNexa.
#include "HandleCache.h"

#include "InfoManager.h"

namespace nexa {

// Caches open device handles by controller and address so that repeated lookups need no new
// enumeration. The first Lookup for a controller calls Fill, which stores its devices under the
// key that KeyPolicy derives from their SCSI address. The cache owns the handles: callers borrow
// them, and Flush closes them, after which earlier results must not be used.
template <INFOMGR_OBJECT_TYPE ObjectType, typename KeyPolicy>
bool DeviceHandleCache<ObjectType, KeyPolicy>::Lookup(INFOMGR_HANDLE controller, Part part, INFOMGR_HANDLE& handle,
                                                      INFOMGR_STATUS& status) {
    handle = nullptr;
    if (!ProcessInfoManager().Usable()) {
        status = kStatusNotLoaded;
        return false;
    }
    if (!anyFilled_ || filled_.count(controller) == 0) Fill(controller);
    auto it = handles_.find({controller, part});
    if (it == handles_.end()) {
        status = INFOMGR_STATUS_NO_MORE_OBJECTS;
        return false;
    }
    handle = it->second;
    status = INFOMGR_STATUS_SUCCESS;
    return handle != nullptr;
}

template <INFOMGR_OBJECT_TYPE ObjectType, typename KeyPolicy>
void DeviceHandleCache<ObjectType, KeyPolicy>::Fill(INFOMGR_HANDLE controller) {
    for (IM_LONG index = 0; index <= kLastEnumerationIndex; ++index) {
        INFOMGR_HANDLE child = nullptr;
        const INFOMGR_STATUS s = im::Enum(controller, ObjectType, index, &child);
        // The end of the list, or a controller handle that names nothing at any index.
        if (s == INFOMGR_STATUS_NO_MORE_OBJECTS || s == INFOMGR_STATUS_INVALID_HANDLE) break;
        // A failure at one index does not end the walk; later devices may still be readable.
        if (s != INFOMGR_STATUS_SUCCESS || child == nullptr) continue;
        INFOMGR_SCSI_ADDRESSING_INFO address{};
        if (im::GetInfo(child, kInfoMgrInfoScsiAddressing, &address, sizeof address) != INFOMGR_STATUS_SUCCESS) {
            im::Close(child);  // not cached, so nothing would close it later
            continue;
        }
        auto [it, inserted] = handles_.try_emplace({controller, KeyPolicy::Key(address)}, child);
        // On a duplicate key try_emplace leaves the old handle in place, so it is closed before
        // being replaced.
        if (!inserted) {
            im::Close(it->second);  // the later device with this address wins
            it->second = child;
        }
    }
    // Marked even when no device was found, so a missing device is not searched for again until a
    // flush.
    filled_.insert(controller);
    anyFilled_ = true;
}

template <INFOMGR_OBJECT_TYPE ObjectType, typename KeyPolicy>
void DeviceHandleCache<ObjectType, KeyPolicy>::Flush() {
    // Handles are closed before the map is cleared, since it holds the cache's record of them.
    for (auto& [key, handle] : handles_) im::Close(handle);
    handles_.clear();
    filled_.clear();
    anyFilled_ = false;
}

// The member templates are defined in this source file, so both variants are instantiated here for
// other files to link against.
template class DeviceHandleCache<kInfoMgrObjectPhysicalDisk, PhysicalKey>;
template class DeviceHandleCache<kInfoMgrObjectLogicalDisk, LogicalKey>;

PhysicalDeviceHandleCache& ProcessPhysicalDeviceCache() {
    static PhysicalDeviceHandleCache cache;
    return cache;
}

LogicalDriveHandleCache& ProcessLogicalDriveCache() {
    static LogicalDriveHandleCache cache;
    return cache;
}

bool GetPhysicalDeviceInfoManagerHandle(INFOMGR_HANDLE controller, std::uint8_t bus, std::uint8_t target,
                                        INFOMGR_HANDLE& handle, INFOMGR_STATUS& status) {
    // Bus and target share one 16-bit key: bus 1, target 5 gives 261. It must agree with the key
    // PhysicalKey builds in Fill.
    return ProcessPhysicalDeviceCache().Lookup(controller, static_cast<std::uint16_t>(bus * 256 + target), handle,
                                               status);
}

bool GetLogicalDriveInfoManagerHandle(INFOMGR_HANDLE controller, std::uint8_t drive, INFOMGR_HANDLE& handle,
                                      INFOMGR_STATUS& status) {
    return ProcessLogicalDriveCache().Lookup(controller, drive, handle, status);
}

void FlushInfoManagerHandleCache() {
    ProcessLogicalDriveCache().Flush();
    ProcessPhysicalDeviceCache().Flush();
}

}  // namespace nexa
