// The object tree: the base of every information-manager object (CInfoMgr) with its
// lists of related objects, and the handles given to callers.
#ifndef INFOMGR_OBJECTTREE_H
#define INFOMGR_OBJECTTREE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <unordered_map>
#include <vector>

#include "ParentChild.h"
#include "infomgr/IMPlugin.h"

namespace infomgr {

class CInfoMgr;
class CDeviceManager;
class ProcessContext;

// What an INFOMGR_HANDLE stands for.
struct CInfoMgrHandle {
    CInfoMgrHandle* parent = nullptr;  // null for a class handle
    CInfoMgr* object = nullptr;
    IM_LONG openChildren = 0;
    bool closed = false;
    IM_LONG storedChildren = 0;      // children not yet released, open or closed
    INFOMGR_HANDLE value = nullptr;  // what the caller holds; null once released
};

// Owns every handle storage; a handle is known from its creation until its storage is released.
// Handles are slots of a table: the value a caller holds carries the slot's index and the
// generation of its current use, so a value is checked without a search, and a released
// value stays refused when its slot is used again.
class HandleTable {
public:
    // A new open handle; the caller is given its value.
    CInfoMgrHandle* Create(CInfoMgrHandle* parent, CInfoMgr* object);
    // The open handle behind h, or null (null, never issued, or already closed).
    CInfoMgrHandle* Find(INFOMGR_HANDLE h);
    // 0, or INVALID_HANDLE for a handle that is null, never issued or already closed.
    INFOMGR_STATUS Close(INFOMGR_HANDLE h);
    size_t StoredCount() const { return stored_; }

private:
    struct Slot {
        CInfoMgrHandle handle;
        std::uint32_t generation = 0;  // of the current or last use; 0 is never issued
    };
    // The stored handle behind h, open or closed, or null.
    CInfoMgrHandle* Stored(INFOMGR_HANDLE h);
    // Releases h's storage, and its closed ancestors that nothing stored refers to any more.
    void Release(CInfoMgrHandle* h);
    std::deque<Slot> slots_;  // grows at the end: a handle's address stays while it is stored
    std::vector<std::uint32_t> free_;
    size_t stored_ = 0;
};

// Positions of objects in a list are 16-bit counts; this one means "not there".
inline constexpr IM_WORD kNoPosition = 0xFFFF;
// Enumeration reaches positions 0 to 255 only.
inline constexpr IM_LONG kEnumerablePositions = 256;

class CInfoMgr {
public:
    struct InnerList {
        IM_DWORD type;
        std::vector<CInfoMgr*> items;
    };

    // path may be null (class and system objects); hasList false for the system objects.
    CInfoMgr(ProcessContext& context, IM_DWORD ownType, IM_DWORD classType, const IM_DEVICEPATH* path,
             bool hasList = true);
    virtual ~CInfoMgr() = default;
    CInfoMgr(const CInfoMgr&) = delete;
    CInfoMgr& operator=(const CInfoMgr&) = delete;

    virtual IM_DWORD NextChild(IM_DWORD type) const;
    virtual IM_DWORD Parent() const;
    virtual IM_DWORD NextParent(IM_DWORD type) const;
    virtual INFOMGR_STATUS IsSupportedEnumeration(IM_DWORD childType) const;
    // Writes the object's identity fields into a path (device objects only).
    virtual void DeviceIdentityIs(IM_DEVICEPATH&) const {}
    // The identity rule of the object's kind; objects without identity equal nothing.
    virtual bool SameDevice(const CInfoMgr&) const { return false; }
    // Equal for any two objects that SameDevice finds the same.
    virtual size_t IdentityHash() const { return 0; }
    bool State() const { return hasList_; }

    virtual INFOMGR_STATUS IMBX_OpenObject() { return INFOMGR_STATUS_NOT_IMPLEMENTED; }
    virtual INFOMGR_STATUS IMBX_GetObjectInfo(CInfoMgrHandle* h, IM_LONG infoType, IM_LONG flags, void* buffer,
                                              IM_DWORD* length);
    virtual INFOMGR_STATUS IMBX_ControlObject(CInfoMgrHandle* h, IM_LONG code, IM_DWORD direction, void* buffer,
                                              IM_DWORD* length, void* extra, IM_DWORD extraLength);
    virtual INFOMGR_STATUS IMBX_SetObjectInfo(CInfoMgrHandle* h, IM_LONG setType, IM_LONG reserved, void* buffer,
                                              IM_DWORD* length);
    virtual INFOMGR_STATUS IMBX_EnumObject(CInfoMgrHandle* h, IM_DWORD childType, IM_LONG index,
                                           CInfoMgrHandle** child);

    // Lists.
    const std::vector<CInfoMgr*>* GetList(IM_DWORD type) const;
    const std::vector<InnerList>& Lists() const { return lists_; }
    INFOMGR_STATUS AddToList(CInfoMgr* other, IM_DWORD type);
    // An object equal to obj (identity rules) in the list of type, or null.
    CInfoMgr* FindEqual(const CInfoMgr& obj, IM_DWORD type) const;
    bool IsExist(const CInfoMgr& obj, IM_DWORD type) const { return FindEqual(obj, type) != nullptr; }
    IM_WORD GetPosition(const CInfoMgr* obj, IM_DWORD type) const;
    void DetectionPath(const CInfoMgr& parent);
    void UpdateList(const CInfoMgr& other);
    INFOMGR_STATUS UpdateParent(IM_DWORD type);
    void DeleteParentLists();
    void PurgeAllPLists();
    // Drops ancestor from the object's ancestor lists.
    void ForgetAncestor(const CInfoMgr& ancestor);
    // The list of type Parent(), or of NextParent(Parent()); null when neither exists.
    const std::vector<CInfoMgr*>* GetPList() const;

    IM_DWORD GetType() const { return ownType_; }
    IM_DWORD ClassType() const { return classType_; }
    CInfoMgr* Topology() const;
    CInfoMgr* IsDeviceExistInTopology(const CInfoMgr& obj) const;
    const IM_SHAREDLIBRARYINDEX& PluginIndex() const { return pluginIndex_; }
    void SetPluginIndex(const IM_SHAREDLIBRARYINDEX& index) { pluginIndex_ = index; }
    ProcessContext& Context() const { return context_; }

protected:
    InnerList* MutableList(IM_DWORD type);

private:
    ProcessContext& context_;
    IM_DWORD ownType_;
    IM_DWORD classType_;
    bool hasList_;
    IM_SHAREDLIBRARYINDEX pluginIndex_{};
    std::vector<InnerList> lists_;

    // Where each object of a list stands, by identity hash and by address, so
    // that a rediscovered device is found without comparing it with every
    // device of its class. Lists only grow or are emptied: the index takes in
    // what was appended since, and an emptied list drops its index.
    struct ListIndex {
        size_t indexed = 0;
        std::unordered_multimap<size_t, size_t> byIdentity;
        std::unordered_map<const CInfoMgr*, size_t> byAddress;
    };
    static constexpr size_t kUnindexedListSize = 8;
    const ListIndex& IndexOf(IM_DWORD type, const std::vector<CInfoMgr*>& items) const;
    mutable std::unordered_map<IM_DWORD, ListIndex> indexes_;
};

}  // namespace infomgr

#endif  // INFOMGR_OBJECTTREE_H
