// The fake discovery slots: they fill the caller's context as the library does.
#include "commands/devices/NexaFakeDevices.h"

#include <algorithm>
#include <cstring>

namespace {

// Installs handlers for the discovery slots on a FakeCallTable. The EISA, PCI and target handlers
// search the vectors of NexaFakeDevices, write a hit through the context address among the call's
// arguments and answer 1; when they answer 0 the context is left untouched. The vectors are read
// at call time, so a test may fill them after construction. Separate helpers build match rows that
// start from wildcards.
ControllerContext* ContextAt(uint64_t address) { return reinterpret_cast<ControllerContext*>(address); }

// Adds neither padding nor a terminator: a short text leaves the rest of the field as it was, so
// texts meant to match at full width must come padded with blanks.
void CopyText(uint8_t* field, const std::string& text, size_t width) {
    std::memcpy(field, text.data(), std::min(text.size(), width));
}

}  // namespace

// Only the ids are set to their wildcards; the inquiry type and texts stay as value-initialised
// and are filled by RemoteDeviceRow.
DeviceMatchRecord AnyDeviceRow(NexaDeviceSetup* creator) {
    DeviceMatchRecord r{};
    r.boardId = kMatchAnyId;
    r.pciClass = kMatchAnyId;
    r.pciVendor = kMatchAnyPciId;
    r.pciDevice = kMatchAnyPciId;
    r.pciSubsystem = kMatchAnyId;
    r.creator = creator;
    return r;
}

DeviceMatchRecord RemoteDeviceRow(NexaDeviceSetup* creator, uint8_t type, const char* vendor, const char* product) {
    DeviceMatchRecord r = AnyDeviceRow(creator);
    r.scsiType = type;
    std::memcpy(r.inquiryVendor, vendor, std::min(std::strlen(vendor), kInquiryVendorLength));
    std::memcpy(r.inquiryProduct, product, std::min(std::strlen(product), kInquiryProductLength));
    return r;
}

// The handlers capture this object's address, so it must stay in place and outlive every call made
// through the table.
NexaFakeDevices::NexaFakeDevices(FakeCallTable& fake) : fake_(fake) {
    fake.SetHandler(kSlotGetEisaId, [this](const std::vector<uint64_t>& a) -> int64_t {
        for (const FakeEisaBoard& board : eisa)
            if (board.slot == a[2]) {
                ContextAt(a[1])->device.eisa.dwBoardId = board.boardId;
                return 1;
            }
        return 0;
    });
    fake.SetHandler(kSlotFindPciIdX, [this](const std::vector<uint64_t>& a) -> int64_t {
        // Narrowing to 32 bits lets a wildcard of -1 that was widened to 64 bits still equal
        // 0xFFFFFFFF below.
        const uint32_t classCode = static_cast<uint32_t>(a[3]);
        const uint32_t subsystem = static_cast<uint32_t>(a[4]);
        // Counts matching controllers only, because a[2] is a position among the matches. With
        // a[2] = 1 the first match compares 0 and is skipped, and the second compares 1 and is
        // returned.
        uint64_t matches = 0;
        for (const FakePciController& c : pci) {
            // A given subsystem decides alone, whatever the class; the class counts only when the
            // subsystem is the wildcard.
            const bool match = c.subsystem == subsystem || (subsystem == 0xFFFFFFFF && c.classCode == classCode);
            if (!match || matches++ != a[2]) continue;
            ControllerContext* context = ContextAt(a[1]);
            context->dwSlotType = kNexaSlotPci;
            context->dwInterfaceType = kNexaInterfacePciHostArray;
            // The slot is the controller's index in the vector, which works only because the loop
            // variable is a reference into it.
            context->wSlot = static_cast<uint16_t>(&c - pci.data());
            context->device.pci.dwSubsystemId = c.subsystem;
            context->device.pci.wVendorId = c.vendor;
            context->device.pci.wDeviceId = c.device;
            return 1;
        }
        return 0;
    });
    fake.SetHandler(kSlotRegisterCtlrContext, [this](const std::vector<uint64_t>& a) -> int64_t {
        // The context and the answer must carry the same handle, so the counter moves on only in
        // the return: 150 first, then 151.
        ContextAt(a[0])->hController = nextHandle;
        return nextHandle++;
    });
    fake.SetHandler(kSlotMakeHost, [this](const std::vector<uint64_t>&) -> int64_t { return makeHostAnswer; });
    fake.SetHandler(kSlotisCISSFCDaughterBoardInstalled,
                    [this](const std::vector<uint64_t>&) -> int64_t { return daughterBoardAnswer; });
    fake.SetHandler(kSlotGetTarget, [this](const std::vector<uint64_t>& a) -> int64_t {
        // Also keeps the remainder below from dividing by zero.
        if (targets.empty()) return 0;
        size_t index = static_cast<size_t>(a[3]);
        if (endlessTargets) index %= targets.size();
        if (index >= targets.size()) return 0;
        const FakeTarget& t = targets[index];
        ControllerContext* context = ContextAt(a[2]);
        context->hController = t.handle;
        context->dwInterfaceType = t.interfaceType;
        context->dwRelogin = t.relogin;
        if (t.interfaceType == kNexaInterfaceCiss) {
            context->dwSlotType = kNexaSlotScsi;
            context->device.scsi.bDeviceType = t.type;
            CopyText(context->device.scsi.abVendor, t.vendor, sizeof context->device.scsi.abVendor);
            CopyText(context->device.scsi.abProduct, t.product, sizeof context->device.scsi.abProduct);
        } else {
            context->dwSlotType = kNexaSlotFibre;
            context->device.fibreTarget.dwRootWrapper = t.rootWrapper;
            context->device.fibreTarget.bDeviceType = t.type;
            CopyText(context->device.fibreTarget.abVendor, t.vendor, sizeof context->device.fibreTarget.abVendor);
            CopyText(context->device.fibreTarget.abProduct, t.product, sizeof context->device.fibreTarget.abProduct);
        }
        return 1;
    });
}
