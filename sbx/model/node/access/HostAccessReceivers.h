// The receivers a logical drive's host access reports into: the limits of the
// controller's connection-name table, what a drive's access list can offer,
// and which hosts currently have access. Every answer does nothing unless a
// receiver overrides it. Ranges run over sets of the host-access object,
// ascending by world-wide name, and are valid only during the call.
#pragma once

#include <set>

#include "model/node/access/HostAccess.h"
#include "values/QSignature.h"

using HostAdapterAccessSet = std::set<HostAdapterAccessRecord>;

class ConnectionNameCapabilityReceiver : public CSignature {
public:
    ConnectionNameCapabilityReceiver() = default;
    ConnectionNameCapabilityReceiver(const ConnectionNameCapabilityReceiver&) = default;
    ConnectionNameCapabilityReceiver& operator=(const ConnectionNameCapabilityReceiver&) = default;
    virtual ~ConnectionNameCapabilityReceiver() = default;

    virtual bool IsValid() const { return CSignature::IsValid(); }
    virtual void ReceiveMaximumNameLength(int /*characters*/) {}
    virtual void ReceiveMaximumNameCount(int /*names*/) {}
};

class HostAccessCapabilityReceiver : public ConnectionNameCapabilityReceiver {
public:
    using HostIterator = HostAdapterAccessSet::const_iterator;

    // Every host that can be given access to the drive.
    virtual void ReceiveHostAdapters(HostIterator /*first*/, HostIterator /*last*/) {}
    // Whether access control can be switched on and off per logical drive.
    virtual void ReceiveAccessControlSwitchable(bool /*switchable*/) {}
};

// Nothing is deleted through this interface: its destructor is protected and
// only marks the object dead.
class HostAccessReceiver : public CSignature {
public:
    using HostIterator = HostAdapterAccessSet::const_iterator;

    HostAccessReceiver() = default;
    HostAccessReceiver(const HostAccessReceiver&) = default;
    HostAccessReceiver& operator=(const HostAccessReceiver&) = default;

    // The whole set of hosts with access, never a difference.
    virtual void ReceiveHostsWithAccess(HostIterator /*first*/, HostIterator /*last*/) {}
    // Sent only for access lists that can be switched per logical drive.
    virtual void ReceiveAccessControlEnabled(bool /*enabled*/) {}
    virtual bool IsValid() const { return CSignature::IsValid(); }

protected:
    ~HostAccessReceiver() = default;
};
