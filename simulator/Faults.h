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

}  // namespace vlmsim
