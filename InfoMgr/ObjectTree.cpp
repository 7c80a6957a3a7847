// Lists of related objects, the merge rules that keep them, enumeration and handles.
#include "ObjectTree.h"

#include <algorithm>

#include "Process.h"

namespace infomgr {

namespace {

// A value is the slot's index plus one in the low half and the generation in the high half,
// so null and small numbers are never issued.
static_assert(sizeof(std::uintptr_t) >= 2 * sizeof(std::uint32_t), "a handle value holds index and generation");

// For example, index 4 in its second use gives 0x200000005: generation 2 in the high half, 4 + 1
// in the low half.
INFOMGR_HANDLE HandleValue(std::uint32_t index, std::uint32_t generation) {
    return reinterpret_cast<INFOMGR_HANDLE>(std::uintptr_t{generation} << 32 | (std::uintptr_t{index} + 1));
}

// The slot index a value names; out of range for null.
std::size_t SlotIndex(INFOMGR_HANDLE h) {
    // Undoes the plus one of HandleValue: 0x200000005 gives 4. Null wraps around to all ones, and
    // the mask leaves 0xFFFFFFFF.
    return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(h) - 1) & 0xFFFFFFFFu);
}

}  // namespace

// Takes the most recently released slot, or a new one at the end when none is free. A null parent
// makes a class handle, which no counter records except the table's own.
CInfoMgrHandle* HandleTable::Create(CInfoMgrHandle* parent, CInfoMgr* object) {
    std::uint32_t index;
    if (free_.empty()) {
        index = static_cast<std::uint32_t>(slots_.size());
        slots_.emplace_back();
    } else {
        index = free_.back();
        free_.pop_back();
    }
    Slot& slot = slots_[index];
    // Raised before the value is formed: a new slot starts at generation 1, and a reused slot
    // issues a value that differs from all its earlier ones.
    ++slot.generation;
    slot.handle = CInfoMgrHandle{parent, object, 0, false, 0, HandleValue(index, slot.generation)};
    ++stored_;
    // The two counters fall at different times: openChildren when the child is closed,
    // storedChildren when its storage is released.
    if (parent != nullptr) {
        ++parent->openChildren;
        ++parent->storedChildren;
    }
    return &slot.handle;
}

CInfoMgrHandle* HandleTable::Stored(INFOMGR_HANDLE h) {
    const std::size_t index = SlotIndex(h);
    if (h == nullptr || index >= slots_.size()) return nullptr;
    CInfoMgrHandle& stored = slots_[index].handle;
    // Comparing the whole value also checks the generation: an old 0x100000005 is refused once
    // slot 4 holds 0x200000005. A released slot holds null and matches no value.
    return stored.value == h ? &stored : nullptr;
}

// Stored also returns closed handles that are kept for their descendants; those are refused here,
// so a caller cannot use them again.
CInfoMgrHandle* HandleTable::Find(INFOMGR_HANDLE h) {
    CInfoMgrHandle* stored = Stored(h);
    if (stored == nullptr || stored->closed || stored->object == nullptr) return nullptr;
    return stored;
}

INFOMGR_STATUS HandleTable::Close(INFOMGR_HANDLE raw) {
    CInfoMgrHandle* h = Stored(raw);
    // Refusing a second close also keeps the parent's openChildren from being lowered twice.
    if (h == nullptr || h->closed) return INFOMGR_STATUS_INVALID_HANDLE;
    if (h->parent != nullptr) --h->parent->openChildren;
    h->closed = true;
    // With children still stored the handle is only marked closed; Release frees it later, when
    // its last stored child goes.
    if (h->storedChildren == 0) Release(h);
    return INFOMGR_STATUS_SUCCESS;
}

