// The lpfc driver's diagnostic device "/dev/lpfcdfc" in front of the simulated
// Emulex adapters and the controllers and switches behind their nodes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CcissDriver.h"
#include "Machine.h"
#include "vlmsim/VlmSim.h"

namespace vlmsim {

bool IsLpfcDevice(const char* path);

// 0 when the device opens (the machine has an adapter), else the errno.
int LpfcOpenError(const Machine& m);

// Runs one diagnostic command (request number = board number).
DriverCall LpfcIoctl(Machine& m, unsigned long request, void* arg, int64_t now, const std::string& holder);

// The adapters' entries of the PCI routing table, and their configuration headers.
void AddFcRoutes(const Machine& m, std::vector<VlmSimPciRoute>& routes);
bool FcPciHeader(const Machine& m, int bus, int devfn, uint8_t header[VLMSIM_PCI_HEADER_SIZE]);

}  // namespace vlmsim
