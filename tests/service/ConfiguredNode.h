// A controller node read through the real chain with its present drives and,
// for each logical drive named, one array holding that drive.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "CommandChain.h"
#include "model/node/controller/QScsiController.h"

// The arrays are added in the order of the numbers.
std::unique_ptr<QScsiController> ReadConfiguredNode(QBusInterface& bus, NEXA_HANDLE handle,
                                                    const std::vector<uint8_t>& logicalDrives);
