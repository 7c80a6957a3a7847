// The adapter interface over the driver access layer: adapter names and
// handles with their shared open counts, attributes, and FCP commands.
#include <fcntl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "DriverAccess.h"
#include "QlApi.h"
#include "qlogic/Vlmfc.h"

// Offers adapters as C functions on top of the driver access layer. A caller loads the library,
// gets an adapter's name by index, opens it by that name, and passes the returned handle, which is
// the node's file descriptor, to the attribute calls and SCSI commands. Those have check_handle
// select the adapter's instance, query the driver and copy the answer into cleared structures.
// Opening and closing also keep the open count in the shared database, under its lock, unless
// loading turned that database off.
#define VLMFC_EXPORT extern "C" __attribute__((visibility("default")))

namespace vlm::qlogic {
namespace {

constexpr uint32_t kMaxFrameSize = 2048;

bool Accepted(uint32_t status) {
    return status == EXT_STATUS_OK || status == EXT_STATUS_DATA_OVERRUN || status == EXT_STATUS_DATA_UNDERRUN;
}

// Besides testing the handle this selects its driver instance, so it must come before the first
// ioctl of a call. 0 is what VLMFC_OpenAdapter returns on failure.
bool Usable(VLMFC_HANDLE handle) { return handle != 0 && check_handle(int(handle)) == 0; }

// False when loading turned the database off: adapters then open without counts. Until
// qlapi_load_lib has opened the database it is true, and nothing can be opened.
bool DatabaseMissing() { return ApiState().api_use_database && !ApiState().DatabaseOpen(); }

// A driver text of `size` bytes, which need not end in a zero byte.
std::string DriverText(const uint8_t* text, size_t size) {
    const char* p = reinterpret_cast<const char*>(text);
    return std::string(p, strnlen(p, size));
}

template <size_t N>
void Put(char (&out)[N], const char* format, const std::string& text) {
    std::snprintf(out, N, format, text.c_str());
}

// index is the position in api_priv_data, not the driver's instance: a qla2300 adapter in entry 2
// is qlogic-qla2300-2. VLMFC_OpenAdapter rebuilds these names to find an adapter, so a changed
// format changes what callers must pass.
std::string AdapterName(const qlapi_priv_db_t& entry, int index) {
    char name[VLMFC_ADAPTER_NAME_SIZE];
    std::snprintf(name, sizeof name, "qlogic-%s-%d",
                  DriverText(reinterpret_cast<const uint8_t*>(entry.model), sizeof entry.model).c_str(), index);
    return name;
}

// The result is ignored: an adapter stays usable when its event reporting cannot be switched.
void Events(int handle, uint32_t enable) {
    EXT_IOCTL header;
    qlapi_async_event_reg(handle, enable, &header);
}

void Forget(qlapi_priv_db_t& entry, int handle) {
    vlm::drv::Close(handle);
    entry.handle = 0;
    // The system may give the same descriptor number to the next open; a stale value would let
    // check_handle skip selecting the instance.
    if (ApiState().last_handle_used == handle) ApiState().last_handle_used = 0;
}

// Supported and active FC-4 types: bit 0x01 (FCP) in byte 1, bit 0x02 (IP) in byte 0.
void Fc4Types(uint8_t driver, uint8_t out[32]) {
    std::memset(out, 0, 32);
    if ((driver & 0x01) != 0) out[1] = 0x01;
    if ((driver & 0x02) != 0) out[0] = 0x02;
}

uint32_t Speed(uint8_t value) { return value == 1 || value == 2 || value == 4 ? value : 0; }

uint32_t State(uint16_t state) {
    switch (state) {
        case 0: return VLMFC_PORTSTATE_ONLINE;
        case 1: return VLMFC_PORTSTATE_OFFLINE;
        case 2: return VLMFC_PORTSTATE_LINKDOWN;
        default: return VLMFC_PORTSTATE_UNKNOWN;
    }
}

}  // namespace
}  // namespace vlm::qlogic

using namespace vlm::qlogic;

