// The simulated QLogic adapters of the QLogic tests and what the tests share:
// the private /tmp and IPC namespace, the plug-in and its adapter interface,
// and reading the shared adapter database.
#pragma once

#include <dlfcn.h>
#include <sys/sem.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "ChainMachine.h"
#include "QlApi.h"
#include "infomgr/IMPlugin.h"
#include "qlogic/Vlmfc.h"

namespace qltest {

// Two qla2300 adapters before a qla2200 one in the file; the driver order
// puts the qla2200 adapter first. Behind the first qla2300 adapter: a switch,
// a QBX7700 controller without redundancy, a controller of another product, a
// standby QBX7700 controller and two loop ports.
inline const std::string kMachine = R"(
[adapter 0]
driver = qla2300
pci = bus=0 devfn=0x38 slot=5
host = 4
names = node=200000e08b1c0001 port=210000e08b1c0001
port-id = 0x010100
serial = 8186a0ff
hardware = "ISP2312 rev 2"
port = state=0 mode=1 fc4-supported=0x03 fc4-active=0x01 supported-speed=3 speed=2

[adapter 0 node 0]
node = did=0xFFFC01 type=0x08
names = node=100000051e0a0b0c port=200000051e0a0b0c
answers = switch

[adapter 0 node 1]
node = did=0x010300 type=0x08
names = node=500508b200d00000 port=500508b200d00001
answers = controller
chassis-serial = "CHS-SINGLE"
buses = 2
targets = 16
drive = bus=0 target=0 blocks=2000000 model="TARVEX  BF0728A4B9" serial="DRV000"
drive = bus=1 target=2 blocks=2000000 model="TARVEX  BF0728A4B9" serial="DRV102"
logical = number=0 raid=0 drives=0:0
logical = number=1 raid=0 drives=1:2

[adapter 0 node 2]
node = did=0x010400 type=0x08
names = node=500508b200d00000 port=500508b200d00002
answers = controller
inquiry = vendor="TARVEX  " product="VANTRA KM       " type=0x0C

[adapter 0 node 3]
node = did=0x010500 type=0x08
names = node=500508b200d00000 port=500508b200d00003
answers = controller
redundancy = supported=1 mode=1 status=0
chassis-serial = "CHS-STANDBY"

[adapter 0 node 4]
node = did=0x0000AA type=0 loop-id=0
names = node=500508b200d00000 port=500508b200d00004
answers = none

[adapter 0 node 5]
node = did=0x0000AB type=0 loop-id=127
names = node=500508b200d00000 port=500508b200d00005
answers = none

[adapter 1]
driver = qla2300
pci = bus=0 devfn=0x40 slot=6
host = 5
names = node=200000e08b1c0002 port=210000e08b1c0002
serial = 00050000
port = state=1 mode=2

[adapter 2]
driver = qla2200
pci = bus=0 devfn=0x30 slot=4
host = 3
names = node=200000e08b1c0003 port=210000e08b1c0003
serial = 01020300
)";

inline const uint8_t kSwitch[8] = {0x20, 0, 0, 0x05, 0x1E, 0x0A, 0x0B, 0x0C};
inline const uint8_t kSingle[8] = {0x50, 0x05, 0x08, 0xB2, 0x00, 0xD0, 0x00, 0x01};
inline const uint8_t kOther[8] = {0x50, 0x05, 0x08, 0xB2, 0x00, 0xD0, 0x00, 0x02};
inline const uint8_t kStandby[8] = {0x50, 0x05, 0x08, 0xB2, 0x00, 0xD0, 0x00, 0x03};

inline const char kQla2200Path[] = "/proc/scsi/qla2200/HbaApiNode";
inline const char kQla2300Path[] = "/proc/scsi/qla2300/HbaApiNode";
// Without a simulated machine.
inline const char kFixedDatabase[] = "/tmp/qlsdm.dat";
constexpr key_t kFixedSemaphoreKey = 0x33D;

