// Which hosts may see which logical drive of a shared controller: the hosts'
// connection names, the hosts a controller knows of, and the host access of
// one logical drive edited on a private copy of its controller.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "model/keys/AspectHandle.h"
#include "model/keys/CountedHandle.h"
#include "model/keys/ReferenceCount.h"
#include "model/parts/WorldWideName.h"
#include "values/QSignature.h"

class AccessControlList;
class ConnectionNameAspect;
class ContextCapsule;
class ErrorReceiver;
class HostAccessCapabilityReceiver;
class HostAccessReceiver;
class HostMode;
class QErrorList;
class QScsiController;

// The longest connection name and the most names a controller keeps.
inline constexpr int kConnectionNameLength = 16;
inline constexpr int kConnectionNameCapacity = 63;

// A host text in the controller's name form: 16 hexadecimal digits give the
// 8-byte name on a Fibre-attached controller, else the text's bytes (at most
// 16) the 16-byte form. Any other text gives an empty name.
WorldWideName HostNameOf(QScsiController& controller, const std::string& text);

// The connection names a controller keeps, keyed by world-wide name.
class ConnectionNameTable : public CSignature {
public:
    using Names = std::map<WorldWideName, std::string>;  // names of 16 bytes
    using Iterator = Names::const_iterator;

    // Reads the controller's connection-name block.
    explicit ConnectionNameTable(const ContextCapsule& context);
    ConnectionNameTable(const ConnectionNameTable& other);
    ~ConnectionNameTable();
    bool IsValid() const;

    // A new host takes no row once the block holds 63; an empty name is
    // never stored.
    void SetName(const WorldWideName& name, const std::string& connectionName);
    // Blanks the name; the row stays.
    void RemoveName(const WorldWideName& name);
    void RemoveAll();
    bool Contains(const WorldWideName& name) const;
    // 16 bytes; empty for a name not held.
    std::string GetName(const WorldWideName& name) const;
    int GetCount() const { return static_cast<int>(names_.size()); }
    // The rows of the block, blank ones too.
    int GetRowCount() const { return rows_; }
    int GetCapacity() const { return kConnectionNameCapacity; }
    Iterator Begin() const { return names_.begin(); }
    Iterator End() const { return names_.end(); }

private:
    void Load();
    WorldWideName KeyOf(const uint8_t* identifier) const;

    std::unique_ptr<ContextCapsule> context_;
    Names names_;
    QScsiController* controller_ = nullptr;
    bool longNames_ = false;
    int rows_ = 0;
};

class HostAdapterAccessRecord : public CSignature {
public:
    // 0: an adapter of this machine; 1: another host logged in; 2: known
    // only from stored settings.
    enum State : int32_t { LocalAdapter = 0, LoggedInHost = 1, StoredHost = 2 };

    HostAdapterAccessRecord(const WorldWideName& name, const std::string& connectionName, State state, bool loggedIn,
                            const std::string& hostMode);
    HostAdapterAccessRecord(const HostAdapterAccessRecord& other);
    HostAdapterAccessRecord& operator=(const HostAdapterAccessRecord& other);
    ~HostAdapterAccessRecord();
    bool operator<(const HostAdapterAccessRecord& other) const;  // by world-wide name

    const WorldWideName& GetWorldWideName() const { return name_; }
    std::string GetWorldWideNameText() const;
    bool HasName() const;
    std::string GetName() const;
    State GetState() const;
    bool IsLoggedIn() const;
    const std::string& GetHostMode() const { return hostMode_; }

private:
    WorldWideName name_;
    std::string connectionName_;
    uint8_t loggedIn_ = 0;
    State state_ = StoredHost;
    std::string hostMode_;
};

// Every host a controller knows of, one record each.
class HostAdapterAccessList : public CSignature {
public:
    using Records = std::set<HostAdapterAccessRecord>;
    using Iterator = Records::const_iterator;

    explicit HostAdapterAccessList(const ContextCapsule& context);
    HostAdapterAccessList(const HostAdapterAccessList& other);
    ~HostAdapterAccessList();
    bool IsValid() const;

    void Refresh();
    Iterator Begin() const { return records_.begin(); }
    Iterator End() const { return records_.end(); }
    const Records& GetRecords() const { return records_; }

private:
    std::unique_ptr<ContextCapsule> context_;
    Records records_;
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
    void SetErrorReceiver(ErrorReceiver* receiver);
    void ClearErrorReceiver(ErrorReceiver* receiver);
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

    QScsiController& GetControllerCopy() const { return *copy_; }

private:
    WorldWideName NameOf(const std::string& host) const;
    void ReportFlag();
    void ReportHosts();
    void Raise(const QErrorList& errors) const;
    // The copy's connection-name aspect, held while this object lives.
    ConnectionNameAspect* NameAspect();

    std::unique_ptr<ContextCapsule> context_;
    HostAccessReceiver* accessReceiver_ = nullptr;
    ErrorReceiver* errorReceiver_ = nullptr;
    std::unique_ptr<HostAdapterAccessList> hostList_;
    std::unique_ptr<QScsiController> copy_;
    CountedHandle<AccessControlList> accessList_;
    CountedHandle<HostMode> hostModes_;
    AspectHandle<ConnectionNameAspect> nameAspect_;
};