void HandleTable::Release(CInfoMgrHandle* h) {
    // A closed handle stays while any child is stored, open or closed: the route walk of
    // an open descendant follows the whole chain up to the class handle.
    while (h != nullptr) {
        // Parent and index are read first, because the reset below wipes both the link and the
        // value they come from.
        CInfoMgrHandle* parent = h->parent;
        const std::uint32_t index = static_cast<std::uint32_t>(SlotIndex(h->value));
        *h = CInfoMgrHandle{};
        --stored_;
        // A slot whose generations are used up is not used again.
        if (slots_[index].generation != UINT32_MAX) free_.push_back(index);
        if (parent == nullptr) return;
        --parent->storedChildren;
        // The walk goes on only through closed parents left without stored children. If A and its
        // child B were closed while B's child C was open, closing C releases C, then B, then A.
        if (!parent->closed || parent->storedChildren != 0) return;
        h = parent;
    }
}

CInfoMgr::CInfoMgr(ProcessContext& context, IM_DWORD ownType, IM_DWORD classType, const IM_DEVICEPATH* path,
                   bool hasList)
    : context_(context), ownType_(ownType), classType_(classType), hasList_(hasList) {
    if (path != nullptr) pluginIndex_ = path->stSharedLibraryIndex;
}

// This and the next three methods hold no rules of their own: CParentChild answers from the
// object's class type and own type, so the same kind of object can have other relatives in another
// class.
IM_DWORD CInfoMgr::NextChild(IM_DWORD type) const { return CParentChild::Child(classType_, ownType_, type); }
IM_DWORD CInfoMgr::Parent() const { return CParentChild::Parent(classType_, ownType_); }
IM_DWORD CInfoMgr::NextParent(IM_DWORD type) const { return CParentChild::NextParent(classType_, ownType_, type); }
INFOMGR_STATUS CInfoMgr::IsSupportedEnumeration(IM_DWORD childType) const {
    return CParentChild::Validate(classType_, ownType_, childType);
}

INFOMGR_STATUS CInfoMgr::IMBX_GetObjectInfo(CInfoMgrHandle*, IM_LONG, IM_LONG, void*, IM_DWORD*) {
    return INFOMGR_STATUS_UNSUPPORTED;
}
INFOMGR_STATUS CInfoMgr::IMBX_ControlObject(CInfoMgrHandle*, IM_LONG, IM_DWORD, void*, IM_DWORD*, void*, IM_DWORD) {
    return INFOMGR_STATUS_UNSUPPORTED;
}
INFOMGR_STATUS CInfoMgr::IMBX_SetObjectInfo(CInfoMgrHandle*, IM_LONG, IM_LONG, void*, IM_DWORD*) {
    return INFOMGR_STATUS_UNSUPPORTED;
}

INFOMGR_STATUS CInfoMgr::IMBX_EnumObject(CInfoMgrHandle* h, IM_DWORD childType, IM_LONG index, CInfoMgrHandle** child) {
    if (h == nullptr || h->object == nullptr) return INFOMGR_STATUS_INVALID_HANDLE;
    INFOMGR_STATUS legal = IsSupportedEnumeration(childType);
    // These two statuses reach the caller unchanged; any other refusal, or an object without
    // lists, becomes INVALID_PARAMETER.
    if (legal == INFOMGR_STATUS_NOT_IMPLEMENTED || legal == INFOMGR_STATUS_UNSUPPORTED) return legal;
    if (legal != INFOMGR_STATUS_SUCCESS || !State()) return INFOMGR_STATUS_INVALID_PARAMETER;
    // Done after the legality check, which must see the type the caller asked for; from here on
    // only the list to read changes.
    if (childType == kInfoMgrObjectRemoteController) childType = kInfoMgrObjectRemoteDevice;
    const std::vector<CInfoMgr*>* list = GetList(childType);
    // The sign is tested before the cast, which would turn -1 into a huge position. Index 256 ends
    // the enumeration even when the list is longer.
    if (list == nullptr || index < 0 || index >= kEnumerablePositions || static_cast<size_t>(index) >= list->size())
        return INFOMGR_STATUS_NO_MORE_OBJECTS;
    *child = context_.Handles().Create(h, (*list)[static_cast<size_t>(index)]);
    return INFOMGR_STATUS_SUCCESS;
}

