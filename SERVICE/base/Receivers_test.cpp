// The receivers the model reports into: the fault filter of the service
// adapter, and the shapes the host-access receivers must keep.
#include <gtest/gtest.h>

#include <type_traits>
#include <vector>

#include "base/LocalCountACLReceiver.h"
#include "base/LogicalDriveReceiver.h"
#include "base/ServiceErrorReceiver.h"
#include "model/node/access/HostAccessReceivers.h"
#include "testing/RecordingReceiver.h"

// Nothing deletes a host-access receiver through its interface; the counting
// receiver is a complete object of its own.
static_assert(!std::is_destructible_v<HostAccessReceiver>);
// The counting receiver can be destroyed although its interface cannot, so the interface's
// destructor has to stay reachable for derived classes while closed to outside code.
static_assert(std::is_destructible_v<LocalCountACLReceiver>);
static_assert(std::has_virtual_destructor_v<HostAccessCapabilityReceiver>);
static_assert(std::is_base_of_v<ConnectionNameCapabilityReceiver, HostAccessCapabilityReceiver>);

namespace {

using Service::Testing::RecordingReceiver;

// Keeps one fault receiver and forgets it only when it is the one held, as
// the planning aspects do.
struct OneReceiverAspect {
    // Overwrites whatever was held, so the adapter attached last is the one that hears the faults.
    void AttachErrorReceiver(ErrorReceiver* receiver) { held = receiver; }
    void DetachErrorReceiver(ErrorReceiver* receiver) {
        if (held == receiver) held = nullptr;
    }
    // With no receiver attached the fault is dropped.
    void Raise(int code) const {
        if (held != nullptr) held->ReceiveFault(QError(code));
    }
    ErrorReceiver* held = nullptr;
};

using Adapter = ServiceErrorReceiver<Service::JErrorReceiver, OneReceiverAspect, const QFault::EnFaultTypes*>;

TEST(ServiceErrorReceiverTest, ForwardsTheFaultsBothListsLetThrough) {
    using namespace QFault;
    const EnFaultTypes tooMany[] = {TooManyDrivesRaid0, TooManyDrivesRaid1, TooManyDrivesRaid4, TooManyDrivesRaid5,
                                    TooManyDrivesRaidAdg};
    const EnFaultTypes notExact[] = {SizeNotExact};
    const EnFaultTypes both[] = {SizeNotExact, NothingUsable};
    struct Case {
        const char* name;
        std::vector<EnFaultTypes> include;
        std::vector<EnFaultTypes> exclude;
        std::vector<int> raised;
        std::vector<std::string> forwarded;
    };
    // Two cases traced: with the five RAID codes excluded, 1069 and 1099 match the list and are
    // dropped, while 1050 passes. When 786 is in both lists it passes the include check but the
    // exclude check then stops it, so only 787 arrives.
    const std::vector<Case> cases = {
        {"both empty: all, in order", {}, {}, {787, 786, 1069}, {"error 787 ''", "error 786 ''", "error 1069 ''"}},
        {"excluded levels", {}, {tooMany, tooMany + 5}, {1069, 1050, 1099}, {"error 1050 ''"}},
        {"only 786", {notExact, notExact + 1}, {}, {787, 786, 789}, {"error 786 ''"}},
        {"in both lists", {both, both + 2}, {notExact, notExact + 1}, {786, 787}, {"error 787 ''"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingReceiver target;
        OneReceiverAspect aspect;
        {
            // An empty vector gives equal first and last pointers, whatever data() returns, and
            // equal ends switch that filter off.
            const EnFaultTypes* in = c.include.data();
            const EnFaultTypes* out = c.exclude.data();
            Adapter adapter(target, aspect, in, in + c.include.size(), out, out + c.exclude.size());
            // The constructor has already registered the adapter; no separate call is needed.
            EXPECT_EQ(aspect.held, &adapter);
            EXPECT_TRUE(adapter.IsValid());
            for (int code : c.raised) aspect.Raise(code);
        }
        // The inner block has ended, so the adapter's destructor must have detached it. Without
        // that the aspect would keep a pointer to a dead object.
        EXPECT_EQ(aspect.held, nullptr);
        EXPECT_EQ(target.events, c.forwarded);
        // The target's error flag follows the forwarded faults only: a filtered fault never gets
        // as far as ReceiveError.
        EXPECT_EQ(target.HasError(), !c.forwarded.empty());
    }
}

TEST(ServiceErrorReceiverTest, NullListsForwardEverything) {
    RecordingReceiver target;
    OneReceiverAspect aspect;
    // Null first and last compare equal, so both filters are off and no list element is read.
    Adapter adapter(target, aspect, nullptr, nullptr, nullptr, nullptr);
    aspect.Raise(1072);
    EXPECT_EQ(target.events, (std::vector<std::string>{"error 1072 ''"}));
}

TEST(LogicalDriveReceiverTest, StartsWithTheAcceleratorOffAndUnavailable) {
    LogicalDriveReceiver receiver;
    EXPECT_FALSE(receiver.IsAcceleratorAvailable());
    EXPECT_EQ(receiver.GetAccelerator(), 0);
    // The answers are sent through the two interfaces, which checks that the overrides are reached
    // by virtual dispatch from either base.
    LogicalDriveParameterReceiver& parameters = receiver;
    LogicalDriveCapabilityReceiver& capabilities = receiver;
    parameters.ReceiveAccelerator(1);
    // Stripe size here and SSP below have no override in this receiver, so neither may disturb the
    // two answers it keeps.
    parameters.ReceiveStripeSize(128);
    capabilities.ReceiveAcceleratorAvailable(true);
    capabilities.ReceiveSspAvailable(true);
    EXPECT_TRUE(receiver.IsAcceleratorAvailable());
    EXPECT_EQ(receiver.GetAccelerator(), 1);
    EXPECT_TRUE(receiver.IsValid());
}

}  // namespace