VLMFC_EXPORT uint32_t VLMFC_GetVersion(void) { return 1; }

VLMFC_EXPORT uint32_t VLMFC_LoadLibrary(void) {
    return qlapi_load_lib() == 0 ? VLMFC_STATUS_OK : VLMFC_STATUS_ERROR_NOT_LOADED;
}

VLMFC_EXPORT uint32_t VLMFC_FreeLibrary(void) { return qlapi_unload_lib() != 0 ? VLMFC_STATUS_ERROR : VLMFC_STATUS_OK; }

VLMFC_EXPORT uint32_t VLMFC_GetNumberOfAdapters(void) {
    int count = 0;
    qlapi_get_hba_count(&count);
    return uint32_t(count);
}

VLMFC_EXPORT uint32_t VLMFC_GetAdapterName(uint32_t index, char* name) {
    if (name == nullptr || index >= uint32_t(kMaxApiInstances)) return VLMFC_STATUS_ERROR_ILLEGAL_INDEX;
    const qlapi_priv_db_t& entry = ApiState().api_priv_data[index];
    if (entry.phys_path[0] == '\0') return VLMFC_STATUS_ERROR_ILLEGAL_INDEX;
    std::snprintf(name, VLMFC_ADAPTER_NAME_SIZE, "%s", AdapterName(entry, int(index)).c_str());
    return VLMFC_STATUS_OK;
}

VLMFC_EXPORT VLMFC_HANDLE VLMFC_OpenAdapter(const char* name) {
    QlApiState& s = ApiState();
    if (name == nullptr || DatabaseMissing()) return 0;
    qlapi_priv_db_t* entry = nullptr;
    for (int i = 0; i < kMaxApiInstances && entry == nullptr; ++i) {
        qlapi_priv_db_t& candidate = s.api_priv_data[size_t(i)];
        if (candidate.phys_path[0] != '\0' && AdapterName(candidate, i) == name) entry = &candidate;
    }
    if (entry == nullptr) return 0;
    const int fd = vlm::drv::Open(entry->phys_path, O_RDWR);
    if (fd <= 0) return 0;
    // Stored before the check, because check_handle finds the instance through the entry that
    // holds the handle.
    entry->handle = fd;
    if (check_handle(fd) != 0) {
        Forget(*entry, fd);
        return 0;
    }
    Events(fd, 1);
    if (s.api_use_database) {
        DatabaseLock lock(s.api_dbupdate_sem_id);
        // The count is one byte; stopping at 255 keeps it from wrapping to 0. A path without a
        // record is not counted.
        if (qlapi_shared_t* record = s.SharedRecordOf(entry->phys_path); record != nullptr && record->open_cnt < 0xFF)
            ++record->open_cnt;
    }
    return VLMFC_HANDLE(fd);
}

VLMFC_EXPORT void VLMFC_CloseAdapter(VLMFC_HANDLE handle) {
    QlApiState& s = ApiState();
    if (!Usable(handle) || DatabaseMissing()) return;
    const int fd = int(handle);
    qlapi_priv_db_t* entry = s.EntryOf(fd);
    if (entry == nullptr) return;
    if (s.api_use_database) {
        // The count is read before the descriptor is closed, since switching events off needs it
        // open.
        bool last = false;
        {
            DatabaseLock lock(s.api_dbupdate_sem_id);
            const qlapi_shared_t* record = s.SharedRecordOf(entry->phys_path);
            // With no record there is no count to lower, so events are switched off and the handle
            // is closed at once.
            if (record == nullptr) {
                Events(fd, 0);
                Forget(*entry, fd);
                return;
            }
            last = record->open_cnt == 1;
        }
        // Event reporting stays on while another opener holds the adapter.
        if (last) Events(fd, 0);
    } else {
        Events(fd, 0);
    }
    Forget(*entry, fd);
    if (s.api_use_database) {
        DatabaseLock lock(s.api_dbupdate_sem_id);
        // Forget cleared just the handle, so phys_path still finds the record. The test for 0
        // keeps the byte from wrapping to 255.
        if (qlapi_shared_t* record = s.SharedRecordOf(entry->phys_path); record != nullptr && record->open_cnt > 0)
            --record->open_cnt;
    }
}

