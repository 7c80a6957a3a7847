// Which hosts may see which logical drive of a shared controller: the hosts'
// connection names, the hosts a controller knows of, and the host access of
// one logical drive edited on a private copy of its controller.
#pragma once

#include <cstdint>
#include <string>

#include "model/values/QSignature.h"

class ContextCapsule;
class HostAccessCapabilityReceiver;
class HostAccessReceiver;
class QErrorList;
class WorldWideName;
namespace Service {
class JErrorReceiver;
}

// The connection names a controller keeps, keyed by world-wide name.
class ConnectionNameTable : public CSignature {
public:
    class Iterator;

    explicit ConnectionNameTable(const ContextCapsule& context);
    ConnectionNameTable(const ConnectionNameTable& other);
    ~ConnectionNameTable();
    bool IsValid() const;

    void SetName(const WorldWideName& name, const std::string& connectionName);
    void RemoveName(const WorldWideName& name);
    void RemoveAll();
    bool Contains(const WorldWideName& name) const;
    // 16 bytes; empty for a name not held.
    std::string GetName(const WorldWideName& name) const;
    int GetCount() const;
    int GetCapacity() const;
    Iterator Begin() const;
    Iterator End() const;
};

class HostAdapterAccessRecord : public CSignature {
public:
    // 0: an adapter of this machine; 1: another host logged in; 2: known
    // only from stored settings.
    enum State : int32_t { LocalAdapter = 0, LoggedInHost = 1, StoredHost = 2 };

    HostAdapterAccessRecord(const WorldWideName& name, const std::string& connectionName,
                            State state, bool loggedIn, const std::string& hostMode);
    HostAdapterAccessRecord(const HostAdapterAccessRecord& other);
    HostAdapterAccessRecord& operator=(const HostAdapterAccessRecord& other);
    ~HostAdapterAccessRecord();
    bool operator<(const HostAdapterAccessRecord& other) const;  // by world-wide name

    std::string GetWorldWideNameText() const;
    bool HasName() const;
    std::string GetName() const;
    State GetState() const;
    bool IsLoggedIn() const;
};

// Every host a controller knows of, one record each.
class HostAdapterAccessList : public CSignature {
public:
    class Iterator;

    explicit HostAdapterAccessList(const ContextCapsule& context);
    HostAdapterAccessList(const HostAdapterAccessList& other);
    ~HostAdapterAccessList();
    bool IsValid() const;

    void Refresh();
    Iterator Begin() const;
    Iterator End() const;
};

// Hosts are named by text: hexadecimal pairs on Fibre-attached controllers,
// the bytes themselves otherwise.
class LogicalDriveHostAccess : public CSignature {
public:
    explicit LogicalDriveHostAccess(const ContextCapsule& logicalDriveContext);
    LogicalDriveHostAccess(const LogicalDriveHostAccess&) = delete;
    LogicalDriveHostAccess& operator=(const LogicalDriveHostAccess&) = delete;
    ~LogicalDriveHostAccess();
    bool IsValid() const;

    static bool CanUseSsp(const ContextCapsule& context, QErrorList& errors);
    // Stores the receiver, then sends it the flag and the granted hosts.
    void SetAccessReceiver(HostAccessReceiver* receiver);
    void ClearAccessReceiver(HostAccessReceiver* receiver);
    void SetErrorReceiver(Service::JErrorReceiver* receiver);
    void ClearErrorReceiver(Service::JErrorReceiver* receiver);
    void ReportCapabilities(HostAccessCapabilityReceiver& receiver);

    void Grant(const std::string& host);
    void Revoke(const std::string& host);
    void RevokeAll();
    void SetAccessFlag();
    void ClearAccessFlag();
    void SetConnectionName(const std::string& host, const std::string& name);
    void RemoveConnectionName(const std::string& host);

    std::string GetHostMode(const std::string& host) const;
    bool CanSetHostMode(const std::string& host, const std::string& hostMode, QErrorList& errors);
    void SetHostMode(const std::string& host, const std::string& hostMode);
    bool CanRemoveHostMode(const std::string& host, QErrorList& errors);
    void RemoveHostMode(const std::string& host);
    // The host modes offered; both null without a host-mode table.
    const std::string* HostModesBegin() const;
    const std::string* HostModesEnd() const;

    // Carries the edited settings over to the logical drive the context names.
    void ApplyTo(const ContextCapsule& target);
    void Commit();
};
