// The lpfc driver's diagnostic device "/dev/lpfcdfc" in front of the simulated
// Emulex adapters and the controllers and switches behind their nodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CcissDriver.h"
#include "ControllerModel.h"
#include "Machine.h"
#include "vlmsim/VlmSim.h"

namespace vlmsim {

bool IsLpfcDevice(const char* path);

// What answers at the nodes of any Fibre Channel adapter: the node with this
// port name that answers (-1 for none), and one command run there, LUN bytes
// 0 and 1 addressing the controller (0/0), a drive (bus + 1, target) or a
// logical drive (0x40, number). Command faults of the node apply.
int FindFcNode(const FcAdapter& adapter, const Bytes& wwn);
Outcome ExecuteAtNode(Machine& m, int adapter, int node, uint8_t lun0, uint8_t lun1, Command& command, int64_t now,
                      const std::string& holder, bool& changed);

// 0 when the device opens (the machine has an adapter), else the errno.
int LpfcOpenError(const Machine& m);

// Runs one diagnostic command (request number = board number).
DriverCall LpfcIoctl(Machine& m, unsigned long request, void* arg, int64_t now, const std::string& holder);

// The adapters' entries of the PCI routing table, and their configuration headers.
void AddFcRoutes(const Machine& m, std::vector<VlmSimPciRoute>& routes);
bool FcPciHeader(const Machine& m, int bus, int devfn, uint8_t header[VLMSIM_PCI_HEADER_SIZE]);

}  // namespace vlmsim
