// What the creation aspect of a new logical drive reports, collected for the
// creation service: which choices exist, and what the parameters are now.
// Every range report replaces what the receiver held from the one before, so
// asking again or changing the level never mixes two answers.
#pragma once

#include <cstdint>
#include <vector>

#include "common/ChoiceIds.h"
#include "model/node/planning/LogicalDriveReceivers.h"

namespace Service {

class ServiceCapabilityReceiver : public LogicalDriveCapabilityReceiver {
public:
    ServiceCapabilityReceiver() = default;
    ~ServiceCapabilityReceiver() override = default;

    bool IsValid() const override { return signature_.IsValid(); }
    void ReceiveRaidLevels(RaidIterator first, RaidIterator last) override;
    void ReceiveAcceleratorAvailable(bool available) override { acceleratorAvailable_ = available ? 1 : 0; }
    void ReceiveStripeSizeSelectable(bool selectable) override { stripeSizeSelectable_ = selectable ? 1 : 0; }
    void ReceiveMaxBootSelectable(bool selectable) override { maxBootPossible_ = selectable ? 1 : 0; }
    void ReceiveSspAvailable(bool available) override { sspUsable_ = available ? 1 : 0; }
    void ReceiveSourceVolumes(VolumeIterator first, VolumeIterator last) override;

    std::vector<int32_t> GetRaidChoices() const { return raidChoices_; }
    int32_t GetStripeSizeSelectable() const;
    // {ENABLE, DISABLE} when it can be chosen, else {NONE}.
    std::vector<int32_t> GetMaxBootChoices() const;
    std::vector<int32_t> GetAcceleratorChoices() const;
    std::vector<uint64_t> GetSourceVolumeChoices() const { return sourceVolumeChoices_; }
    bool IsSspUsable() const { return sspUsable_ != 0; }

private:
    CSignature signature_;
    std::vector<int32_t> raidChoices_;
    int acceleratorAvailable_ = 0;
    int stripeSizeSelectable_ = 0;
    int maxBootPossible_ = 1;
    int sspUsable_ = 0;
    std::vector<uint64_t> sourceVolumeChoices_;
};

class ServiceParameterReceiver : public LogicalDriveParameterReceiver {
public:
    static constexpr uint64_t kNoSourceVolume = 255;
    static constexpr uint64_t kSmallestSizeChoice = 32640;
    static constexpr int kMaxBootGeometry = 0xFE00;

    ServiceParameterReceiver() = default;
    ~ServiceParameterReceiver() override = default;

    bool IsValid() const override { return signature_.IsValid(); }
    void ReceiveRaidLevel(const public_RAID::Raid* level) override;
    void ReceiveStripeSize(uint16_t stripe) override { values_.stripeSize = stripe; }
    void ReceiveStripeSizes(StripeIterator first, StripeIterator last) override;
    void ReceiveGeometry(int code) override { values_.geometry = code; }
    void ReceiveSize(uint32_t sectors) override { values_.size = sectors; }
    void ReceiveMaximumSize(uint32_t sectors) override { values_.maximumSize = sectors; }
    void ReceiveAccelerator(uint8_t enabled) override;
    void ReceiveSourceVolume(uint8_t drive) override { values_.sourceVolume = drive; }

    // Back to the values of a new receiver.
    void Reset() { values_ = Values{}; }
    // Resets, then registers with the aspect, which reports every parameter
    // at once: a value of an earlier attachment that the aspect no longer
    // reports does not stay.
    template <class Aspect>
    void AttachTo(Aspect& aspect) {
        Reset();
        aspect.AttachParameterReceiver(this);
    }
    template <class Aspect>
    void DetachFrom(Aspect& aspect) {
        aspect.DetachParameterReceiver(this);
    }

    int32_t GetRaid() const { return values_.raid; }
    uint64_t GetStripeSize() const { return values_.stripeSize; }
    std::vector<uint64_t> GetStripeSizeChoices() const { return values_.stripeSizeChoices; }
    // {32640, the maximum size}.
    std::vector<uint64_t> GetSizeChoices() const { return {kSmallestSizeChoice, values_.maximumSize}; }
    uint64_t GetSize() const { return values_.size; }
    int32_t IsMaxBoot() const;
    int32_t GetAccelerator() const { return values_.accelerator; }
    bool HasSourceVolume() const { return values_.sourceVolume != kNoSourceVolume; }
    uint64_t GetSourceVolume() const { return values_.sourceVolume; }

private:
    struct Values {
        int32_t raid = Choice::kRaid0;
        uint64_t stripeSize = 0;
        std::vector<uint64_t> stripeSizeChoices;
        uint64_t maximumSize = 0;
        uint64_t size = 0;
        int geometry = kMaxBootGeometry;
        int32_t accelerator = Choice::kYes;
        uint64_t sourceVolume = kNoSourceVolume;
    };

    CSignature signature_;
    Values values_;
};

}  // namespace Service
