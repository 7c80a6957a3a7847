// A controller context owned by the main program: blank as built from a call
// table, copied through the library's clone hooks, released through its delete hooks.
#pragma once

#include <type_traits>

#include "nexa/NexaCallTable.h"

// Calls slot `slot` of `table` as type Fn; a missing table or slot answers a
// value-initialised result, so a walk over it finds nothing.
template <class Fn, class... A>
auto CallSlot(const NexaSlotFunction* table, NexaSlot slot, A... args) {
    using R = std::invoke_result_t<Fn, A...>;
    if (table == nullptr || table[slot] == nullptr) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    return reinterpret_cast<Fn>(table[slot])(args...);
}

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
