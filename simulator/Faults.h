// Fault injection: finds the injected fault that a driver call or a command
// meets, and counts down the faults that fire a limited number of times.
#pragma once

#include <optional>
#include <string>

#include "ControllerModel.h"
#include "Machine.h"

namespace vlmsim {

// The first fault for a command sent to host controller `controller`;
// consumes one firing (sets `changed` when that alters the machine).
std::optional<Fault> TakeCommandFault(Machine& m, int controller, const Addressee& to, const Command& command,
                                      bool& changed);
// The first fault for a command sent to node `node` of Fibre Channel adapter `adapter`.
std::optional<Fault> TakeNodeFault(Machine& m, int adapter, int node, const Addressee& to, const Command& command,
                                   bool& changed);
// The first fault for the ioctl named `name` on host controller `controller`.
std::optional<Fault> TakeIoctlFault(Machine& m, int controller, const std::string& name, bool& changed);

// What the controller answers under a command fault.
Outcome FaultOutcome(const Fault& f);

// Whether the controller carries out the command before it answers with the
// fault: a command status that still counts as done (1 or 2).
bool CarriesOut(const Fault& f);

// The answer to a command that met `fault` (or none): `execute` runs the
// command itself and answers it.
template <class Execute>
Outcome Answer(const std::optional<Fault>& fault, Execute execute) {
    if (!fault) return execute();
    if (!CarriesOut(*fault)) return FaultOutcome(*fault);
    Outcome done = execute();
    if (done.scsi_status == kScsiGood && done.command_status == kCmdSuccess)
        done.command_status = uint16_t(fault->command_status);
    return done;
}

}  // namespace vlmsim
