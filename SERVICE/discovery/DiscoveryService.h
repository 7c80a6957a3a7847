// The service of the first page: the controllers discovery found, the values
// of the one a focus key selects, discovery run again on request, and the
// errors the last discovery collected.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorService.h"
#include "base/Focussable.h"
#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"

class DiscoveryEngine;
class QScsiController;

namespace Service {

class DiscoveryService : public Focussable, public ErrorService {
public:
    // Discovery is not run here: the engine keeps the result of its last run.
    explicit DiscoveryService(std::unique_ptr<ContextCapsule> context);
    DiscoveryService(const DiscoveryService&) = delete;
    DiscoveryService& operator=(const DiscoveryService&) = delete;
    ~DiscoveryService() override;

    bool IsValid() const override;
    // A private copy of the discovered controller the key names; none when
    // it names none.
    void SetFocus(const std::string& focusKey) override;
    std::string GetFocusKey() override;
    ErrorService::Iterator Begin() override;
    ErrorService::Iterator End() override;

    // Values of the focused controller; with none, each answers the empty
    // value of its kind.
    std::int32_t GetControllerName();
    std::int32_t GetHasBoxName();
    std::int32_t GetHasRemoteDeviceBus();
    std::int32_t GetIsFibreAttached();
    std::int32_t GetIsRedundant();
    std::int32_t GetRedundantType();
    std::int32_t GetStatus();
    std::int32_t GetHasSlot();
    std::int32_t GetIsSlotEmbedded();
    std::int32_t GetIsSlotUnknown();
    std::string GetBoxName();
    std::string GetSerialNumber();
    std::string GetSlot();
    std::string GetWorldWideId();
    // The focus keys of the discovered controllers in the engine's order.
    std::vector<std::string> GetControllerChoices();
    std::vector<std::string> GetHostAdapterChoices() { return {}; }
    std::string GetFocus() { return ""; }

    // "DISCOVER".
    void Discover(JErrorReceiver& receiver);

    const GetServiceMethodTables<DiscoveryService>& GetMethodTables() const;
    const SetServiceMethodTables<DiscoveryService>& SetMethodTables() const;

private:
    // The value of read with the focused controller active; empty without one.
    template <class Read>
    auto WithController(Read read);

    CSignature marker_;
    DiscoveryEngine* engine_;
    std::unique_ptr<ContextCapsule> context_;
    std::unique_ptr<QScsiController> controller_;
};

}  // namespace Service