VLMFC_EXPORT uint32_t VLMFC_GetAdapterAttributes(VLMFC_HANDLE handle, VLMFC_ADAPTERATTRIBUTES* attributes) {
    if (attributes == nullptr || !Usable(handle)) return VLMFC_STATUS_ERROR_INVALID_HANDLE;
    const int fd = int(handle);
    EXT_IOCTL header;
    EXT_HBA_NODE node{};
    if (qlapi_query_hbanode(fd, &node, &header) != 0 || !Accepted(header.Status))
        return VLMFC_STATUS_ERROR_ILLEGAL_INDEX;
    VLMFC_ADAPTERATTRIBUTES& a = *attributes;
    // Cleared first, so fields that the steps below cannot fill read as zero or empty text. A
    // later failure leaves the structure partly filled.
    std::memset(&a, 0, sizeof a);
    Put(a.Manufacturer, "%s", DriverText(node.Manufacturer, sizeof a.Manufacturer - 1));
    // The low 5 bits of byte 0, then byte 2, then byte 1 form the number; each 100000 moves the
    // letter on by one. Bytes 02 10 20 (hex) give 131072 + 8192 + 16 = 139280, printed as B39280.
    // The largest value, 2097151, gives U97151, so the letter stays within A to U.
    const uint32_t sn =
        uint32_t(node.SerialNum[0] & 0x1F) * 65536 + uint32_t(node.SerialNum[2]) * 256 + node.SerialNum[1];
    std::snprintf(a.SerialNumber, sizeof a.SerialNumber, "%c%05u", char('A' + sn / 100000), sn % 100000);
    const std::string model = DriverText(node.Model, sizeof node.Model);
    Put(a.Model, "%s", model);
    Put(a.ModelDescription, "QLogic %s", model);
    std::memcpy(a.NodeWWN, node.WWNN, sizeof a.NodeWWN);
    Put(a.NodeSymbolicName, "%s HBA Driver", model);
    Put(a.DriverVersion, "v.%s", DriverText(node.DriverVersion, sizeof node.DriverVersion));
    Put(a.OptionROMVersion, "v.%s", DriverText(node.OptRomVersion, sizeof node.OptRomVersion));
    Put(a.FirmwareVersion, "v.%s", DriverText(node.FWVersion, sizeof node.FWVersion));
    a.NumberOfPorts = node.PortCount;

    // The NVRAM is optional: when it cannot be read, HardwareVersion stays zero and the call goes
    // on, unlike the chip query below, whose failure ends it.
    uint8_t nvram[EXT_DEF_NVRAM_SIZE] = {};
    if (qlapi_get_nvram(fd, nvram, sizeof nvram, &header) == 0 && header.Status == EXT_STATUS_OK)
        std::memcpy(a.HardwareVersion, nvram + 0x70, 16);
    if (const qlapi_priv_db_t* entry = ApiState().EntryOf(fd))
        Put(a.DriverName, "%s", DriverText(reinterpret_cast<const uint8_t*>(entry->model), sizeof entry->model));

    EXT_CHIP chip{};
    if (qlapi_query_chip(fd, &chip, &header) != 0) return VLMFC_STATUS_ERROR_ILLEGAL_INDEX;
    if (header.Status != EXT_STATUS_OK) return VLMFC_STATUS_ERROR;
    // Device ID in the upper half, vendor ID in the lower: 0x2312 and 0x1077 give 0x23121077.
    a.VendorSpecificID = uint32_t(chip.DeviceId) << 16 | chip.VendorId;
    a.SubsystemID = uint32_t(chip.SubSystemId) << 16 | chip.SubVendorId;
    a.BusID = uint8_t(chip.PciBusNumber);
    a.DevFuncID = uint8_t(chip.PciDevFunc);
    return VLMFC_STATUS_OK;
}

