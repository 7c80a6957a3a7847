// Matching and counting of injected faults.
#include "Faults.h"

#include <chrono>
#include <thread>

namespace vlmsim {
namespace {

// Finds the first injected fault in the machine's list that fits a command or an ioctl, uses up
// one firing and turns the fault into an answer. The three public Take functions filter by address
// and leave the counting to Take, so list order decides between overlapping faults. CarriesOut and
// FaultOutcome then say whether the command still runs and what it answers.
bool IsBmic(const Command& c) { return c.cdb_len >= 10 && (c.cdb[0] == 0x26 || c.cdb[0] == 0x27); }

// Works on a copy because the last firing erases the entry from the list. A count of 2 drops to 1
// and then the entry goes; a negative count never runs out and leaves `changed` alone. Any delay
// blocks the calling thread.
std::optional<Fault> Take(Machine& m, size_t i, bool& changed) {
    Fault f = m.faults[i];
    if (m.faults[i].times > 0 && --m.faults[i].times == 0) m.faults.erase(m.faults.begin() + long(i));
    if (f.times > 0) changed = true;
    if (f.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(f.delay_ms));
    return f;
}

}  // namespace

namespace {

// A command fault that fits the command itself, wherever it was sent.
bool FitsCommand(const Fault& f, const Addressee& to, const Command& command) {
    const bool bmic = IsBmic(command);
    // All BMIC commands share two opcodes, so they are told apart by byte 6, and their unit is in
    // byte 1 instead of the LUN.
    const int code = bmic ? command.cdb[6] : command.cdb[0];
    const int unit = bmic ? command.cdb[1] : to.unit;
    return f.op == Fault::Op::kCommand && f.times != 0 && f.bmic == bmic && (f.code < 0 || f.code == code) &&
           (f.unit < 0 || f.unit == unit);
}

}  // namespace

std::optional<Fault> TakeCommandFault(Machine& m, int controller, const Addressee& to, const Command& command,
                                      bool& changed) {
    for (size_t i = 0; i < m.faults.size(); ++i) {
        const Fault& f = m.faults[i];
        // A fault tied to an adapter or node never fires here, nor one tied to a controller or
        // remote in TakeNodeFault. A fault with none of these fits both paths.
        if (!FitsCommand(f, to, command) || f.adapter >= 0 || f.node >= 0) continue;
        if (f.controller >= 0 && f.controller != controller) continue;
        if (f.remote >= 0 && f.remote != to.remote) continue;
        return Take(m, i, changed);
    }
    return std::nullopt;
}

std::optional<Fault> TakeNodeFault(Machine& m, int adapter, int node, const Addressee& to, const Command& command,
                                   bool& changed) {
    for (size_t i = 0; i < m.faults.size(); ++i) {
        const Fault& f = m.faults[i];
        if (!FitsCommand(f, to, command) || f.controller >= 0 || f.remote >= 0) continue;
        if (f.adapter >= 0 && f.adapter != adapter) continue;
        if (f.node >= 0 && f.node != node) continue;
        return Take(m, i, changed);
    }
    return std::nullopt;
}

std::optional<Fault> TakeIoctlFault(Machine& m, int controller, const std::string& name, bool& changed) {
    for (size_t i = 0; i < m.faults.size(); ++i) {
        const Fault& f = m.faults[i];
        if (f.op != Fault::Op::kIoctl || f.times == 0) continue;
        if (f.controller >= 0 && f.controller != controller) continue;
        if (f.ioctl != name && f.ioctl != "*") continue;
        return Take(m, i, changed);
    }
    return std::nullopt;
}

bool CarriesOut(const Fault& f) {
    return f.action == Fault::Action::kCommandStatus && (f.command_status == 1 || f.command_status == 2);
}

Outcome FaultOutcome(const Fault& f) {
    Outcome o;
    switch (f.action) {
        case Fault::Action::kCheck: return Outcome::Check(f.key, f.asc, f.ascq);
        case Fault::Action::kBusy:
            o.scsi_status = kScsiBusy;
            o.command_status = kCmdTargetStatus;
            return o;
        case Fault::Action::kReservationConflict:
            o.scsi_status = kScsiReservationConflict;
            o.command_status = kCmdTargetStatus;
            return o;
        case Fault::Action::kCommandStatus: o.command_status = uint16_t(f.command_status); return o;
        case Fault::Action::kIoctlError: break;
    }
    return o;
}

}  // namespace vlmsim
