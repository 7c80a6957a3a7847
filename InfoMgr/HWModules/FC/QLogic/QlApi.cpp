// Driver access of the QLogic plug-in and the adapter database it shares
// with the other processes of the machine.
#include "QlApi.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/sem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <utility>

#include "DriverAccess.h"

namespace vlm::qlogic {
namespace {

// Finds the adapters of each driver by probing its device node, issues the driver's ioctls, and
// maps a file of open counts that processes share under a System V semaphore. qlapi_load_lib comes
// first: it fills the process-wide QlApiState, then opens the database or turns its use off when
// file or semaphore is refused. check_handle must select a handle's instance before a query goes
// through it. Each query builds its header with qlapi_init_ext_ioctl and leaves the driver's
// status there for the caller.
constexpr const char* kDrivers[] = {"qla2x00", "qla2200", "qla2300"};

// A database or semaphore this process must not trust.
constexpr int kRefused = EPERM;

union semun {
    int val;
    semid_ds* buf;
    unsigned short* array;
};

int Ioctl(int handle, unsigned long request, EXT_IOCTL* header) { return vlm::drv::Ioctl(handle, request, header); }

uint64_t Address(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

void CopyText(char* out, size_t size, const char* text) { std::snprintf(out, size, "%s", text); }

void Warn(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void RefuseDatabase(const std::string& path) {
    std::fprintf(stderr,
                 "libqlsdm: WARNING - %s is not a regular file of root's that group and others cannot write;"
                 " the adapter database is not used.\n",
                 path.c_str());
    std::fflush(stderr);
    // Set last, since the output calls above may change errno, and qlapi_load_lib reads it to tell
    // a refusal from a failure.
    errno = kRefused;
}

// Ours: a regular file that root owns and only root may write.
bool Trusted(const struct stat& st) {
    return S_ISREG(st.st_mode) && st.st_uid == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// MAP_SHARED makes a changed count visible to the other processes that map the file, which must
// already be at least kDatabaseSize long.
qlapi_shared_t* Map(int fd) {
    void* p = mmap(nullptr, kDatabaseSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return p == MAP_FAILED ? nullptr : static_cast<qlapi_shared_t*>(p);
}

// Adds the paths of this process's adapters that no record holds yet.
void Merge(QlApiState& s, qlapi_shared_t* shared) {
    for (const qlapi_priv_db_t& entry : s.api_priv_data) {
        if (entry.phys_path[0] == '\0') break;
        int i = 0;
        bool held = false;
        // Records fill from the front without gaps, so i ends at the first free one: with 0 and 1
        // in use, a new path goes to 2. Adapters behind one node share a path and so a record;
        // when all 255 are taken, the path is left out.
        for (; i < kSharedRecords && shared[i].phys_path[0] != '\0'; ++i)
            if (std::strncmp(shared[i].phys_path, entry.phys_path, sizeof entry.phys_path) == 0) held = true;
        if (!held && i < kSharedRecords) CopyText(shared[i].phys_path, sizeof shared[i].phys_path, entry.phys_path);
    }
}

// Opens, checks, maps and fills the database file; 0 with the descriptor,
// else 1 (errno kRefused when the file is refused).
int OpenFile(QlApiState& s, const std::string& path, int& out) {
    // O_NOFOLLOW makes a link at this path an error, and checking through the descriptor ensures
    // that the file checked is the file mapped.
    const int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
        struct stat st {};
        if (fstat(fd, &st) != 0 || !Trusted(st)) {
            close(fd);
            RefuseDatabase(path);
            return 1;
        }
        // A file cut short by an interrupted creation: zeros up to the full size,
        // so no access to the mapping lies past its end.
        if (st.st_size < off_t(kDatabaseSize) && ftruncate(fd, off_t(kDatabaseSize)) != 0) {
            close(fd);
            return 1;
        }
        qlapi_shared_t* shared = Map(fd);
        if (shared == nullptr) {
            close(fd);
            return 1;
        }
        Merge(s, shared);
        s.api_shared_data = shared;
        out = fd;
        return 0;
    }
    // Any error but a missing file counts as a refusal, so qlapi_load_lib goes on without the
    // database instead of failing.
    if (errno != ENOENT) {
        RefuseDatabase(path);
        return 1;
    }
    const int created = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (created < 0) {
        // A dangling link, or a file that appeared since.
        if (errno == EEXIST) RefuseDatabase(path);
        return 1;
    }
    static const uint8_t kZeros[kDatabaseSize] = {};
    qlapi_shared_t* shared = nullptr;
    // The umask may have taken bits from the mode given to open; fchmod sets exactly 0644. A short
    // write counts as a failure too.
    if (fchmod(created, 0644) != 0 || write(created, kZeros, sizeof kZeros) != ssize_t(sizeof kZeros) ||
        (shared = Map(created)) == nullptr) {
        close(created);
        return 1;
    }
    // Each adapter gets a record here, so two adapters behind one node fill records 0 and 1 with
    // the same path. SharedRecordOf returns the first match, so record 0 counts for both.
    for (int i = 0; i < kMaxApiInstances && s.api_priv_data[size_t(i)].phys_path[0] != '\0'; ++i)
        CopyText(shared[i].phys_path, sizeof shared[i].phys_path, s.api_priv_data[size_t(i)].phys_path);
    s.api_shared_data = shared;
    out = created;
    return 0;
}

// Loop addresses of loop ports, which the driver leaves as it found them.
void CompleteLoopAddress(const EXT_IOCTL& header, int rc, uint8_t id[4], uint16_t type, uint16_t loopId) {
    // Fabric devices keep the address the driver gave. The bound is the table's size, so a larger
    // loop ID changes nothing; loop ID 1 stores the table's second entry, 0xE8.
    if (rc == 0 && header.Status == EXT_STATUS_OK && (type & EXT_DEF_FABRIC_DEV) == 0 && loopId < 127)
        id[3] = alpa_table[loopId];
}

}  // namespace

DatabasePlace DatabasePlaceFor(const char* machine) {
    if (machine == nullptr || machine[0] == '\0') return {kDatabasePath, kSemaphoreKey};
    // One machine named through links or relative paths is one place.
    char resolved[PATH_MAX];
    const std::string base = realpath(machine, resolved) != nullptr ? resolved : machine;
    uint32_t hash = 2166136261u;  // FNV-1a
    // The key keeps 24 bits of the hash: 0x12ABCDEF yields 0x51ABCDEF. Two paths may therefore
    // meet on one key; they then share the semaphore but not the file.
    for (unsigned char c : base) hash = (hash ^ c) * 16777619u;
    // The high byte keeps the key apart from the fixed one and from the ftok
    // keys of project 0 that the main program uses.
    return {base + ".qlsdm.dat", key_t(0x51000000u | (hash & 0x00FFFFFFu))};
}

DatabasePlace CurrentDatabasePlace() { return DatabasePlaceFor(std::getenv(VLMSIM_MACHINE_ENV)); }

const uint8_t alpa_table[127] = {
    0xEF, 0xE8, 0xE4, 0xE2, 0xE1, 0xE0, 0xDC, 0xDA, 0xD9, 0xD6, 0xD5, 0xD4, 0xD3, 0xD2, 0xD1, 0xCE, 0xCD, 0xCC, 0xCB,
    0xCA, 0xC9, 0xC7, 0xC6, 0xC5, 0xC3, 0xBC, 0xBA, 0xB9, 0xB6, 0xB5, 0xB4, 0xB3, 0xB2, 0xB1, 0xAE, 0xAD, 0xAC, 0xAB,
    0xAA, 0xA9, 0xA7, 0xA6, 0xA5, 0xA3, 0x9F, 0x9E, 0x9D, 0x9B, 0x98, 0x97, 0x90, 0x8F, 0x88, 0x84, 0x82, 0x81, 0x80,
    0x7C, 0x7A, 0x79, 0x76, 0x75, 0x74, 0x73, 0x72, 0x71, 0x6E, 0x6D, 0x6C, 0x6B, 0x6A, 0x69, 0x67, 0x66, 0x65, 0x63,
    0x5C, 0x5A, 0x59, 0x56, 0x55, 0x54, 0x53, 0x52, 0x51, 0x4E, 0x4D, 0x4C, 0x4B, 0x4A, 0x49, 0x47, 0x46, 0x45, 0x43,
    0x3C, 0x3A, 0x39, 0x36, 0x35, 0x34, 0x33, 0x32, 0x31, 0x2E, 0x2D, 0x2C, 0x2B, 0x2A, 0x29, 0x27, 0x26, 0x25, 0x23,
    0x1F, 0x1E, 0x1D, 0x1B, 0x18, 0x17, 0x10, 0x0F, 0x08, 0x04, 0x02, 0x01, 0x00,
};

QlApiState& ApiState() {
    static QlApiState state;
    return state;
}

qlapi_priv_db_t* QlApiState::EntryOf(int handle) {
    if (handle == 0) return nullptr;
    for (qlapi_priv_db_t& entry : api_priv_data)
        if (entry.phys_path[0] != '\0' && entry.handle == handle) return &entry;
    return nullptr;
}

qlapi_shared_t* QlApiState::SharedRecordOf(const char* path) const {
    if (api_shared_data == nullptr) return nullptr;
    for (int i = 0; i < kSharedRecords && api_shared_data[i].phys_path[0] != '\0'; ++i)
        if (std::strncmp(api_shared_data[i].phys_path, path, sizeof api_shared_data[i].phys_path) == 0)
            return &api_shared_data[i];
    return nullptr;
}

DatabaseLock::DatabaseLock(int semaphore)
    : semaphore_(semaphore), held_(semaphore != -1 && qlapi_sem_wait(semaphore) == 0) {}

DatabaseLock::~DatabaseLock() {
    // Signalling without having waited would raise the value to 2 and let two processes in at
    // once.
    if (held_) qlapi_sem_signal(semaphore_);
}

int qlapi_init_ext_ioctl(uint16_t subcode, void* answer, uint32_t length, EXT_IOCTL* header) {
    if (header == nullptr) return 1;
    // Clearing the whole header lets callers reuse one for several requests, but fields such as
    // Instance and RequestAdr must be set after this call.
    std::memset(header, 0, sizeof *header);
    std::memcpy(header->Signature, "QLOGIC", sizeof header->Signature);
    header->AddrMode = 1;
    header->Version = 5;
    header->SubCode = subcode;
    header->ResponseAdr = Address(answer);
    header->ResponseLen = length;
    return 0;
}

int qlapi_load_lib() {
    QlApiState& s = ApiState();
    int rc = 0;
    // A repeated load keeps the entries and their open handles. next runs on across the drivers:
    // two qla2x00 adapters take entries 0 and 1, the first qla2200 adapter takes 2.
    if (s.api_priv_data[0].phys_path[0] == '\0') {
        int next = 0;
        for (const char* driver : kDrivers) {
            rc = qlapi_find_all_instances(driver, &next);
            if (rc != 0) break;
        }
    }
    if (rc != 0 || s.api_priv_data[0].phys_path[0] == '\0') return rc;
    int fd = 0;
    if (qlapi_open_database(&fd) == 0) return 0;
    // Without semaphores in the kernel, or with a refused file or set, the adapters stay usable
    // but have no shared counts. Other errors fail the load.
    if (errno == ENOSYS || errno == kRefused) {
        s.api_use_database = false;
        return 0;
    }
    return 1;
}

int qlapi_unload_lib() {
    QlApiState& s = ApiState();
    // Freeing the first entry makes qlapi_get_hba_count answer 0 and the next qlapi_load_lib
    // search again. No adapter handle is closed here.
    s.api_priv_data[0].phys_path[0] = '\0';
    return s.DatabaseOpen() ? qlapi_close_database() : 0;
}

int qlapi_find_all_instances(const char* driver, int* next) {
    QlApiState& s = ApiState();
    char path[256];
    std::snprintf(path, sizeof path, QL_HBAAPI_NODE_FORMAT, driver);
    int index = *next;
    // The first instance that cannot be opened ends the search. This leaves no gaps between the
    // entries, which matters because other loops stop at the first free one.
    for (int instance = 0; index <= kMaxApiInstances - 1; ++instance, ++index) {
        int fd = 0;
        uint8_t host = 0;
        if (qlapi_open_device(instance, index, &fd, path, &host) != 0 || fd <= 0) break;
        qlapi_priv_db_t& entry = s.api_priv_data[size_t(index)];
        entry = qlapi_priv_db_t{};
        CopyText(entry.phys_path, sizeof entry.phys_path, path);
        CopyText(entry.model, sizeof entry.model, driver);
        entry.drvr_inst = uint8_t(instance);
        entry.host_no = host;
        vlm::drv::Close(fd);
        // A later open may return the same descriptor number. Forgetting it makes check_handle
        // select the instance anew instead of taking it for selected.
        s.last_handle_used = 0;
    }
    *next = index;
    return 0;
}

int qlapi_open_device(int instance, int /*index*/, int* fd, const char* path, uint8_t* host) {
    *fd = 0;
    // A node that does not open, or an instance refused by status, gives 0 with *fd still 0; a
    // failed ioctl, a bad start status or an instance above the reported number gives 1. On
    // success the caller owns the open descriptor.
    const int node = vlm::drv::Open(path, O_RDWR);
    if (node <= 0) return 0;
    EXT_IOCTL header;
    qlapi_init_ext_ioctl(0, nullptr, 0, &header);
    if (Ioctl(node, EXT_CC_STARTIOCTL, &header) != 0 || header.Status != EXT_STATUS_OK || instance > header.Instance) {
        vlm::drv::Close(node);
        return 1;
    }
    qlapi_init_ext_ioctl(0, nullptr, 0, &header);
    header.Instance = uint16_t(instance);
    if (Ioctl(node, EXT_CC_SETINSTANCE, &header) != 0) {
        vlm::drv::Close(node);
        return 1;
    }
    if (header.Status != EXT_STATUS_OK) {
        vlm::drv::Close(node);
        return 0;
    }
    *host = uint8_t(header.HbaSelect);
    ApiState().last_handle_used = node;
    *fd = node;
    return 0;
}

int check_handle(int handle) {
    QlApiState& s = ApiState();
    // The handle selected last needs no new ioctl. Whatever closes a handle must therefore clear
    // last_handle_used, or a reused descriptor number would pass here without its instance being
    // selected.
    if (handle != 0 && handle == s.last_handle_used) return 0;
    const qlapi_priv_db_t* entry = s.EntryOf(handle);
    if (entry == nullptr) return 1;
    EXT_IOCTL header;
    qlapi_init_ext_ioctl(0, nullptr, 0, &header);
    header.Instance = entry->drvr_inst;
    if (Ioctl(handle, EXT_CC_SETINSTANCE, &header) != 0) return 1;
    s.last_handle_used = handle;
    return 0;
}

int qlapi_sem_get(key_t key) {
    // IPC_EXCL tells creator from joiner: just the process that made the set gives it the value 1,
    // meaning unlocked. A joiner doing so could free a lock someone holds.
    int id = semget(key, 1, IPC_CREAT | IPC_EXCL | 0644);
    if (id >= 0) {
        semun arg{};
        arg.val = 1;
        if (semctl(id, 0, SETVAL, arg) != 0) {
            // Removing the set may change errno, so the first error is kept. Left in place, the
            // set would make later processes wait at 0.
            const int error = errno;
            semctl(id, 0, IPC_RMID);
            errno = error;
            return -1;
        }
        return id;
    }
    if (errno != EEXIST) return -1;
    id = semget(key, 1, 0);
    if (id < 0) return -1;
    // A set that another user made could block or steer every root process.
    semid_ds ds{};
    semun arg{};
    arg.buf = &ds;
    if (semctl(id, 0, IPC_STAT, arg) != 0) return -1;
    // The creator counts as well as the owner, since both may change a set; 022 covers the write
    // bits of group and others.
    if (ds.sem_perm.cuid != 0 || ds.sem_perm.uid != 0 || (ds.sem_perm.mode & 022) != 0) {
        std::fprintf(stderr,
                     "libqlsdm: WARNING - the semaphore set of key 0x%X is not root's own or others may change it;"
                     " the adapter database is not used.\n",
                     unsigned(key));
        std::fflush(stderr);
        errno = kRefused;
        return -1;
    }
    return id;
}

void qlapi_sem_del(int semaphore) { semctl(semaphore, 0, IPC_RMID); }

int qlapi_sem_wait(int semaphore) {
    // SEM_UNDO makes the kernel take back the decrement if the process ends while holding the
    // lock, so a crash does not block the others.
    sembuf op{0, -1, SEM_UNDO};
    // A creator that died before setting the value leaves it at 0.
    const timespec limit{kWaitSeconds, 0};
    const int rc = semtimedop(semaphore, &op, 1, &limit);
    if (rc != 0) Warn("libqlsdm: WARNING - semaphore wait operation failed.\n");
    return rc;
}

int qlapi_sem_signal(int semaphore) {
    // SEM_UNDO here cancels the adjustment recorded by the wait; without it the kernel would add 1
    // again at exit.
    sembuf op{0, 1, SEM_UNDO};
    const int rc = semop(semaphore, &op, 1);
    if (rc != 0) Warn("libqlsdm: WARNING - semaphore signal operation failed.\n");
    return rc;
}

int qlapi_open_database(int* fd) {
    QlApiState& s = ApiState();
    *fd = 0;
    if (s.DatabaseOpen()) {
        *fd = s.api_shm_fildes;
        return 0;
    }
    const DatabasePlace place = CurrentDatabasePlace();
    s.api_dbupdate_sem_id = qlapi_sem_get(place.key);
    if (s.api_dbupdate_sem_id == -1) {
        const int error = errno;
        if (error != kRefused)
            std::fprintf(stderr,
                         "libqlsdm: WARNING - semget function not supported.\n"
                         "          Each adapter instance should be opened at most one time. errno=%d.\n",
                         error);
        errno = error;
        return 1;
    }
    int file = 0;
    int rc = 0;
    {
        // The lock covers creating, filling and flushing the file, so of processes starting
        // together one creates it and the others find it complete.
        DatabaseLock lock(s.api_dbupdate_sem_id);
        rc = OpenFile(s, place.path, file);
        if (rc == 0) msync(s.api_shared_data, kDatabaseSize, MS_SYNC);
    }
    if (rc != 0) {
        const int error = errno;
        s.api_dbupdate_sem_id = -1;
        errno = error;
        return 1;
    }
    s.api_shm_fildes = file;
    *fd = file;
    return 0;
}

int qlapi_close_database() {
    QlApiState& s = ApiState();
    if (s.api_dbupdate_sem_id != -1) {
        bool inUse = false;
        {
            DatabaseLock lock(s.api_dbupdate_sem_id);
            if (s.api_shared_data != nullptr) {
                msync(s.api_shared_data, kDatabaseSize, MS_SYNC);
                for (int i = 0; i < kSharedRecords && !inUse; ++i)
                    inUse = s.api_shared_data[i].phys_path[0] != '\0' && s.api_shared_data[i].open_cnt > 1;
            }
        }
        // Done after the block, because the lock's destructor still signals this semaphore. The
        // file and its counts stay on disk.
        if (!inUse) qlapi_sem_del(s.api_dbupdate_sem_id);
        s.api_dbupdate_sem_id = -1;
    }
    if (s.api_shm_fildes != 0) {
        if (s.api_shared_data != nullptr) munmap(s.api_shared_data, kDatabaseSize);
        close(s.api_shm_fildes);
    }
    s.api_shm_fildes = 0;
    s.api_shared_data = nullptr;
    return 0;
}

// A result of 0 says just that the ioctl was issued; the caller must still check header->Status
// before using the answer. The other queries work alike.
int qlapi_query_hbanode(int handle, EXT_HBA_NODE* node, EXT_IOCTL* header) {
    if (qlapi_init_ext_ioctl(EXT_SC_QUERY_HBA_NODE, node, sizeof *node, header) != 0) return 1;
    return Ioctl(handle, EXT_CC_QUERY, header);
}

int qlapi_query_hbaport(int handle, EXT_HBA_PORT* port, EXT_IOCTL* header) {
    if (qlapi_init_ext_ioctl(EXT_SC_QUERY_HBA_PORT, port, sizeof *port, header) != 0) return 1;
    return Ioctl(handle, EXT_CC_QUERY, header);
}

int qlapi_query_discport(int handle, uint16_t index, EXT_DISC_PORT* port, EXT_IOCTL* header) {
    if (qlapi_init_ext_ioctl(EXT_SC_QUERY_DISC_PORT, port, sizeof *port, header) != 0) return 1;
    // Set after the header is cleared. Here Instance picks the discovered port, not the adapter,
    // which check_handle must have selected before.
    header->Instance = index;
    const int rc = Ioctl(handle, EXT_CC_QUERY, header);
    CompleteLoopAddress(*header, rc, port->Id, port->Type, port->LoopID);
    return rc;
}

int qlapi_query_disctgt(int handle, uint16_t index, EXT_DISC_TARGET* target, EXT_IOCTL* header) {
    if (qlapi_init_ext_ioctl(EXT_SC_QUERY_DISC_TGT, target, sizeof *target, header) != 0) return 1;
    header->Instance = index;
    const int rc = Ioctl(handle, EXT_CC_QUERY, header);
    CompleteLoopAddress(*header, rc, target->Id, target->Type, target->LoopID);
    return rc;
}

int qlapi_query_chip(int handle, EXT_CHIP* chip, EXT_IOCTL* header) {
    if (qlapi_init_ext_ioctl(EXT_SC_QUERY_CHIP, chip, sizeof *chip, header) != 0) return 1;
    return Ioctl(handle, EXT_CC_QUERY, header);
}

int qlapi_async_event_reg(int handle, uint32_t enable, EXT_IOCTL* header) {
    EXT_REG_AEN reg{enable, 0};
    if (qlapi_init_ext_ioctl(0, nullptr, 0, header) != 0) return 1;
    header->RequestAdr = Address(&reg);
    header->RequestLen = sizeof reg;
    return Ioctl(handle, EXT_CC_REG_AEN, header);
}

int qlapi_async_event_get(int handle, void* buffer, uint32_t* length, EXT_IOCTL* header) {
    // length is tested first because the same expression reads it. It brings the buffer's size in
    // and takes the reported length out, even when the ioctl fails.
    if (length == nullptr || qlapi_init_ext_ioctl(0, buffer, *length, header) != 0) return 1;
    const int rc = Ioctl(handle, EXT_CC_GET_AEN, header);
    *length = header->ResponseLen;
    return rc;
}

int qlapi_get_statistics(int handle, void* statistics, EXT_IOCTL* header) {
    if (qlapi_init_ext_ioctl(EXT_SC_QUERY_HBA_STATISTICS, statistics, EXT_DEF_STATISTICS_SIZE, header) != 0) return 1;
    return Ioctl(handle, EXT_CC_GET_STATISTICS, header);
}

int qlapi_get_port_statistics(int handle, void* request, void* statistics, EXT_IOCTL* header) {
    if (qlapi_init_ext_ioctl(EXT_SC_QUERY_PORT_STATISTICS, statistics, EXT_DEF_STATISTICS_SIZE, header) != 0) return 1;
    header->RequestAdr = Address(request);
    header->RequestLen = 16;
    return Ioctl(handle, EXT_CC_GET_STATISTICS, header);
}

int qlapi_get_nvram(int handle, void* buffer, uint32_t length, EXT_IOCTL* header) {
    if (qlapi_init_ext_ioctl(0, buffer, length, header) != 0) return 1;
    return Ioctl(handle, EXT_CC_GET_NVRAM, header);
}

int qlapi_send_passthru(int handle, EXT_FC_SCSI_PASSTHRU* request, void* buffer, uint32_t length, EXT_IOCTL* header) {
    if (qlapi_init_ext_ioctl(0, buffer, length, header) != 0) return 1;
    // The data buffer is passed as the response for writes as well as reads. VLMFC_SendScsiCommand
    // reads sense data back from request, so it is also an output.
    header->RequestAdr = Address(request);
    header->RequestLen = sizeof *request;
    header->SubCode = EXT_SC_SEND_FC_SCSI_PASSTHRU;
    return Ioctl(handle, EXT_CC_SEND_SCSI_PASSTHRU, header);
}

int qlapi_get_hba_count(int* count) {
    const QlApiState& s = ApiState();
    int n = 0;
    while (n < kMaxApiInstances && s.api_priv_data[size_t(n)].phys_path[0] != '\0') ++n;
    *count = n;
    return 0;
}

int qlapi_get_api_inst_by_drvr_inst(int instance, int* index, const char* driver) {
    const QlApiState& s = ApiState();
    *index = -1;
    // The loop runs on after a match, so the last matching entry wins; without one *index stays -1
    // and the result is still 0.
    for (int i = 0; i < kMaxApiInstances; ++i) {
        const qlapi_priv_db_t& entry = s.api_priv_data[size_t(i)];
        if (entry.phys_path[0] != '\0' && entry.drvr_inst == instance &&
            std::strncmp(entry.model, driver, sizeof entry.model) == 0)
            *index = i;
    }
    return 0;
}

int qlapi_get_drvr_inst_by_api_inst(int index, uint8_t* instance) {
    const QlApiState& s = ApiState();
    if (index >= 0 && index < kMaxApiInstances && s.api_priv_data[size_t(index)].phys_path[0] != '\0') {
        *instance = s.api_priv_data[size_t(index)].drvr_inst;
        return 0;
    }
    *instance = 0xFF;
    return 1;
}

void qlapi_chg_endian(uint8_t* buffer, size_t length) {
    // Swaps from both ends inwards: 01 02 03 04 becomes 04 03 02 01. The middle byte of an odd
    // length stays.
    for (size_t i = 0; i < length / 2; ++i) std::swap(buffer[i], buffer[length - 1 - i]);
}

}  // namespace vlm::qlogic
