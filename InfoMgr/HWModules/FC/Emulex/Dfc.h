// The plug-in's access to the lpfc diagnostic device: the command routine and
// the operations built on it, exported from the library under plain names.
#pragma once

#include <cstdint>

#include "lpfc/LpfcDfc.h"

#define DFC_EXPORT __attribute__((visibility("default")))

extern "C" {

// runcmd: 9 for a board without a descriptor, 22 for a failed driver call, else 0.
DFC_EXPORT int runcmd(dfc_command* descriptor);
// Opens the device (closing the descriptor of an earlier call) and reads the
// board information of boards 0 to 7 into `boards`; the number that answered.
DFC_EXPORT int InitDiagEnv(BRDINFO* boards);
DFC_EXPORT int FreeDiagEnv(void);

DFC_EXPORT int ReadPciCfg(int board, void* buffer, uint32_t offset, uint32_t count);
DFC_EXPORT int WritePciCfg(int board, void* buffer, uint32_t offset, uint32_t count);
DFC_EXPORT int ReadMem(int board, void* buffer, uint32_t offset, uint32_t count);
DFC_EXPORT int WriteMem(int board, void* buffer, uint32_t offset, uint32_t count);
DFC_EXPORT int ReadCtlReg(int board, uint32_t* value, uint32_t offset);
DFC_EXPORT int WriteCtlReg(int board, uint32_t* value, uint32_t offset);
DFC_EXPORT uint32_t SetDiagEnv(uint32_t flag);
DFC_EXPORT int SetBrdEnv(int board, int mode);
DFC_EXPORT int IssueMbox(int board, void* mailbox, int inLength, int outLength);
DFC_EXPORT int GetCTInfo(int board, uint32_t did, void* request, int requestLength, void* response, int responseLength);
DFC_EXPORT int GetLinkInfo(int board, LINKINFO* info);
DFC_EXPORT int GetIOinfo(int board, IOINFO* info);
DFC_EXPORT int GetNodeInfo(int board, NODEINFO* nodes);
DFC_EXPORT int GetCfgParam(int board, CFGPARAM* params);
DFC_EXPORT int SetCfgParam(int board, int index, uint32_t value);
DFC_EXPORT int ReadFcodeFlash(int board, uint8_t* buffer, uint32_t offset, int count);
DFC_EXPORT int WriteFcodeFlash(int board, uint8_t* buffer, uint32_t offset, int count);
DFC_EXPORT int SendElsCmd(int board, uint32_t x, uint32_t y);
DFC_EXPORT int SendScsiCmd(int board, const uint8_t* wwn, void* command, int commandLength, void* response,
                           uint32_t* responseLength, void* sense, uint32_t* senseLength);
DFC_EXPORT int SendFcpCmd(int board, const uint8_t* wwn, void* command, int commandLength, void* response,
                          uint32_t* responseLength, void* sense, uint32_t* senseLength);
DFC_EXPORT int SendScsiRead(int board, const uint8_t* wwn, uint16_t lun, uint32_t lba, void* response,
                            uint32_t* responseLength, void* sense, uint32_t* senseLength);
DFC_EXPORT int SendScsiWrite(int board, const uint8_t* wwn, uint16_t lun, uint32_t lba, void* response,
                             uint32_t* responseLength, void* sense, uint32_t* senseLength);
DFC_EXPORT int SetLoadBalance(int board, uint32_t x, uint32_t y);
DFC_EXPORT int RefreshInformation(int board);
DFC_EXPORT int GetAdapterAttributes(int board, HBA_ADAPTERATTRIBUTES* attributes);
DFC_EXPORT int GetAdapterPortAttributes(int board, int port, HBA_PORTATTRIBUTES* attributes);
DFC_EXPORT int GetPortStatistics(int board, int port, HBA_PORTSTATISTICS* statistics);
DFC_EXPORT int GetDiscoveredPortAttributes(int board, int port, int index, HBA_PORTATTRIBUTES* attributes);
DFC_EXPORT int GetPortAttributesByWWN(int board, const uint8_t* wwn, HBA_PORTATTRIBUTES* attributes);
DFC_EXPORT int GetPortAttributesByIndex(int board, int port, int index, HBA_PORTATTRIBUTES* attributes);
DFC_EXPORT int ResetStatistics(int board);
DFC_EXPORT int SendRNID(int board, const uint8_t* wwn, int nameType, void* response, uint32_t* responseLength);
DFC_EXPORT int SetRNIDMgmtInfo(int board, HBA_MGMTINFO* info);
DFC_EXPORT int GetRNIDMgmtInfo(int board, HBA_MGMTINFO* info);
DFC_EXPORT int GetFcpTargetMapping(int board, HBA_FCPTARGETMAPPING* mapping);
DFC_EXPORT int GetFcpPersistentBinding(int board, HBA_FCPBINDING* binding);
DFC_EXPORT int SendCTPassThru(int board, void* request, int requestLength, void* response, uint32_t* responseLength);
DFC_EXPORT int GetEventBuffer(int board, HBA_EVENTINFO* events, uint32_t* count);
DFC_EXPORT int SendReportLUNs(int board, const uint8_t* wwn, void* response, uint32_t* responseLength, void* sense,
                              uint32_t* senseLength);
DFC_EXPORT int SendReadCapacity(int board, const uint8_t* wwn, const uint8_t* lun, void* response,
                                uint32_t* responseLength, void* sense, uint32_t* senseLength);
DFC_EXPORT int SendScsiInquiry(int board, const uint8_t* wwn, const uint8_t* lun, int evpd, int pageCode,
                               void* response, uint32_t* responseLength, void* sense, uint32_t* senseLength);

}  // extern "C"

namespace vlm::emulex {

// The board mode as last read (1 or 2), 0 for a board out of range.
int BoardState(int board);
// How SetBrdEnv waits between reads of a board in mode 2 (tests shorten it).
using Sleeper = void (*)(unsigned seconds);
void SetSleeper(Sleeper sleeper);
inline constexpr unsigned kBoardModeWaitSeconds = 30;

}  // namespace vlm::emulex
