// Parent-child tables of the three hardware classes.
#include "ParentChild.h"

#include <span>

namespace infomgr {
namespace {

// Answers which object types stand above or below one another by scanning constant tables from the
// top, so the order of the rows is part of each answer. The immediate-child rows serve walks in
// which the caller passes the last result back in until it gets 0; no state is kept between calls.
// The legality rows decide separately what may be enumerated. IsParent holds the ancestor rule in
// its own switches, so a new type has to be entered there as well as in the tables. The functions
// at the end pick the table by class number.
struct ChildRow {
    IM_DWORD parent;
    IM_DWORD child;
};

// A row with offered false still counts as a match: it makes the answer NOT_IMPLEMENTED, where a
// pair without a row gives UNSUPPORTED.
struct ValidRow {
    IM_DWORD parent;
    IM_DWORD child;
    bool offered;
};

// Types 0x8005 and 0x8003 each have two parents here, and the 0x8007 rows must stay ahead of the
// 0x8000 rows: a parent lookup gives 0x8007 first and 0x8000 as the alternative. A row with child
// 0 marks a leaf, which reads the same as the end of a walk.
constexpr ChildRow kArrayChildren[] = {
    {2, 0x8000},      {0x8000, 0x8007}, {0x8007, 0x8005}, {0x8007, 0x8003},
    {0x8000, 0x8005}, {0x8000, 0x8003}, {0x8005, 0},      {0x8003, 0},
};
constexpr ChildRow kFCChildren[] = {
    {1, 0x8000}, {0x8000, 0x8007}, {0x8007, 0x8002}, {0x8002, 0x8005}, {0x8002, 0x8003}, {0x8005, 0}, {0x8003, 0},
};
constexpr ChildRow kSCSIChildren[] = {{3, 0x8000}, {0x8000, 0x8005}, {0x8005, 0}};

// The pairs (2, 0x8007) and (0x8000, 0x8007) occur twice, offered first and not offered later. The
// scan stops at the first match, so moving a false row ahead of its true one would turn success
// into NOT_IMPLEMENTED.
constexpr ValidRow kArrayValid[] = {
    {2, 0x8000, true},       {2, 0x8007, true},       {2, 0x8002, false},      {2, 0x8003, true},
    {2, 0x8005, true},       {2, 0x8007, false},      {2, 0x8004, false},      {0x8000, 0x8007, true},
    {0x8000, 0x8002, false}, {0x8000, 0x8003, true},  {0x8000, 0x8005, true},  {0x8000, 0x8007, false},
    {0x8007, 0x8002, false}, {0x8007, 0x8003, true},  {0x8007, 0x8005, true},  {0x8007, 0x8007, false},
    {0x8002, 0x8003, false}, {0x8002, 0x8005, false}, {0x8003, 0x8002, false},
};
constexpr ValidRow kFCValid[] = {
    {1, 0x8000, true},      {1, 0x8007, true},       {1, 0x8002, true},       {1, 0x8003, true},
    {1, 0x8005, true},      {1, 0x8007, false},      {1, 0x8004, false},      {0x8000, 0x8007, true},
    {0x8000, 0x8002, true}, {0x8000, 0x8007, false}, {0x8000, 0x8004, false}, {0x8007, 0x8002, false},
    {0x8007, 0x8003, true}, {0x8007, 0x8005, true},  {0x8007, 0x8007, false}, {0x8002, 0x8007, true},
    {0x8002, 0x8003, true}, {0x8002, 0x8005, true},  {0x8003, 0x8002, false},
};
constexpr ValidRow kSCSIValid[] = {
    {3, 0x8000, true},       {3, 0x8002, false},      {3, 0x8005, true},       {3, 0x8007, false},
    {3, 0x8008, false},      {3, 0x8004, false},      {0x8000, 0x8002, false}, {0x8000, 0x8005, true},
    {0x8000, 0x8007, false}, {0x8000, 0x8008, false}, {0x8002, 0x8005, false},
};

IM_DWORD FirstParent(std::span<const ChildRow> rows, IM_DWORD child) {
    for (const ChildRow& row : rows)
        if (row.child == child) return row.parent;
    return 0;
}

// Testing take before comparing with c keeps the row of c itself from being returned. For parent
// 0x8000 in the host-array table, c = 0x8007 sets take on its row and the next row of that parent
// gives 0x8005; c = 0x8003 is the last, so the result is 0. A c that is not a child of the parent
// also gives 0.
IM_DWORD ChildAfter(std::span<const ChildRow> rows, IM_DWORD parent, IM_DWORD c) {
    bool take = (c == 0);
    for (const ChildRow& row : rows) {
        if (row.parent != parent) continue;
        if (take) return row.child;
        if (row.child == c) take = true;
    }
    return 0;
}

INFOMGR_STATUS FirstValid(std::span<const ValidRow> rows, IM_DWORD parent, IM_DWORD child) {
    for (const ValidRow& row : rows)
        if (row.parent == parent && row.child == child)
            return row.offered ? INFOMGR_STATUS_SUCCESS : INFOMGR_STATUS_NOT_IMPLEMENTED;
    return INFOMGR_STATUS_UNSUPPORTED;
}

}  // namespace

IM_DWORD CParentChild::ArrayParent(IM_DWORD child, IM_DWORD p) {
    if (p == 0) return FirstParent(kArrayChildren, child);
    bool take = false;
    for (const ChildRow& row : kArrayChildren) {
        if (row.child != child) continue;
        if (take) return row.parent;
        if (row.parent == p) take = true;
    }
    return 0;
}

IM_DWORD CParentChild::FCParent(IM_DWORD child) { return FirstParent(kFCChildren, child); }
IM_DWORD CParentChild::SCSIParent(IM_DWORD child) { return FirstParent(kSCSIChildren, child); }

IM_DWORD CParentChild::ArrayChild(IM_DWORD parent, IM_DWORD c) { return ChildAfter(kArrayChildren, parent, c); }
IM_DWORD CParentChild::FCChild(IM_DWORD parent, IM_DWORD c) { return ChildAfter(kFCChildren, parent, c); }
IM_DWORD CParentChild::SCSIChild(IM_DWORD parent, IM_DWORD c) { return ChildAfter(kSCSIChildren, parent, c); }

INFOMGR_STATUS CParentChild::ArrayValidate(IM_DWORD parent, IM_DWORD child) {
    return FirstValid(kArrayValid, parent, child);
}

INFOMGR_STATUS CParentChild::FCValidate(IM_DWORD parent, IM_DWORD child) {
    // The table has no row for the remote controller type, so without this mapping it would be
    // UNSUPPORTED. Only the child is mapped, not the parent.
    if (child == kInfoMgrObjectRemoteController) child = kInfoMgrObjectRemoteDevice;
    return FirstValid(kFCValid, parent, child);
}

INFOMGR_STATUS CParentChild::SCSIValidate(IM_DWORD parent, IM_DWORD child) {
    return FirstValid(kSCSIValid, parent, child);
}

// Covers ancestors at any distance, the class type included, but a type is not its own ancestor.
// This is narrower than Validate: in class 1, enumerating 0x8007 below 0x8002 is offered, yet
// 0x8002 is no ancestor of 0x8007. CPath relies on this to choose the levels of a route.
bool CParentChild::IsParent(IM_DWORD classType, IM_DWORD candidate, IM_DWORD child) {
    switch (classType) {
        case 1:
            switch (child) {
                case 0x8000: return candidate == 1;
                case 0x8007: return candidate == 1 || candidate == 0x8000;
                case 0x8002: return candidate == 1 || candidate == 0x8000 || candidate == 0x8007;
                case 0x8003:
                case 0x8005: return candidate == 1 || candidate == 0x8000 || candidate == 0x8002 || candidate == 0x8007;
                default: return false;
            }
        case 2:
            switch (child) {
                case 0x8000: return candidate == 2;
                case 0x8007: return candidate == 2 || candidate == 0x8000;
                case 0x8003:
                case 0x8005: return candidate == 2 || candidate == 0x8000 || candidate == 0x8007;
                default: return false;
            }
        case 3:
            switch (child) {
                case 0x8000: return candidate == 3;
                case 0x8005: return candidate == 3 || candidate == 0x8000;
                default: return false;
            }
        default: return false;
    }
}

IM_DWORD CParentChild::Parent(IM_DWORD classType, IM_DWORD child) {
    switch (classType) {
        case 1: return FCParent(child);
        case 2: return ArrayParent(child);
        case 3: return SCSIParent(child);
        default: return 0;
    }
}

// In classes 1 and 3 each real child type has a single immediate-child row, so there is no second
// parent to find.
IM_DWORD CParentChild::NextParent(IM_DWORD classType, IM_DWORD child, IM_DWORD p) {
    return classType == 2 ? ArrayParent(child, p) : 0;
}

IM_DWORD CParentChild::Child(IM_DWORD classType, IM_DWORD parent, IM_DWORD c) {
    switch (classType) {
        case 1: return FCChild(parent, c);
        case 2: return ArrayChild(parent, c);
        case 3: return SCSIChild(parent, c);
        default: return 0;
    }
}

INFOMGR_STATUS CParentChild::Validate(IM_DWORD classType, IM_DWORD parent, IM_DWORD child) {
    switch (classType) {
        case 1: return FCValidate(parent, child);
        case 2: return ArrayValidate(parent, child);
        case 3: return SCSIValidate(parent, child);
        default: return INFOMGR_STATUS_UNSUPPORTED;
    }
}

}  // namespace infomgr