// Null means no list of this type was ever made, while an emptied list is returned empty. The
// pointer leads into lists_, so adding an object of a new type can invalidate it.
const std::vector<CInfoMgr*>* CInfoMgr::GetList(IM_DWORD type) const {
    for (const InnerList& l : lists_)
        if (l.type == type) return &l.items;
    return nullptr;
}

CInfoMgr::InnerList* CInfoMgr::MutableList(IM_DWORD type) {
    for (InnerList& l : lists_)
        if (l.type == type) return &l;
    return nullptr;
}

// Adding an object that is already held succeeds and changes nothing. Only the address counts
// here; callers that want to merge equal devices check IsExist first, as UpdateList does.
INFOMGR_STATUS CInfoMgr::AddToList(CInfoMgr* other, IM_DWORD type) {
    if (other == nullptr || type == 0) return INFOMGR_STATUS_BAD_ARGUMENT;
    if (!hasList_) return INFOMGR_STATUS_INVALID_PARAMETER;
    InnerList* list = MutableList(type);
    if (list == nullptr) list = &lists_.emplace_back(InnerList{type, {}});
    const bool held = list->items.size() <= kUnindexedListSize
                          ? std::find(list->items.begin(), list->items.end(), other) != list->items.end()
                          : IndexOf(type, list->items).byAddress.count(other) != 0;
    if (!held) list->items.push_back(other);
    return INFOMGR_STATUS_SUCCESS;
}

// Brings the index up to date before use: with 9 positions indexed and 12 items, only 9, 10 and 11
// are added. It relies on indexed positions never moving, so code that removes items must drop the
// index.
const CInfoMgr::ListIndex& CInfoMgr::IndexOf(IM_DWORD type, const std::vector<CInfoMgr*>& items) const {
    ListIndex& index = indexes_[type];
    // A list shorter than its index has lost items, so the index is built anew.
    if (items.size() < index.indexed) index = ListIndex{};
    for (; index.indexed < items.size(); ++index.indexed) {
        const CInfoMgr* m = items[index.indexed];
        index.byIdentity.emplace(m->IdentityHash(), index.indexed);
        index.byAddress.emplace(m, index.indexed);  // keeps the first position
    }
    return index;
}

// The first object of the list, in list order, that is obj or equal to it.
CInfoMgr* CInfoMgr::FindEqual(const CInfoMgr& obj, IM_DWORD type) const {
    const std::vector<CInfoMgr*>* list = GetList(type);
    if (list == nullptr) return nullptr;
    // A short list (an object's ancestors) is cheaper to walk than to index.
    if (list->size() <= kUnindexedListSize) {
        for (CInfoMgr* m : *list)
            if (m == &obj || m->SameDevice(obj)) return m;
        return nullptr;
    }
    const ListIndex& index = IndexOf(type, *list);
    // The list's size stands for "nothing found", as it is larger than any position.
    size_t best = list->size();
    if (const auto at = index.byAddress.find(&obj); at != index.byAddress.end()) best = at->second;
    const auto [from, to] = index.byIdentity.equal_range(obj.IdentityHash());
    for (auto it = from; it != to; ++it)
        if (it->second < best && (*list)[it->second]->SameDevice(obj)) best = it->second;
    return best < list->size() ? (*list)[best] : nullptr;
}

IM_WORD CInfoMgr::GetPosition(const CInfoMgr* obj, IM_DWORD type) const {
    const std::vector<CInfoMgr*>* list = GetList(type);
    if (list == nullptr || obj == nullptr) return kNoPosition;
    auto it = std::find(list->begin(), list->end(), obj);
    // Position 65535 would read as kNoPosition, so 65534 is the highest one reported.
    if (it == list->end() || it - list->begin() >= kNoPosition) return kNoPosition;
    return static_cast<IM_WORD>(it - list->begin());
}

