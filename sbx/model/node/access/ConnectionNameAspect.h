// Names and unnames the host connections of a controller on a private copy
// of it, then writes the names onto another controller (the live one).
#pragma once

#include <memory>
#include <string>

#include "model/keys/CountedHandle.h"
#include "model/node/access/HostAccess.h"
#include "values/QError.h"
#include "values/QSignature.h"

class ConnectionNameCapabilityReceiver;
class ContextCapsule;
class ErrorReceiver;
class QScsiController;

// A full table refuses a new host.
inline constexpr int kFaultConnectionNamesFull = 1092;
// Selective storage presentation without physical drives.
inline constexpr int kFaultSspWithoutDrives = 1093;

class ConnectionNameAspect : public CSignature {
public:
    // Copies the context's controller and lists its hosts.
    explicit ConnectionNameAspect(const ContextCapsule& context);
    ConnectionNameAspect(const ConnectionNameAspect&) = delete;
    ConnectionNameAspect& operator=(const ConnectionNameAspect&) = delete;
    ~ConnectionNameAspect();
    bool IsValid() const;

    void SetErrorReceiver(ErrorReceiver* receiver);
    void ClearErrorReceiver(ErrorReceiver* receiver);
    HostAdapterAccessList::Iterator HostsBegin() const;
    HostAdapterAccessList::Iterator HostsEnd() const;

    // 1092 to the error receiver, and nothing changed, for a new host while
    // the copy's block holds 63 rows.
    void SetConnectionName(const std::string& host, const std::string& name);
    void RemoveConnectionName(const std::string& host);
    void ReportCapabilities(ConnectionNameCapabilityReceiver& receiver) const;
    // The target's names become the copy's, in the copy's order.
    void ApplyTo(QScsiController& target);
    void ApplyToContextController();

    static bool CanUse(const ContextCapsule& context, QError& error);

    QScsiController& GetControllerCopy() const { return *copy_; }

private:
    std::unique_ptr<ContextCapsule> context_;
    ErrorReceiver* errorReceiver_ = nullptr;
    CountedHandle<HostAdapterAccessList> hostList_;
    std::unique_ptr<QScsiController> copy_;
};
