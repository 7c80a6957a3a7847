// The system object and its environment-variable children. They are served by the
// plug-in of the system class through the requests without device path; the interface
// refuses to open the system object, so only the library itself can build them.
#ifndef INFOMGR_SYSTEMOBJECTS_H
#define INFOMGR_SYSTEMOBJECTS_H

#include "ObjectTree.h"

namespace infomgr {

// Sum of d * 16^i over the decimal digits d at positions i 0 to 7 of the kernel's version text.
IM_DWORD KernelVersionWord(const char* text);

class CSystem : public CInfoMgr {
public:
    explicit CSystem(ProcessContext& context);

    IM_DWORD NextChild(IM_DWORD type) const override;
    IM_DWORD Parent() const override { return 0; }
    IM_DWORD NextParent(IM_DWORD) const override { return 0; }
    INFOMGR_STATUS IsSupportedEnumeration(IM_DWORD childType) const override;
    INFOMGR_STATUS IMBX_OpenObject() override { return INFOMGR_STATUS_SUCCESS; }
    INFOMGR_STATUS IMBX_GetObjectInfo(CInfoMgrHandle* h, IM_LONG infoType, IM_LONG flags, void* buffer,
                                      IM_DWORD* length) override;
    // Every call builds a new environment-variable object.
    INFOMGR_STATUS IMBX_EnumObject(CInfoMgrHandle* h, IM_DWORD childType, IM_LONG index,
                                   CInfoMgrHandle** child) override;
};

class CEnvironmentVariable : public CInfoMgr {
public:
    explicit CEnvironmentVariable(ProcessContext& context);

    IM_DWORD NextChild(IM_DWORD) const override { return 0; }
    IM_DWORD Parent() const override { return 0; }
    IM_DWORD NextParent(IM_DWORD) const override { return 0; }
    INFOMGR_STATUS IsSupportedEnumeration(IM_DWORD) const override { return INFOMGR_STATUS_NOT_IMPLEMENTED; }
    INFOMGR_STATUS IMBX_GetObjectInfo(CInfoMgrHandle* h, IM_LONG infoType, IM_LONG flags, void* buffer,
                                      IM_DWORD* length) override;
    // Control 0x8003: direction is the subtype, 1 read, 2 write, 3 delete; extra is the name.
    INFOMGR_STATUS IMBX_ControlObject(CInfoMgrHandle* h, IM_LONG code, IM_DWORD subtype, void* buffer, IM_DWORD* length,
                                      void* name, IM_DWORD nameLength) override;
};

}  // namespace infomgr

#endif  // INFOMGR_SYSTEMOBJECTS_H
