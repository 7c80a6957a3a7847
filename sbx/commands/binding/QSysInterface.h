// The main program's binding to the command library: loads libNexa.so, takes
// its 120-slot call table and registers the host; copies share one binding.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "commands/binding/NexaSlot.h"
#include "values/QHostContext.h"
#include "nexa/NexaCallTable.h"

using NexaCallTable = std::array<NexaSlotFunction, kNexaCallTableSlots>;

// One row of the library file table: the command library of an interface id.
struct NexaLibraryFile {
    uint32_t interfaceId;  // 0 ends the table
    const char* fileName;
};

// Process-wide constant: the command library of each interface id.
extern const NexaLibraryFile kNexaLibraryFiles[];

inline constexpr char kLoadCallTableSymbol[] = "LoadCallTable";

class QSysInterface {
public:
    explicit QSysInterface(QHostContext& host);
    // Copies and assignments share the source's binding; the last owner
    // unregisters the host and closes the library.
    QSysInterface(const QSysInterface& other);
    QSysInterface& operator=(const QSysInterface& other);
    virtual ~QSysInterface();

    bool IsLoaded() const;
    unsigned short GetHostHandle() const;
    // The 120 slots, null when not loaded.
    const NexaSlotFunction* GetCallTable() const;

    unsigned short RegisterHost(HostContext& record);
    void UnRegisterHost();
    bool GetErrorResultCode(unsigned short& out) const;

    bool GetBootDriveSettings(uint32_t argument);
    bool SetBootDriveSettings(uint32_t argument);
    bool GetLocaleSettings(uint32_t argument);
    bool GetPrimaryOS(uint32_t argument);
    bool GetSystemId(uint32_t argument);
    bool GetSystemRomDate(uint32_t argument);
    bool GetFailSafeSettings(void* argument);
    bool GetControllerOrder(uint32_t argument);

    // The host record that registration hands to the library.
    static HostContext MakeHostRecord(const QHostContext& host);

protected:
    // Binds to a call table that is already at hand (no library to open);
    // registers the host through it like the loading constructor.
    QSysInterface(QHostContext& host, const NexaCallTable& table);

    // The slot as its function type; null when not loaded or the slot is empty.
    template <class Fn>
    Fn Slot(NexaSlot slot) const {
        return SlotFunction<Fn>(GetCallTable(), slot);
    }

private:
    struct Binding;

    QHostContext* host_;
    std::shared_ptr<Binding> binding_;
};
