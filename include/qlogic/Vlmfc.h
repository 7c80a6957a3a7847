// The adapter interface that libvlmqlsdmimgr exports beside its plug-in entry
// point: adapter names and handles, adapter, port and discovered-port
// attributes, and FCP commands to a remote port.
#ifndef QLOGIC_VLMFC_H
#define QLOGIC_VLMFC_H

#include <stddef.h>
#include <stdint.h>

#include "fc/Fcp.h"

// Status values.
#define VLMFC_STATUS_OK 0
#define VLMFC_STATUS_ERROR 1
#define VLMFC_STATUS_ERROR_NOT_LOADED 2
#define VLMFC_STATUS_ERROR_INVALID_HANDLE 3
#define VLMFC_STATUS_ERROR_ARG 4
// The value 5 has no name here. Callers compare these numbers, so closing the gap would change
// what already built callers understand.
#define VLMFC_STATUS_ERROR_ILLEGAL_INDEX 6

// Port types and states.
#define VLMFC_PORTTYPE_UNKNOWN 1
// In Fibre Channel terms an N_Port is a node port attached point to point or to a fabric, an
// NL_Port one on an arbitrated loop.
#define VLMFC_PORTTYPE_NPORT 5
#define VLMFC_PORTTYPE_NLPORT 6
#define VLMFC_PORTSTATE_UNKNOWN 1
#define VLMFC_PORTSTATE_ONLINE 2
#define VLMFC_PORTSTATE_OFFLINE 3
#define VLMFC_PORTSTATE_LINKDOWN 6

#define VLMFC_ADAPTER_NAME_SIZE 255

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t VLMFC_HANDLE;  // the descriptor of the adapter's node; 0 = none
// As a parameter this array type becomes a plain pointer, so the compiler does not check that a
// caller supplies eight bytes.
typedef uint8_t VLMFC_WWN[8];

// The FCP command of this interface: FcpLunHigh is bytes 0 to 3 read as a
// host-order number, FcpCntl byte 3 the direction, fcpDl a host-order length.
typedef FCP_CMND FCP_CMD;

// The layout is a binary contract with callers, so fields must not be moved or resized; the
// assertions at the end guard it. The four texts before NodeWWN take 64 + 64 + 256 + 256 = 640
// bytes, which is its offset.
typedef struct VLMFC_ADAPTERATTRIBUTES {
    char Manufacturer[64];
    char SerialNumber[64];
    char Model[256];
    char ModelDescription[256];
    VLMFC_WWN NodeWWN;
    char NodeSymbolicName[256];
    char HardwareVersion[256];
    char DriverVersion[256];
    char OptionROMVersion[256];
    char FirmwareVersion[256];
    uint32_t VendorSpecificID;
    uint32_t NumberOfPorts;
    char DriverName[256];
    // Subsystem id 2 with vendor id 3 gives 0x00020003.
    uint32_t SubsystemID;  // subsystem id x 65536 + subsystem vendor id
    uint8_t BusID;
    // Device 3, function 1 gives 25. PCI allows devices up to 31 and functions up to 7, so the
    // largest value, 255, just fits the byte.
    uint8_t DevFuncID;  // device x 8 + function
} VLMFC_ADAPTERATTRIBUTES;

// Describes an adapter's own port as well as a port it has discovered, since both port queries
// fill this type.
typedef struct VLMFC_PORTATTRIBUTES {
    VLMFC_WWN NodeWWN;
    VLMFC_WWN PortWWN;
    // Bytes 0, 1, 2, 3 stand for the address 0x010203. Reading the field as a host-order number on
    // a little-endian machine would reverse them.
    uint8_t PortFcId[4];  // as the driver stores it: byte 1 domain, 2 area, 3 port
    uint32_t PortType;
    uint32_t PortState;
    uint32_t PortSupportedClassofService;
    uint8_t PortSupportedFc4Types[32];
    uint8_t PortActiveFc4Types[32];
    char PortSymbolicName[256];
    char OSDeviceName[256];
    uint32_t PortSupportedSpeed;
    uint32_t PortSpeed;
    uint32_t PortMaxFrameSize;
    // Offset 620 is no multiple of 8. A byte array can sit there without padding, where a 64-bit
    // integer could shift this field and the count after it.
    VLMFC_WWN FabricName;
    uint32_t NumberofDiscoveredPorts;
} VLMFC_PORTATTRIBUTES;

