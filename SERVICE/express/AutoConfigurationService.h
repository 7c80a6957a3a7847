// The express configuration pages: the image's express-configuration
// settings as choice ids, and their changes, each followed by a new proposal
// that the engine writes into the image's working controller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class AutoConfigurator;
class QScsiController;

namespace Service {

class AutoConfigurationService {
public:
    // Takes the image of a controller-image context and drops the context;
    // without an image the service is not valid, answers empty values and
    // changes nothing.
    explicit AutoConfigurationService(std::unique_ptr<ContextCapsule> argument);
    AutoConfigurationService(const AutoConfigurationService&) = delete;
    AutoConfigurationService& operator=(const AutoConfigurationService&) = delete;
    ~AutoConfigurationService();

    bool IsValid() const;

    // "AUTO_CONFIG_MAX_RAID_CHOICES", "AUTO_CONFIG_POLICY_CHOICES",
    // "AUTO_CONFIG_MIGRATION_CHOICES".
    std::vector<std::int32_t> GetRaidChoices();
    std::vector<std::int32_t> GetPolicyChoices();
    std::vector<std::int32_t> GetMigrationChoices();
    // "AUTO_CONFIG_MAX_RAID", "AUTO_CONFIG_SPARE", "AUTO_CONFIG_SPARE_CHOICES"
    // (one yes/no value), "AUTO_CONFIG_POLICY", "AUTO_CONFIG_MIGRATION_OPTION".
    std::int32_t GetRaid();
    std::int32_t GetSpare();
    std::int32_t IsSpareAvailable();
    std::int32_t GetPolicy();
    std::int32_t GetMigration();
    std::string GetFocus();

    // Without a value: back to the engine's default; with a choice: that
    // setting. Each then rebuilds the proposal.
    void ResetRaid(JErrorReceiver& receiver);
    void ResetSpare(JErrorReceiver& receiver);
    void ResetPolicy(JErrorReceiver& receiver);
    void ResetMigration(JErrorReceiver& receiver);
    void SetRaid(const Option::EnChoice& choice, JErrorReceiver& receiver);
    void SetSpare(const Option::EnChoice& choice, JErrorReceiver& receiver);
    void SetPolicy(const Option::EnChoice& choice, JErrorReceiver& receiver);
    void SetMigration(const Option::EnChoice& choice, JErrorReceiver& receiver);

    const GetServiceMethodTables<AutoConfigurationService>& GetMethodTables() const;
    const SetServiceMethodTables<AutoConfigurationService>& SetMethodTables() const;

private:
    // Runs the change on the engine with the controller active, then the proposal.
    template <class Change>
    void Rebuild(Change change);

    CSignature marker_;
    QScsiController* controller_ = nullptr;
    AutoConfigurator* configurator_ = nullptr;
};

}  // namespace Service
