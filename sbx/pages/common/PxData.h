// The page "DATA": the constants the page scripts compare item types, item
// states and message types with.
#pragma once

#include "dialog/Presentation.h"

// The kinds of a page message, as the page scripts know them.
namespace MessageType {
inline constexpr int kError = 0;
inline constexpr int kWarning = 1;
inline constexpr int kInformation = 2;
}  // namespace MessageType

// "ERROR_MSG", "WARNING_MSG" and "INFO_MSG", in this order.
void WriteMessageTypeConstants(OutputCallback& out);

class PxData : public Presentation {
public:
    // The common service.
    explicit PxData(const ServiceHandle& common);
    PxData(const PxData&) = default;
    ~PxData() override;

    bool IsValid() const override;
    void WriteTagId(int pageTagId, OutputCallback& out) override;

private:
    ServiceHandle common_;
};
