// The logical-drive extension pages: how far the focused drive can grow,
// whether its controller lets it grow, and its new size in the image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class QError;
class QLogicalDrive;
class QScsiController;

namespace Service {

class LogicalDriveExtendService {
public:
    // A path without a controller or a logical drive gives a service that is
    // not valid, answers empty values and changes nothing.
    explicit LogicalDriveExtendService(std::unique_ptr<ContextCapsule> path);
    LogicalDriveExtendService(const LogicalDriveExtendService&) = delete;
    LogicalDriveExtendService& operator=(const LogicalDriveExtendService&) = delete;
    ~LogicalDriveExtendService();

    bool IsValid() const;

    // "IS_EXTEND_POSSIBLE", "IS_EXTEND_UNRESTRICTED", "IS_FIRMWARE_UPGRADE_NEEDED".
    std::int32_t IsExtendPossible();
    std::int32_t IsExtendUnrestricted();
    std::int32_t IsFirmwareUpgradeNeeded();
    // "LDRIVE_SIZE_CHOICES": the current size, then the largest it can grow to.
    std::vector<std::uint64_t> GetSizeChoices();
    std::string GetFocus();
    // "EXTEND_FIRMWARE_VERSION": the version the controller needs, when it needs one.
    std::string GetFirmwareVersion();

    // "LDRIVE_SIZE": a refused size is announced and its first error reported.
    void SetSize(const unsigned long long& size, JErrorReceiver& receiver);

    const GetServiceMethodTables<LogicalDriveExtendService>& GetMethodTables() const;
    const SetServiceMethodTables<LogicalDriveExtendService>& SetMethodTables() const;

private:
    struct FirmwareCheck {
        bool resourceVolume = false;
        int code = 0;
        float version = 0.0f;
    };
    FirmwareCheck CheckFirmware();

    CSignature marker_;
    std::unique_ptr<ContextCapsule> path_;
    QScsiController* controller_ = nullptr;
    QLogicalDrive* drive_ = nullptr;
};

}  // namespace Service
