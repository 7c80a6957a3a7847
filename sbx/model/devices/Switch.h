// A Fibre Channel switch module in an enclosure: its world-wide name, its
// identity key, and its management settings in two copies of the switch
// configuration (as read from the module, and being edited), with commit,
// revert and the locator light.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "atoms/GenericDataAtom.h"
#include "commands/cache/CommandExecutor.h"
#include "commands/controller/ControllerCommands.h"
#include "model/devices/ContextReceiver.h"
#include "model/keys/DKey.h"
#include "model/keys/IdentityInterfaces.h"
#include "model/devices/QHostController.h"
#include "model/keys/ReferenceCount.h"
#include "model/parts/WorldWideName.h"
#include "model/parts/WorldWideNameSource.h"
#include "values/QError.h"
#include "values/QSignature.h"
#include "values/STRUCT.h"

class ContextCapsule;
class QBusInterface;
class QScsiController;

inline constexpr int kFaultSwitchWrite = 1104;
inline constexpr int kSwitchAddressLength = 4;
inline constexpr int kSwitchNameLength = 256;
inline constexpr int kSwitchCommunityLength = 32;

class Switch : public CSignature,
               public WorldWideNameSource,
               public ContextReceiver<QScsiController>,
               public ICommandSource<QCmdSwitchConfiguration>,
               public IKeyReceiver {
public:
    // Empty: no executor, no configuration, no name.
    Switch();
    // Reads the module's name and configuration and takes a key.
    Switch(QBusInterface& bus, uint16_t handle, const QHostControllerPtr& hostAdapter);
    // Both configurations of a copy are the source's as read; its pending
    // edits are not copied.
    Switch(const Switch& other);
    Switch& operator=(const Switch& other);
    ~Switch() override;

    WorldWideName GetWorldWideName() const override { return worldWideName_; }
    void ReceiveContext(const ContextCapsule& context) override;
    // Signature, executor, both configurations, key and name.
    bool IsValid() const override;
    void GetCommand(QCmdSwitchConfiguration& out) override;
    void PutCommand(const QCmdSwitchConfiguration& in) override;
    void SetKey(ReferenceHolder key) override { key_ = key; }

    // Of the working configuration.
    bool IsLinkActive();
    // Four bytes in address order; a longer value is cut, a shorter one
    // padded with zero.
    STRUCT GetIpAddress();
    void SetIpAddress(const STRUCT& address);
    STRUCT GetGatewayAddress();
    void SetGatewayAddress(const STRUCT& address);
    STRUCT GetSubnetMask();
    void SetSubnetMask(const STRUCT& mask);
    // Texts up to their first NUL within the field; set cuts to the field
    // and pads with NUL.
    std::string GetName();
    void SetName(const std::string& name);
    std::string GetReadCommunity();
    void SetReadCommunity(const std::string& community);
    std::string GetWriteCommunity();
    void SetWriteCommunity(const std::string& community);

    // "2" when the last byte of the world-wide name has the bit of value 8,
    // else "1": the module's slot in its enclosure.
    std::string GetSlot() const;
    // The module's side as a number; the modules report none, so always 0.
    int GetSide() const { return 0; }
    DKey GetKey() const;
    std::unique_ptr<ContextCapsule> CloneContext() const;
    const QHostControllerPtr& GetHostAdapter() const { return hostAdapter_; }

    void ClearFaults();
    QErrorList GetFaults() const;
    bool HasFaults() const;

    // Reads the module's configuration into both copies; edits are dropped.
    void Refresh();
    // The working configuration differs from the one read.
    bool IsModified() const;
    // Writes the edits and reads the module back; a failed write sets 1104
    // and keeps the edits.
    void Commit(QError& error);
    void Revert();
    // Written at once from the configuration as read; edits stay as they are.
    void StartBlinking();
    void StopBlinking();
    void BlinkFor(unsigned short duration);

    // An address with a nonzero byte, and a gateway of zeros or on the
    // address's subnet.
    bool IsIpConfigurationValid();

    bool operator<(const Switch& other) const { return worldWideName_ < other.worldWideName_; }
    bool operator==(const Switch& other) const { return !(*this < other) && !(other < *this); }
    bool operator!=(const Switch& other) const { return !(*this == other); }

private:
    void CopyFrom(const Switch& other);
    void TakeContext(const ContextCapsule& context);

    QHostControllerPtr hostAdapter_;
    std::unique_ptr<CommandExecutor> executor_;
    std::unique_ptr<QCmdSwitchConfiguration> asRead_;
    std::unique_ptr<QCmdSwitchConfiguration> working_;
    std::unique_ptr<ContextCapsule> context_;
    ReferenceHolder key_;
    WorldWideName worldWideName_;
};
