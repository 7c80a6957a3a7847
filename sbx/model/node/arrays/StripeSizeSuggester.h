// Proposes the stripe size of a new logical drive on an array, so that the
// logical drives of one RAID level on an array share one stripe size.
#pragma once

#include <cstdint>

class ControllerServices;
class QArray;

class StripeSizeSuggester {
public:
    explicit StripeSizeSuggester(const ControllerServices* controller) : controller_(controller) {}
    StripeSizeSuggester(const StripeSizeSuggester&) = default;
    StripeSizeSuggester& operator=(const StripeSizeSuggester&) = default;
    virtual ~StripeSizeSuggester() { controller_ = nullptr; }

    virtual bool IsValid() const;
    virtual bool IsSame(const StripeSizeSuggester& other) const { return controller_ == other.controller_; }
    // The controller's default for the level; 0 when its table lacks the level.
    virtual uint16_t GetDefaultStripeSize(uint8_t raidCode) const;
    // The one stripe size of the array's drives of that level, else the default.
    virtual uint16_t Suggest(uint8_t raidCode, const QArray& array) const;
    bool IsStripeSizeAllowed(uint8_t raidCode, uint16_t stripeSize) const;

private:
    const ControllerServices* controller_;
};
