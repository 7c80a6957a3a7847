// A controller context owned by the main program: blank as built from a call
// table, copied through the library's clone hooks, released through its delete hooks.
#pragma once

#include "commands/binding/NexaSlot.h"
#include "nexa/NexaCallTable.h"

class NexaContext {
public:
    // Blank: all zero except slot 255, port address -1, active, and the table.
    explicit NexaContext(const NexaSlotFunction* table);
    NexaContext(const NexaContext& other);
    NexaContext& operator=(const NexaContext& other);
    ~NexaContext();

    ControllerContext& Record() { return record_; }
    const ControllerContext& Record() const { return record_; }

private:
    const NexaSlotFunction* Table() const;
    void ClonePointers();
    void ReleasePointers();

    ControllerContext record_;
};
