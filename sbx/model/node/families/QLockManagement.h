// The lock-management command of shared external controllers, sent through
// the current command cache: a lease in seconds (0 releases) and the reclaim flag.
#pragma once

#include <cstdint>

#include "commands/cache/QCache.h"
#include "values/QSignature.h"

class QLockManagement : public QSignature {
public:
    // The answer when the command failed or no cache is current.
    static constexpr uint32_t kFailed = QCmdLockManagement::kLockFailed;

    QLockManagement() = default;
    ~QLockManagement() override;
    bool IsValid() const override;

    // Sends the command at once and answers the controller's word.
    uint32_t Execute(uint16_t lease, bool reclaim);
    uint32_t Request(uint16_t lease) { return Execute(lease, false); }
    uint32_t Reclaim(uint16_t lease) { return Execute(lease, true); }
    uint32_t Release() { return Execute(0, false); }
    uint32_t ReleaseReclaim() { return Execute(0, true); }

private:
    QCurrentCache current_;
};