// Takes over the newest entry of each of the parent's lists whose type is an ancestor type for
// this object. UpdateParent puts an object into its own list, so a parent that has been through it
// can be picked up here as well.
void CInfoMgr::DetectionPath(const CInfoMgr& parent) {
    for (const InnerList& l : parent.lists_) {
        if (l.items.empty() || !CParentChild::IsParent(classType_, l.type, ownType_)) continue;
        // A host-array controller's remote devices are its children, not ancestors of its own disks.
        if (classType_ == kInfoMgrObjectHostArray && parent.ownType_ == kInfoMgrObjectHostController &&
            l.type == kInfoMgrObjectRemoteDevice)
            continue;
        AddToList(l.items.back(), l.type);
    }
}

// Merges by identity, not address: when an equal device is already listed, that object stays and
// the other one is not added.
void CInfoMgr::UpdateList(const CInfoMgr& other) {
    for (const InnerList& l : other.lists_)
        for (CInfoMgr* m : l.items)
            if (!IsExist(*m, l.type)) AddToList(m, l.type);
}

// Enters the object in its own list and then in the list of the newest ancestor of each kind. The
// ancestor lists must be filled beforehand, as DetectionPath does. A failure stops the loop, and
// entries already made remain.
INFOMGR_STATUS CInfoMgr::UpdateParent(IM_DWORD type) {
    if (!hasList_) return INFOMGR_STATUS_INVALID_PARAMETER;
    INFOMGR_STATUS st = AddToList(this, ownType_);
    if (st != INFOMGR_STATUS_SUCCESS) return st;
    // Copy the lasts first: adding to an ancestor's list never changes this object's lists,
    // except when the ancestor is this object, which IsParent excludes.
    std::vector<CInfoMgr*> lasts;
    for (const InnerList& l : lists_)
        if (!l.items.empty() && CParentChild::IsParent(classType_, l.items.back()->ownType_, type))
            lasts.push_back(l.items.back());
    for (CInfoMgr* m : lasts)
        if ((st = m->AddToList(this, type)) != INFOMGR_STATUS_SUCCESS) return st;
    return INFOMGR_STATUS_SUCCESS;
}

// The class list is spared, because Topology finds the class object through it.
void CInfoMgr::DeleteParentLists() {
    for (InnerList& l : lists_)
        if (!IsClassType(l.type) && CParentChild::IsParent(classType_, l.type, ownType_)) {
            l.items.clear();
            // The index must go with the items: if the list grew back to its old size, IndexOf
            // would see no shrinkage and keep the old positions.
            indexes_.erase(l.type);
        }
}

void CInfoMgr::PurgeAllPLists() {
    for (InnerList& l : lists_)
        for (CInfoMgr* m : l.items) m->DeleteParentLists();
}

// Matches by address, so an equal but distinct ancestor stays, and the remaining entries keep
// their order. Removal shifts later positions, which is why the index is dropped too.
void CInfoMgr::ForgetAncestor(const CInfoMgr& ancestor) {
    for (InnerList& l : lists_)
        if (l.type == ancestor.ownType_ && !IsClassType(l.type) &&
            CParentChild::IsParent(classType_, l.type, ownType_)) {
            std::erase_if(l.items, [&ancestor](const CInfoMgr* m) { return m == &ancestor; });
            indexes_.erase(l.type);
        }
}

// The next ancestor type is tried only when the parent list was never made; an empty parent list
// is returned as it is.
const std::vector<CInfoMgr*>* CInfoMgr::GetPList() const {
    IM_DWORD parent = Parent();
    if (const std::vector<CInfoMgr*>* list = GetList(parent)) return list;
    IM_DWORD next = NextParent(parent);
    return next == 0 ? nullptr : GetList(next);
}

CInfoMgr* CInfoMgr::Topology() const {
    for (const InnerList& l : lists_)
        if (IsClassType(l.type)) return l.items.empty() ? nullptr : l.items.front();
    return nullptr;
}

// Searches the class object's list of obj's own type; the result may be obj itself or another
// object for the same device.
CInfoMgr* CInfoMgr::IsDeviceExistInTopology(const CInfoMgr& obj) const {
    CInfoMgr* top = Topology();
    return top == nullptr ? nullptr : top->FindEqual(obj, obj.ownType_);
}

}  // namespace infomgr