// These pointer types repeat the signatures of the functions declared below; change both together
// or a function no longer fits its slot.
typedef uint32_t (*VLMFC_GetVersionFunc)(void);
typedef uint32_t (*VLMFC_LoadLibraryFunc)(void);
typedef uint32_t (*VLMFC_FreeLibraryFunc)(void);
typedef uint32_t (*VLMFC_GetNumberOfAdaptersFunc)(void);
typedef uint32_t (*VLMFC_GetAdapterNameFunc)(uint32_t, char*);
typedef VLMFC_HANDLE (*VLMFC_OpenAdapterFunc)(const char*);
typedef void (*VLMFC_CloseAdapterFunc)(VLMFC_HANDLE);
typedef uint32_t (*VLMFC_GetAdapterAttributesFunc)(VLMFC_HANDLE, VLMFC_ADAPTERATTRIBUTES*);
typedef uint32_t (*VLMFC_GetAdapterPortAttributesFunc)(VLMFC_HANDLE, uint32_t, VLMFC_PORTATTRIBUTES*);
typedef uint32_t (*VLMFC_GetDiscoveredPortAttributesFunc)(VLMFC_HANDLE, uint32_t, uint32_t, VLMFC_PORTATTRIBUTES*);

// Callers reach a function by its position, so the order must stay as it is. VLMFC_SendScsiCommand
// has no slot and has to be found by its own name.
typedef struct VLMFC_EntryPoints {
    VLMFC_GetVersionFunc GetVersionHandler;
    VLMFC_LoadLibraryFunc LoadLibraryHandler;
    VLMFC_FreeLibraryFunc FreeLibraryHandler;
    VLMFC_GetNumberOfAdaptersFunc GetNumberOfAdaptersHandler;
    VLMFC_GetAdapterNameFunc GetAdapterNameHandler;
    VLMFC_OpenAdapterFunc OpenAdapterHandler;
    VLMFC_CloseAdapterFunc CloseAdapterHandler;
    VLMFC_GetAdapterAttributesFunc GetAdapterAttributesHandler;
    VLMFC_GetAdapterPortAttributesFunc GetAdapterPortAttributesHandler;
    VLMFC_GetDiscoveredPortAttributesFunc GetDiscoveredPortAttributesHandler;
} VLMFC_EntryPoints;

uint32_t VLMFC_RegisterLibrary(VLMFC_EntryPoints* entries);
uint32_t VLMFC_GetVersion(void);
uint32_t VLMFC_LoadLibrary(void);
uint32_t VLMFC_FreeLibrary(void);
uint32_t VLMFC_GetNumberOfAdapters(void);
uint32_t VLMFC_GetAdapterName(uint32_t index, char* name);
// Returns a handle, not a status: here 0 means failure, whereas 0 from the calls that return a
// status is VLMFC_STATUS_OK.
VLMFC_HANDLE VLMFC_OpenAdapter(const char* name);
void VLMFC_CloseAdapter(VLMFC_HANDLE handle);
uint32_t VLMFC_GetAdapterAttributes(VLMFC_HANDLE handle, VLMFC_ADAPTERATTRIBUTES* attributes);
uint32_t VLMFC_GetAdapterPortAttributes(VLMFC_HANDLE handle, uint32_t port, VLMFC_PORTATTRIBUTES* attributes);
uint32_t VLMFC_GetDiscoveredPortAttributes(VLMFC_HANDLE handle, uint32_t port, uint32_t index,
                                           VLMFC_PORTATTRIBUTES* attributes);
// The length goes in by address, so the call is able to change the caller's value.
uint32_t VLMFC_SendScsiCommand(VLMFC_HANDLE handle, VLMFC_WWN portWwn, FCP_CMD* command, void* buffer, uint32_t* length,
                               FCP_RSP* response);

#ifdef __cplusplus
}

// The fields end at byte 2198; two bytes of padding round the size up to a multiple of four.
static_assert(sizeof(VLMFC_ADAPTERATTRIBUTES) == 2200);
static_assert(offsetof(VLMFC_ADAPTERATTRIBUTES, NodeWWN) == 640);
// 640 bytes of text, 8 of NodeWWN and five texts of 256 make 1928.
static_assert(offsetof(VLMFC_ADAPTERATTRIBUTES, VendorSpecificID) == 1928);
static_assert(offsetof(VLMFC_ADAPTERATTRIBUTES, SubsystemID) == 2192);
static_assert(offsetof(VLMFC_ADAPTERATTRIBUTES, DevFuncID) == 2197);
static_assert(sizeof(VLMFC_PORTATTRIBUTES) == 632);
static_assert(offsetof(VLMFC_PORTATTRIBUTES, PortFcId) == 16);
static_assert(offsetof(VLMFC_PORTATTRIBUTES, PortSupportedFc4Types) == 32);
static_assert(offsetof(VLMFC_PORTATTRIBUTES, OSDeviceName) == 352);
static_assert(offsetof(VLMFC_PORTATTRIBUTES, FabricName) == 620);
static_assert(offsetof(VLMFC_PORTATTRIBUTES, NumberofDiscoveredPorts) == 628);
static_assert(sizeof(VLMFC_EntryPoints) == 10 * sizeof(void*), "ten pointers: 40 bytes with 32-bit pointers");
#endif

#endif  // QLOGIC_VLMFC_H
