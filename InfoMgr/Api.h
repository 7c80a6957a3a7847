// The eleven calls of the information manager's interface, on a given process context.
// The exported C functions forward to these with the process-wide context.
#ifndef INFOMGR_API_H
#define INFOMGR_API_H

#include "Process.h"

namespace infomgr::api {

INFOMGR_STATUS InitStatus(ProcessContext& ctx);
INFOMGR_STATUS OpenObject(ProcessContext& ctx, INFOMGR_HANDLE hParent, INFOMGR_OBJECT_TYPE type,
                          PINFOMGR_HANDLE phObject, IM_PVOID reserved1, IM_DWORD* reserved2);
INFOMGR_STATUS CloseObject(ProcessContext& ctx, INFOMGR_HANDLE h);
INFOMGR_STATUS EnumObject(ProcessContext& ctx, INFOMGR_HANDLE hParent, INFOMGR_OBJECT_TYPE childType, IM_LONG index,
                          PINFOMGR_HANDLE phChild, IM_PVOID reserved1, IM_DWORD* reserved2);
INFOMGR_STATUS GetObjectInfo(ProcessContext& ctx, INFOMGR_HANDLE h, IM_LONG infoType, IM_LONG flags, IM_PVOID buffer,
                             IM_DWORD* pLength);
INFOMGR_STATUS SetObjectInfo(ProcessContext& ctx, INFOMGR_HANDLE h, IM_LONG setType, IM_LONG reserved, IM_PVOID buffer,
                             IM_DWORD* pLength);
INFOMGR_STATUS ControlObject(ProcessContext& ctx, INFOMGR_HANDLE h, IM_LONG controlCode, IM_DWORD direction,
                             IM_PVOID buffer, IM_DWORD* pLength, IM_PVOID extra, IM_DWORD extraLength);
// Lock, unlock, register and unregister: offered by no object.
INFOMGR_STATUS NotImplementedOnHandle(ProcessContext& ctx, INFOMGR_HANDLE h);

}  // namespace infomgr::api

#endif  // INFOMGR_API_H
