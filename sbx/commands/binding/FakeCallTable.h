// Test double of the command library: a call table whose slots record their
// arguments and answer scripted results, and a bus interface bound to it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

#include "commands/binding/QBusInterface.h"

class FakeCallTable {
public:
    struct Call {
        int slot;
        std::vector<uint64_t> args;  // integers as values, pointers as addresses
    };
    // Answers one call; its result becomes the slot's return value.
    using Handler = std::function<int64_t(const std::vector<uint64_t>& args)>;

    FakeCallTable();
    ~FakeCallTable();
    FakeCallTable(const FakeCallTable&) = delete;
    FakeCallTable& operator=(const FakeCallTable&) = delete;

    const NexaCallTable& Table() const { return table_; }
    const std::vector<Call>& Calls() const { return calls_; }
    std::vector<int> SlotsCalled() const;
    int CallsOf(NexaSlot slot) const;
    void ClearCalls() { calls_.clear(); }

    // Result of every call of the slot (0 unless set).
    void SetResult(NexaSlot slot, int64_t result);
    void SetHandler(NexaSlot slot, Handler handler);
    // Every call of the slot sets the `length` bytes at its pointer argument
    // `argument` to `fill` and answers `result`.
    void SetFill(NexaSlot slot, int argument, int length, unsigned char fill, int64_t result);

    // The table whose slots are running now; slot functions are plain
    // functions, so one fake at a time is process-wide by necessity.
    static FakeCallTable& Current();

    template <NexaSlot S, class R, class... A>
    static R Slot(A... args) {
        const int64_t result = Current().Record(S, {ToWord(args)...});
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (std::is_pointer_v<R>)
            return reinterpret_cast<R>(static_cast<uintptr_t>(result));
        else
            return static_cast<R>(result);
    }

    int64_t Record(int slot, std::vector<uint64_t> args);

private:
    template <class T>
    static uint64_t ToWord(T value) {
        if constexpr (std::is_pointer_v<T>)
            return reinterpret_cast<uintptr_t>(value);
        else
            return static_cast<uint64_t>(value);
    }

    NexaCallTable table_{};
    std::vector<Call> calls_;
    int64_t results_[kNexaCallTableSlots] = {};
    Handler handlers_[kNexaCallTableSlots];
};

// A bus interface bound to a fake table instead of the loaded library.
class FakeBusInterface : public QBusInterface {
public:
    FakeBusInterface(QHostContext& host, const FakeCallTable& fake) : QBusInterface(host, fake.Table()) {}
};

// The fixture of the tests that send commands over a fake table.
class FakeBusTest : public testing::Test {
protected:
    FakeCallTable fake_;
    QHostContext host_;
    FakeBusInterface bus_{host_, fake_};
};