// Every test program of this folder runs in namespaces of its own, so the
// fixed database and semaphore are never the machine's.
inline const std::string kPrivateTmp = vlm::support::EnterPrivateTmp();

// The database file and semaphore key of the plug-in on `machine`.
inline vlm::qlogic::DatabasePlace PlaceOf(const vlm::support::ChainMachine& machine) {
    return vlm::qlogic::DatabasePlaceFor(machine.MachinePath().c_str());
}

// Leaves no database and no semaphore of `machine` behind.
inline void ForgetDatabase(const vlm::support::ChainMachine& machine) {
    const vlm::qlogic::DatabasePlace place = PlaceOf(machine);
    unlink(place.path.c_str());
    const int id = semget(place.key, 0, 0);
    if (id >= 0) semctl(id, 0, IPC_RMID);
}

inline void* Library() { return vlm::support::RequireFromBin("libvlmqlsdmimgr.so", RTLD_NOW); }

inline IM_SERVICE_REQUEST_FUNC* LoadPlugin() {
    return reinterpret_cast<IM_SERVICE_REQUEST_FUNC*>(dlsym(Library(), IM_SERVICE_REQUEST_SYMBOL));
}

// The adapter interface as the library exports it.
struct Vlmfc {
    VLMFC_EntryPoints entries{};
    decltype(&VLMFC_SendScsiCommand) SendScsiCommand = nullptr;

    Vlmfc() {
        void* library = Library();
        auto registerLibrary =
            reinterpret_cast<decltype(&VLMFC_RegisterLibrary)>(dlsym(library, "VLMFC_RegisterLibrary"));
        SendScsiCommand = reinterpret_cast<decltype(&VLMFC_SendScsiCommand)>(dlsym(library, "VLMFC_SendScsiCommand"));
        if (registerLibrary != nullptr) registerLibrary(&entries);
    }
    // Loads the library and opens the named adapter; 0 when either fails.
    VLMFC_HANDLE Open(const char* name) const {
        if (entries.LoadLibraryHandler == nullptr || entries.LoadLibraryHandler() != VLMFC_STATUS_OK) return 0;
        return entries.OpenAdapterHandler(name);
    }
};

// The shared database's record i: its path and open count.
struct SharedRecord {
    std::string path;
    int openCount = -1;
};

inline std::vector<SharedRecord> SharedRecords(const vlm::support::ChainMachine& machine, size_t count = 4) {
    const std::string data = vlm::support::ReadFile(PlaceOf(machine).path);
    std::vector<SharedRecord> records;
    for (size_t i = 0; i < count && (i + 1) * 258 <= data.size(); ++i)
        records.push_back({std::string(data.c_str() + i * 258), uint8_t(data[i * 258 + 257])});
    return records;
}

// One request with its device path and answer buffer.
struct Ask {
    IM_REQUEST im{};
    std::vector<uint8_t> answer;

    Ask(IM_WORD code, size_t size, IM_WORD host = 1) : answer(size, 0xEE) {
        im.stCmdBuf.wCommand = code;
        im.stCmdBuf.pBuffer = answer.data();
        im.stCmdBuf.dwBufferLength = IM_DWORD(size);
        im.stDevPath.wHostCtlrIndex = host;
    }
    Ask& Remote(const uint8_t wwn[8], IM_WORD port) {
        std::memcpy(im.stDevPath.abWorldWideName, wwn, 8);
        im.stDevPath.wRemoteAdapterObjectId = port;
        return *this;
    }
    int Run(IM_SERVICE_REQUEST_FUNC* plugin) { return plugin(&im); }
    bool AllZero() const {
        for (uint8_t b : answer)
            if (b != 0) return false;
        return true;
    }
    template <typename T>
    T As() const {
        T t;
        std::memcpy(&t, answer.data(), sizeof t);
        return t;
    }
};

}  // namespace qltest
