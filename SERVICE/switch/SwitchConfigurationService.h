// The service of the switch-module pages: a Fibre Channel switch module
// behind an external controller, its addresses and names edited on the
// module's own copy of its configuration, blinked, undone and saved.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/Focussable.h"
#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"

class QScsiController;
class Switch;

namespace Service {

class JErrorReceiver;

// The community strings are secrets: they are never answered, and an empty
// text leaves the stored one.
class SwitchConfigurationService : public Focussable {
public:
    explicit SwitchConfigurationService(std::unique_ptr<ContextCapsule> path);
    SwitchConfigurationService(const SwitchConfigurationService&) = delete;
    SwitchConfigurationService& operator=(const SwitchConfigurationService&) = delete;
    ~SwitchConfigurationService() override;

    bool IsValid() const override;
    // A key with a SWTH level that names a switch of the controller moves
    // the focus to it; any other key changes nothing.
    void SetFocus(const std::string& focusKey) override;
    std::string GetFocusKey() override;

    // Without a switch every value is the empty value of its kind, except
    // the longest community string and the focus.
    std::vector<std::int32_t> GetTasks();
    std::int32_t GetLinkState();
    std::int32_t GetPosition();
    std::vector<std::uint64_t> GetIpAddress();
    std::vector<std::uint64_t> GetGatewayAddress();
    std::vector<std::uint64_t> GetSubnetMask();
    std::uint64_t GetMaxCommunityStringLength();
    std::string GetFocus();
    std::string GetName();
    std::string GetReadCommunity();
    std::string GetWriteCommunity();
    std::string GetSlot();

    void Save(JErrorReceiver& receiver);
    void Blink(JErrorReceiver& receiver);
    void Unblink(JErrorReceiver& receiver);
    void Undo(JErrorReceiver& receiver);
    // Four numbers of at most 255, else nothing changes.
    void SetIpAddress(const std::vector<unsigned long long>& address, JErrorReceiver& receiver);
    void SetGatewayAddress(const std::vector<unsigned long long>& address, JErrorReceiver& receiver);
    void SetSubnetMask(const std::vector<unsigned long long>& mask, JErrorReceiver& receiver);
    // At most 32 bytes; the empty text keeps the stored string.
    void SetReadCommunity(const std::string& community, JErrorReceiver& receiver);
    void SetWriteCommunity(const std::string& community, JErrorReceiver& receiver);

    const GetServiceMethodTables<SwitchConfigurationService>& GetMethodTables() const;
    const SetServiceMethodTables<SwitchConfigurationService>& SetMethodTables() const;

private:
    // The value of read with the switch, under its controller; empty without one.
    template <class Read>
    auto WithSwitch(Read read);

    CSignature marker_;
    std::unique_ptr<ContextCapsule> path_;
    QScsiController* controller_ = nullptr;
    Switch* switch_ = nullptr;
};

}  // namespace Service
