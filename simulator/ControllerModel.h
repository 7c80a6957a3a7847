// The array controller as its firmware answers commands: BMIC commands and
// SCSI commands to the controller, its logical drives, its physical drives and
// the remote controllers behind it. Independent of the driver in front of it.
#pragma once

#include <cstdint>
#include <string>

#include "Machine.h"

namespace vlmsim {

// Transfer directions as the cciss driver names them.
constexpr int kXferNone = 0;
constexpr int kXferWrite = 1;
constexpr int kXferRead = 2;

// Command status values the controller reports.
constexpr uint16_t kCmdSuccess = 0x0000;
constexpr uint16_t kCmdTargetStatus = 0x0001;
constexpr uint16_t kCmdInvalid = 0x0004;

constexpr uint8_t kScsiGood = 0x00;
constexpr uint8_t kScsiCheckCondition = 0x02;
constexpr uint8_t kScsiBusy = 0x08;
constexpr uint8_t kScsiReservationConflict = 0x18;

struct Command {
    uint8_t cdb[16] = {};
    int cdb_len = 0;
    int direction = kXferNone;
    uint8_t* data = nullptr;
    size_t length = 0;
};

struct Outcome {
    uint8_t scsi_status = kScsiGood;
    uint16_t command_status = kCmdSuccess;
    Bytes sense;           // fixed-format sense data when the status is check condition
    bool changed = false;  // what the controller keeps has changed

    static Outcome Check(int key, int asc, int ascq);
    static Outcome Invalid() {
        Outcome o;
        o.command_status = kCmdInvalid;
        return o;
    }
};

// Sense codes of the controller's answers.
namespace sense {
constexpr int kNotReady = 2, kMediumError = 3, kIllegalRequest = 5, kUnitAttention = 6;
constexpr int kInvalidOpcode = 0x20, kLbaOutOfRange = 0x21, kInvalidCdbField = 0x24, kUnitNotSupported = 0x25,
              kInvalidParameter = 0x26, kMediumNotPresent = 0x3A;
constexpr int kKeyRefused = 0x03;  // qualifier of kInvalidOpcode: management key refused
}  // namespace sense

// Who a LUN address names, seen from a host controller.
struct Addressee {
    enum class Kind { kController, kVolume, kDrive, kNone } kind = Kind::kNone;
    int remote = -1;  // index of the remote controller, -1 = the host itself
    int unit = -1;    // logical drive number
    int bus = -1, target = -1;
};
Addressee Resolve(const Controller& host, const uint8_t lun[8]);

// The controller that an addressee lies on (the host or one of its remotes).
Controller* ControllerOf(Controller& host, const Addressee& a);

// Runs one command on a host controller, addressed by a LUN address. `now` is
// the wall clock in seconds (leases); `holder` names this host for leases.
Outcome Execute(Controller& host, const uint8_t lun[8], Command& command, int64_t now, const std::string& holder);

// Runs one command on a controller shared by several hosts (an external
// controller behind a Fibre Channel adapter): LUN addresses are those of its
// own units, and it answers the lock lease.
Outcome ExecuteShared(Controller& controller, const uint8_t lun[8], Command& command, int64_t now,
                      const std::string& holder);

// The logical LUN address of logical drive `unit` (of remote `remote`, or of
// the host when -1).
void LogicalLun(uint8_t out[8], int remote, int unit);

// The value the driver registers for a logical drive: its volume id with the
// addressing-mode bits.
uint32_t LogicalLunValue(int remote, int unit);

}  // namespace vlmsim