VLMFC_EXPORT uint32_t VLMFC_GetAdapterPortAttributes(VLMFC_HANDLE handle, uint32_t /*port*/,
                                                     VLMFC_PORTATTRIBUTES* attributes) {
    if (attributes == nullptr || !Usable(handle)) return VLMFC_STATUS_ERROR_INVALID_HANDLE;
    const int fd = int(handle);
    EXT_IOCTL header;
    EXT_HBA_PORT port{};
    if (qlapi_query_hbaport(fd, &port, &header) != 0 || !Accepted(header.Status)) return VLMFC_STATUS_ERROR;
    // Both queries come before the output is touched, so a failure leaves the caller's structure
    // as it was.
    EXT_HBA_NODE node{};
    if (qlapi_query_hbanode(fd, &node, &header) != 0 || !Accepted(header.Status)) return VLMFC_STATUS_ERROR;
    VLMFC_PORTATTRIBUTES& a = *attributes;
    std::memset(&a, 0, sizeof a);
    std::memcpy(a.NodeWWN, node.WWNN, 8);
    std::memcpy(a.PortWWN, port.WWPN, 8);
    std::memcpy(a.PortFcId, port.Id, 4);
    a.PortType = port.Mode == 1 ? VLMFC_PORTTYPE_NPORT : VLMFC_PORTTYPE_NLPORT;
    a.PortState = State(port.State);
    Fc4Types(port.PortSupportedFC4Types, a.PortSupportedFc4Types);
    Fc4Types(port.PortActiveFC4Types, a.PortActiveFc4Types);
    if (const qlapi_priv_db_t* entry = ApiState().EntryOf(fd))
        std::snprintf(a.OSDeviceName, sizeof a.OSDeviceName, "/proc/scsi/%s/%d",
                      DriverText(reinterpret_cast<const uint8_t*>(entry->model), sizeof entry->model).c_str(),
                      entry->host_no);
    a.PortSupportedSpeed = Speed(port.PortSupportedSpeed);
    a.PortSpeed = Speed(port.PortSpeed);
    a.PortMaxFrameSize = kMaxFrameSize;
    a.NumberofDiscoveredPorts = port.DiscPortCount;
    return VLMFC_STATUS_OK;
}

VLMFC_EXPORT uint32_t VLMFC_GetDiscoveredPortAttributes(VLMFC_HANDLE handle, uint32_t /*port*/, uint32_t index,
                                                        VLMFC_PORTATTRIBUTES* attributes) {
    if (attributes == nullptr || !Usable(handle)) return VLMFC_STATUS_ERROR_INVALID_HANDLE;
    EXT_IOCTL header;
    EXT_DISC_PORT port{};
    if (qlapi_query_discport(int(handle), uint16_t(index), &port, &header) != 0 || !Accepted(header.Status))
        return VLMFC_STATUS_ERROR_ILLEGAL_INDEX;
    VLMFC_PORTATTRIBUTES& a = *attributes;
    std::memset(&a, 0, sizeof a);
    std::memcpy(a.NodeWWN, port.WWNN, 8);
    std::memcpy(a.PortWWN, port.WWPN, 8);
    // For a loop port, qlapi_query_discport may have filled in the last byte from alpa_table.
    std::memcpy(a.PortFcId, port.Id, 4);
    // Type, state and speed are fixed values here, not taken from the driver's answer.
    a.PortType = VLMFC_PORTTYPE_UNKNOWN;
    a.PortState = VLMFC_PORTSTATE_UNKNOWN;
    a.PortSpeed = 1;
    a.PortMaxFrameSize = kMaxFrameSize;
    return VLMFC_STATUS_OK;
}

