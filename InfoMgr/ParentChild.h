// Which object type may be the parent, child or ancestor of which, per hardware class:
// the immediate-child tables walked by detection and the legality tables of enumeration.
#ifndef INFOMGR_PARENTCHILD_H
#define INFOMGR_PARENTCHILD_H

#include "infomgr/InfoMgr.h"

namespace infomgr {

class CParentChild {
public:
    // Parent of the first immediate-child row with that child; 0 when none. In the host-array
    // class a non-zero p gives the parent of the next such row after the one whose parent is p.
    static IM_DWORD ArrayParent(IM_DWORD child, IM_DWORD p = 0);
    static IM_DWORD FCParent(IM_DWORD child);
    static IM_DWORD SCSIParent(IM_DWORD child);

    // Child of the first row of that parent when c is 0, else of the row after the one with child c.
    static IM_DWORD ArrayChild(IM_DWORD parent, IM_DWORD c);
    static IM_DWORD FCChild(IM_DWORD parent, IM_DWORD c);
    static IM_DWORD SCSIChild(IM_DWORD parent, IM_DWORD c);

    // 0 when offered, NOT_IMPLEMENTED when known but not offered, UNSUPPORTED when no row.
    static INFOMGR_STATUS ArrayValidate(IM_DWORD parent, IM_DWORD child);
    static INFOMGR_STATUS FCValidate(IM_DWORD parent, IM_DWORD child);
    static INFOMGR_STATUS SCSIValidate(IM_DWORD parent, IM_DWORD child);

    // True when objects of type candidate are ancestors of objects of type child in the class.
    static bool IsParent(IM_DWORD classType, IM_DWORD candidate, IM_DWORD child);

    // The functions of one class chosen by class number (1 to 3); 0 / UNSUPPORTED otherwise.
    static IM_DWORD Parent(IM_DWORD classType, IM_DWORD child);
    static IM_DWORD NextParent(IM_DWORD classType, IM_DWORD child, IM_DWORD p);
    static IM_DWORD Child(IM_DWORD classType, IM_DWORD parent, IM_DWORD c);
    static INFOMGR_STATUS Validate(IM_DWORD classType, IM_DWORD parent, IM_DWORD child);
};

inline bool IsClassType(IM_DWORD type) { return type >= 1 && type <= 4; }

}  // namespace infomgr

#endif  // INFOMGR_PARENTCHILD_H
