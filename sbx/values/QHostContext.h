// The context of the current host adapter as the command-library binding
// sees it: an interface id and two texts.
#pragma once

#include <cstdint>
#include <string>

#include "values/QSignature.h"

// Interface id of this platform's command library.
inline constexpr uint32_t kLinuxInterfaceId = 140;

class QHostContext : public QSignature {
public:
    QHostContext() = default;
    QHostContext(uint32_t interfaceId, std::string firstText, std::string secondText)
        : interfaceId_(interfaceId), firstText_(std::move(firstText)), secondText_(std::move(secondText)) {}
    QHostContext(const QHostContext&) = default;
    QHostContext& operator=(const QHostContext&) = default;
    ~QHostContext() override = default;
    bool IsValid() const override { return QSignature::IsValid(); }

    uint32_t GetInterfaceId() const { return interfaceId_; }
    std::string GetFirstText() const { return firstText_; }
    std::string GetSecondText() const { return secondText_; }

private:
    uint32_t interfaceId_ = kLinuxInterfaceId;
    std::string firstText_;
    std::string secondText_;
};
