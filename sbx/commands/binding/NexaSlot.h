// Reaching one slot of the command library's call table by its function type;
// a missing table or slot is told apart from a call.
#pragma once

#include <type_traits>

#include "nexa/NexaCallTable.h"

// The slot as its function type; null when the table or the slot is missing.
template <class Fn>
Fn SlotFunction(const NexaSlotFunction* table, NexaSlot slot) {
    return table != nullptr && table[slot] != nullptr ? reinterpret_cast<Fn>(table[slot]) : nullptr;
}

// Calls slot `slot` of `table` as type Fn; a missing table or slot answers a
// value-initialised result, so a walk over it finds nothing.
template <class Fn, class... A>
auto CallSlot(const NexaSlotFunction* table, NexaSlot slot, A... args) {
    using R = std::invoke_result_t<Fn, A...>;
    const Fn fn = SlotFunction<Fn>(table, slot);
    if (fn == nullptr) {
        if constexpr (std::is_void_v<R>)
            return;
        else
            return R{};
    }
    return fn(args...);
}
