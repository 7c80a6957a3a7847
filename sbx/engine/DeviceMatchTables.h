// The three device-match tables discovery walks: the array controllers inside
// the server, the host bus adapters, and the devices behind a host adapter.
#pragma once

#include <cstddef>

#include "commands/devices/DeviceMatchRecord.h"

inline constexpr size_t kLocalControllerRows = 16;
inline constexpr size_t kHostAdapterRows = 11;
inline constexpr size_t kRemoteDeviceRows = 8;

// Filled before main; the creator slots are set only while a table is walked.
extern DeviceMatchRecord LocalControllerTable[kLocalControllerRows];
extern DeviceMatchRecord HostAdapterTable[kHostAdapterRows];
extern DeviceMatchRecord RemoteDeviceTable[kRemoteDeviceRows];

// The texts of the remote rows that are not among the maker's identifiers.
inline constexpr char kProductVtCluster3300[] = "VT CLUSTER 3300 ";
inline constexpr char kSwitchVendorId[] = "Tarvex  ";
inline constexpr char kSwitchProductId[] = "QBX Fabric Sw 4 ";

// The PCI class codes the rows ask for.
inline constexpr int32_t kPciClassOtherMassStorage = 0x018000;
inline constexpr int32_t kPciClassRaid = 0x010400;
inline constexpr int32_t kPciClassOtherNetwork = 0x028000;
inline constexpr int32_t kPciClassFibreChannel = 0x0C0400;

// The type byte of the adapter rows for the CISS controllers that can carry a
// Fibre Channel daughter board; not the daughter-board test's 13.
inline constexpr uint8_t kCissHostAdapterType = 14;
// The peripheral type of the external array controllers.
inline constexpr uint8_t kArrayControllerType = 12;
