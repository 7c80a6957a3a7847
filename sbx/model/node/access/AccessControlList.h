// Selective storage presentation: which host may see which logical drive of
// an external controller. Version 1 keeps one list per logical drive with an
// on/off flag, version 2 one list per controller with an access byte per
// drive. Lists edit the controller's working data in its command cache; a
// commit sends them.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "model/keys/CountedHandle.h"
#include "model/parts/WorldWideName.h"
#include "values/CommandTables.h"
#include "values/QError.h"
#include "values/QSignature.h"

class ContextCapsule;
class QLogicalDrive;
class QScsiController;

// Refusals of the grant checks.
inline constexpr int kFaultAccessListFull = 1094;
inline constexpr int kFaultTooManyHosts = 1095;

// Host limits.
inline constexpr std::size_t kAclV1MaxHostsPerDrive = 32;
inline constexpr std::size_t kAclV1MaxHostsPerController = 198;

class AccessControlList : public CSignature {
public:
    using Hosts = std::set<WorldWideName>;
    using HostIterator = Hosts::const_iterator;

    AccessControlList() = default;
    AccessControlList(const AccessControlList&) = default;
    AccessControlList& operator=(const AccessControlList&) = delete;

    virtual bool CanGrantAccess(const WorldWideName& host, QError& error) = 0;
    // Neither checks: callers ask CanGrantAccess first.
    virtual void GrantAccess(const WorldWideName& host) = 0;
    virtual void RevokeAccess(const WorldWideName& host) = 0;
    virtual void RevokeAll();
    virtual void Reset() = 0;
    virtual int GetEntryCount() = 0;
    virtual bool HasEnableSwitch() const = 0;
    virtual bool IsEnabled() = 0;
    virtual void Enable() = 0;
    virtual void Disable() = 0;
    // Some host that could see the drive on the controller would lose it.
    virtual bool RestrictsAccess() = 0;
    virtual void SelectLogicalDrive(uint16_t number);
    // Takes every host's access to the numbers set in the mask away, on a
    // list made for the controller; nothing where the list has no such kind.
    virtual void RemoveLogicalDrives(uint32_t /*numbers*/) {}
    virtual HostIterator begin() const;
    virtual HostIterator end() const;
    virtual ~AccessControlList();
    virtual bool IsValid() const;

protected:
    Hosts hosts_;
};

// One logical drive's list; the context must name the drive.
class Ssp1AccessControlList : public AccessControlList {
public:
    explicit Ssp1AccessControlList(const ContextCapsule& context);
    Ssp1AccessControlList(const Ssp1AccessControlList& other);
    ~Ssp1AccessControlList() override;

    bool CanGrantAccess(const WorldWideName& host, QError& error) override;
    void GrantAccess(const WorldWideName& host) override;
    void RevokeAccess(const WorldWideName& host) override;
    void Reset() override;
    int GetEntryCount() override;
    bool HasEnableSwitch() const override { return true; }
    bool IsEnabled() override;
    void Enable() override;
    void Disable() override;
    bool RestrictsAccess() override;
    bool IsValid() const override;

    // On a list made for the controller: marks every entry of the lists of
    // the numbers set in the mask for removal and switches their access
    // control off; only lists that change are stored.
    void RemoveLogicalDrives(uint32_t numbers) override;

private:
    void LoadHosts();
    ACLEntriesData ReadCurrent() const;
    void WriteCurrent(const ACLEntriesData& list) const;
    void WriteEnabled(bool enabled) const;

    std::unique_ptr<ContextCapsule> context_;
    QLogicalDrive* logicalDrive_ = nullptr;
};

// The controller's list, seen for one selected logical drive.
class Ssp2AccessControlList : public AccessControlList {
public:
    static constexpr uint16_t kNoDriveSelected = 33;

    // Selects the drive the context names, if any.
    explicit Ssp2AccessControlList(const ContextCapsule& context);
    Ssp2AccessControlList(const Ssp2AccessControlList& other);
    ~Ssp2AccessControlList() override;

    bool CanGrantAccess(const WorldWideName& host, QError& error) override;
    void GrantAccess(const WorldWideName& host) override;
    void RevokeAccess(const WorldWideName& host) override;
    void Reset() override;
    int GetEntryCount() override;
    bool HasEnableSwitch() const override { return false; }
    bool IsEnabled() override { return true; }
    void Enable() override {}
    void Disable() override {}
    bool RestrictsAccess() override;
    void SelectLogicalDrive(uint16_t number) override;
    bool IsValid() const override;

    // Clears the access bytes of the numbers set in the mask in every entry
    // and stores the list; all-drives marks stay.
    void RemoveLogicalDrives(uint32_t numbers) override;
    // No entry without the all-drives mark has an access byte set.
    static bool IsUnrestricted(const Ssp2ACLEntriesData& list);

private:
    void LoadHosts();
    WorldWideName HostOf(const SSP2_ACLENTRY& entry) const;
    int Find(const Ssp2ACLEntriesData& list, const WorldWideName& host) const;
    bool SelectionIsValid() const { return selected_ < 32; }

    std::unique_ptr<ContextCapsule> context_;
    QScsiController* controller_ = nullptr;
    QLogicalDrive* logicalDrive_ = nullptr;
    uint16_t selected_ = kNoDriveSelected;
};

// Chooses the version a controller supports.
class QACLFactory {
public:
    explicit QACLFactory(const ContextCapsule& context);
    QACLFactory(const QACLFactory&) = delete;
    QACLFactory& operator=(const QACLFactory&) = delete;
    virtual ~QACLFactory();
    virtual bool IsValid() const;

    bool IsSspSupported() const;
    bool IsSsp1() const;
    bool IsSsp2() const;
    // Version 2 first, then 1; empty when neither can be used.
    CountedHandle<AccessControlList> CreateAccessControlList() const;

private:
    std::unique_ptr<ContextCapsule> context_;
    QScsiController* controller_ = nullptr;
};

bool IsSsp1Available(const ContextCapsule& context);
bool IsSsp2Available(const ContextCapsule& context);