VLMFC_EXPORT uint32_t VLMFC_SendScsiCommand(VLMFC_HANDLE handle, VLMFC_WWN portWwn, FCP_CMD* command, void* buffer,
                                            uint32_t* length, FCP_RSP* response) {
    if (command == nullptr || length == nullptr || response == nullptr || !Usable(handle))
        return VLMFC_STATUS_ERROR_INVALID_HANDLE;
    // Static, so all calls share one request and must not overlap. Clearing it keeps the sense
    // data of an earlier command out of this one.
    static EXT_FC_SCSI_PASSTHRU request;
    std::memset(&request, 0, sizeof request);
    std::memcpy(request.DestWWN, portWwn, 8);
    request.DestType = EXT_DEF_DESTTYPE_WWPN;
    uint32_t lunHigh = 0;
    std::memcpy(&lunHigh, command->fcpLunMsl, sizeof lunHigh);
    // The upper 16 bits of the first LUN word, read in the machine's byte order, become the LUN:
    // 0x00050000 gives 5.
    request.Lun = uint16_t(lunHigh >> 16);
    request.CdbLength = sizeof request.Cdb;
    std::memcpy(request.Cdb, command->fcpCdb, sizeof request.Cdb);
    // Just a plain read or a plain write is passed on. Anything else ends before the driver is
    // called, with *length and response unchanged.
    switch (command->fcpCntl3 & 0x03) {
        case FCP_CNTL_READ_DATA: request.Direction = EXT_DEF_SCSI_PASSTHRU_DATA_IN; break;
        case FCP_CNTL_WRITE_DATA: request.Direction = EXT_DEF_SCSI_PASSTHRU_DATA_OUT; break;
        default: return VLMFC_STATUS_ERROR_ARG;
    }
    uint32_t dataLength = 0;
    std::memcpy(&dataLength, command->fcpDl, sizeof dataLength);
    // The driver writes no more than the caller's buffer holds.
    dataLength = std::min(dataLength, *length);
    EXT_IOCTL header;
    const int rc = qlapi_send_passthru(int(handle), &request, buffer, dataLength, &header);
    std::memset(response, 0, sizeof *response);
    // A SCSI status is the device's own answer, not a failed transfer, so it is handed to the
    // caller in rspStatus3 below.
    if (rc != 0 || (header.Status != EXT_STATUS_SCSI_STATUS && !Accepted(header.Status))) {
        *length = 0;
        return VLMFC_STATUS_ERROR;
    }
    if (header.Status == EXT_STATUS_SCSI_STATUS) response->rspStatus3 = uint8_t(header.DetailStatus);
    // 0x02 is the SCSI status CHECK CONDITION, which announces sense data. The copy stops at the
    // size of rspSnsInfo.
    if ((header.DetailStatus & 0x02) != 0 && request.SenseLength != 0) {
        response->rspSnsLen = request.SenseLength;
        response->rspStatus2 |= FCP_SNS_LEN_VALID;
        std::memcpy(response->rspSnsInfo, request.SenseData,
                    std::min<size_t>(request.SenseLength, sizeof response->rspSnsInfo));
    }
    *length = header.ResponseLen;
    return VLMFC_STATUS_OK;
}

VLMFC_EXPORT uint32_t VLMFC_RegisterLibrary(VLMFC_EntryPoints* entries) {
    if (entries == nullptr) return VLMFC_STATUS_ERROR_ARG;
    // VLMFC_SendScsiCommand gets no entry here; fields of the table not named below keep their
    // former contents.
    entries->GetVersionHandler = VLMFC_GetVersion;
    entries->LoadLibraryHandler = VLMFC_LoadLibrary;
    entries->FreeLibraryHandler = VLMFC_FreeLibrary;
    entries->GetNumberOfAdaptersHandler = VLMFC_GetNumberOfAdapters;
    entries->GetAdapterNameHandler = VLMFC_GetAdapterName;
    entries->OpenAdapterHandler = VLMFC_OpenAdapter;
    entries->CloseAdapterHandler = VLMFC_CloseAdapter;
    entries->GetAdapterAttributesHandler = VLMFC_GetAdapterAttributes;
    entries->GetAdapterPortAttributesHandler = VLMFC_GetAdapterPortAttributes;
    entries->GetDiscoveredPortAttributesHandler = VLMFC_GetDiscoveredPortAttributes;
    return VLMFC_STATUS_OK;
}
