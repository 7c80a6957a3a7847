// The host modes of an external controller: the modes it offers and, per
// host connection, the mode the host uses. Edits go into the controller's
// working data; a commit sends them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "model/parts/WorldWideName.h"
#include "values/CommandTables.h"
#include "values/QError.h"
#include "values/QSignature.h"

class QScsiController;

// Refusals of the checks.
inline constexpr int kFaultNoPhysicalDrives = 1093;
inline constexpr int kFaultAllDrivesFailed = 1114;
inline constexpr int kFaultNoHostModes = 1118;
inline constexpr int kFaultTooManyHostModeHosts = 1119;
inline constexpr int kFaultHostWithoutRecord = 1120;
inline constexpr int kFaultHostProtected = 1121;

class HostMode : public CSignature {
public:
    using ModeMap = std::map<uint8_t, std::string>;
    using HostMap = std::map<WorldWideName, uint8_t>;
    using ModeNames = std::vector<std::string>;

    // Loads the tables of the controller (not owned).
    explicit HostMode(QScsiController& controller);
    HostMode(const HostMode&) = default;
    HostMode& operator=(const HostMode&) = default;
    virtual ~HostMode();
    virtual bool IsValid() const;

    void Load();
    static bool CanConfigureHostModes(QScsiController& controller, QError& error);

    std::size_t GetModeCount() const { return modeNames_.size(); }
    static constexpr std::size_t GetMaxModes() { return 129; }
    std::size_t GetHostCount() const { return hostMap_.size(); }
    static constexpr std::size_t GetMaxHosts() { return 126; }

    ModeNames::const_iterator ModeNamesBegin() const { return modeNames_.begin(); }
    ModeNames::const_iterator ModeNamesEnd() const { return modeNames_.end(); }
    HostMap::const_iterator HostsBegin() const { return hostMap_.begin(); }
    HostMap::const_iterator HostsEnd() const { return hostMap_.end(); }

    bool IsHostKnown(const WorldWideName& host) const { return hostMap_.count(host) != 0; }
    // Empty for a host that is not known.
    std::string GetHostModeName(const WorldWideName& host) const;
    bool HasModeName(const std::string& name) const;
    // A new host is refused with 1119 once 126 hosts are known or no row
    // of the table is left.
    bool CanAddHost(const WorldWideName& host, QError& error) const;
    // A name no mode has changes nothing; the attributes are written back
    // either way.
    void SetHostMode(const WorldWideName& host, const std::string& modeName);
    bool CanRemoveHost(const WorldWideName& host, QError& error) const;
    // Marks the host's record for removal and writes the attributes back.
    void RemoveHost(const WorldWideName& host);
    void Save();
    // The attributes of this controller's working data into the other's.
    void CopyTo(QScsiController& other) const;

    const ModeNames& GetModeNames() const { return modeNames_; }

private:
    WorldWideName HostOf(const HOST_MODE_ATTRIBUTE& record) const;
    // The row of the host's first record; -1 without one.
    int FindRecord(const WorldWideName& host) const;

    QScsiController* controller_;
    HostAttributesData attributes_;
    ModeMap modeMap_;
    ModeNames modeNames_;
    HostMap hostMap_;
    bool longNames_ = false;  // 16-byte host identifiers
};
