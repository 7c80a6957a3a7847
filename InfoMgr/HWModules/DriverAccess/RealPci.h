// The PCI source of a real machine: the firmware's interrupt-routing table
// parsed as data and configuration headers read from sysfs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DriverAccess.h"

namespace vlm::drv {

PciStatus ReadRealPciRoutes(std::vector<PciRoute>& routes);
bool ReadRealPciConfig(int bus, int devfn, PciConfigHeader& header);

// Finds the first valid routing table ("$PIR", 16-byte aligned, checksum 0) in
// an image of the firmware area and appends its entries; false when none.
bool ParsePciRoutingTable(const uint8_t* area, size_t size, std::vector<PciRoute>& routes);

// The sysfs file that holds the configuration space of (bus, devfn).
std::string PciConfigPath(int bus, int devfn);

}  // namespace vlm::drv
