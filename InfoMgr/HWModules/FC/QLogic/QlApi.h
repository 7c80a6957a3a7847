// The lowest layer of the QLogic plug-in: finding the adapters of the
// qla2x00 driver family, the driver's external ioctls, selecting the instance
// a handle stands for, and the adapter database that every process on the
// machine using this layer shares ("/tmp/qlsdm.dat" under semaphore 0x33D).
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "qlogic/QlExtIoctl.h"

namespace vlm::qlogic {

inline constexpr int kMaxApiInstances = 255;
inline constexpr char kDatabasePath[] = "/tmp/qlsdm.dat";
inline constexpr key_t kSemaphoreKey = 0x33D;
inline constexpr int kSharedRecords = 255;
inline constexpr int kWaitSeconds = 10;  // the longest wait for the database lock

// The database file and the key of its semaphore.
struct DatabasePlace {
    std::string path;
    key_t key;
};

// The fixed place when `machine` (a simulated machine file) is null or empty;
// else one of that machine, so runs on different simulated machines share
// nothing: the file beside the machine file's resolved path, and a key hashed
// from that path.
DatabasePlace DatabasePlaceFor(const char* machine);
// The place for this process's VLM_SIM_MACHINE.
DatabasePlace CurrentDatabasePlace();

// One adapter of this process: a driver instance behind the driver's node.
struct qlapi_priv_db_t {
    char phys_path[256];  // node path; empty = free entry
    int handle;           // open descriptor, 0 = not open
    char model[16];       // driver name
    uint8_t drvr_inst;
    uint8_t host_no;
};

#pragma pack(push, 1)
// One record of the shared database file.
struct qlapi_shared_t {
    char phys_path[256];  // empty = free record
    uint8_t host_no;      // written as 0
    uint8_t open_cnt;     // opens of adapters with this path over all processes
};
#pragma pack(pop)
static_assert(sizeof(qlapi_shared_t) == 258);
inline constexpr size_t kDatabaseSize = sizeof(qlapi_shared_t) * kSharedRecords;
static_assert(kDatabaseSize == 65790);

// The arbitrated-loop physical address of each loop identifier.
extern const uint8_t alpa_table[127];

struct QlApiState {
    std::array<qlapi_priv_db_t, kMaxApiInstances> api_priv_data{};
    bool api_use_database = true;
    int api_dbupdate_sem_id = -1;
    int api_shm_fildes = 0;
    qlapi_shared_t* api_shared_data = nullptr;
    int last_handle_used = 0;

    bool DatabaseOpen() const { return api_dbupdate_sem_id != -1 && api_shm_fildes != 0 && api_shared_data != nullptr; }
    // The entry that holds this open handle, or null.
    qlapi_priv_db_t* EntryOf(int handle);
    // The first shared record with this path, or null.
    qlapi_shared_t* SharedRecordOf(const char* path) const;
};

QlApiState& ApiState();

// Holds the database lock for a scope when the wait succeeds; a wait that
// fails or times out goes on unlocked and gives nothing back.
class DatabaseLock {
public:
    explicit DatabaseLock(int semaphore);
    ~DatabaseLock();
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

private:
    int semaphore_;
    bool held_;
};

int qlapi_load_lib();
int qlapi_unload_lib();
int qlapi_find_all_instances(const char* driver, int* next);
int qlapi_open_device(int instance, int index, int* fd, const char* path, uint8_t* host);
int check_handle(int handle);
int qlapi_open_database(int* fd);
int qlapi_close_database();
int qlapi_sem_get(key_t key);
void qlapi_sem_del(int semaphore);
int qlapi_sem_wait(int semaphore);
int qlapi_sem_signal(int semaphore);
int qlapi_init_ext_ioctl(uint16_t subcode, void* answer, uint32_t length, EXT_IOCTL* header);

// The queries and commands: the ioctl's result (0 = issued), 1 without a header.
int qlapi_query_hbanode(int handle, EXT_HBA_NODE* node, EXT_IOCTL* header);
int qlapi_query_hbaport(int handle, EXT_HBA_PORT* port, EXT_IOCTL* header);
int qlapi_query_discport(int handle, uint16_t index, EXT_DISC_PORT* port, EXT_IOCTL* header);
int qlapi_query_disctgt(int handle, uint16_t index, EXT_DISC_TARGET* target, EXT_IOCTL* header);
int qlapi_query_chip(int handle, EXT_CHIP* chip, EXT_IOCTL* header);
int qlapi_async_event_reg(int handle, uint32_t enable, EXT_IOCTL* header);
int qlapi_async_event_get(int handle, void* buffer, uint32_t* length, EXT_IOCTL* header);
int qlapi_get_statistics(int handle, void* statistics, EXT_IOCTL* header);
int qlapi_get_port_statistics(int handle, void* request, void* statistics, EXT_IOCTL* header);
int qlapi_get_nvram(int handle, void* buffer, uint32_t length, EXT_IOCTL* header);
int qlapi_send_passthru(int handle, EXT_FC_SCSI_PASSTHRU* request, void* buffer, uint32_t length, EXT_IOCTL* header);

int qlapi_get_hba_count(int* count);
int qlapi_get_api_inst_by_drvr_inst(int instance, int* index, const char* driver);
int qlapi_get_drvr_inst_by_api_inst(int index, uint8_t* instance);
void qlapi_chg_endian(uint8_t* buffer, size_t length);

}  // namespace vlm::qlogic
