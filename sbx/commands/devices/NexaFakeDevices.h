// Test double of the command library's discovery slots: EISA boards, PCI
// controllers and the targets behind a host, answered over a FakeCallTable.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "commands/binding/FakeCallTable.h"
#include "commands/devices/DeviceMatchRecord.h"

struct FakeEisaBoard {
    uint32_t slot;
    uint32_t boardId;
};

struct FakePciController {
    uint32_t classCode;
    uint32_t subsystem;
    uint16_t vendor = 0;  // the real library leaves these 0
    uint16_t device = 0;
};

// A device behind a host controller, in the layout its interface type gives:
// 4 a Fibre Channel target, 6 a device behind a host-array controller.
struct FakeTarget {
    uint32_t interfaceType;
    uint8_t type;
    std::string vendor;      // at most 8 characters
    std::string product;     // at most 16 characters
    NEXA_HANDLE handle = 0;  // non-zero: the library has it registered already
    uint32_t relogin = 0;
    uint32_t rootWrapper = 0;  // Fibre Channel targets only
};

// A device-match row that matches every device, made by `creator`.
DeviceMatchRecord AnyDeviceRow(NexaDeviceSetup* creator = nullptr);
// A row for remote devices of the inquiry type and texts given (texts cut at
// their field widths), matching any identity otherwise.
DeviceMatchRecord RemoteDeviceRow(NexaDeviceSetup* creator, uint8_t type, const char* vendor, const char* product);

class NexaFakeDevices {
public:
    explicit NexaFakeDevices(FakeCallTable& fake);

    std::vector<FakeEisaBoard> eisa;
    std::vector<FakePciController> pci;
    std::vector<FakeTarget> targets;
    int makeHostAnswer = 1;
    int daughterBoardAnswer = 1;
    NEXA_HANDLE nextHandle = 150;
    // GetTarget answers every index, repeating the targets: a library that never ends.
    bool endlessTargets = false;

    const NexaSlotFunction* Table() const { return fake_.Table().data(); }

private:
    FakeCallTable& fake_;
};
