/*
 * Turns what the creation aspect reports into the choice ids and lists the creation service hands
 * out. The aspect pushes values in through the Receive methods and the getters translate them on
 * request. Range reports assign whole lists, so a repeated report does not append.
 */
#include "common/CreationReceivers.h"

#include "base/ValueConversions.h"
#include "common/ChoiceIds.h"
#include "common/ServiceMaps.h"
#include "model/node/families/RaidLevel.h"

namespace Service {

namespace {

std::vector<int32_t> OnOffChoices(bool offered) {
    if (offered) return {Choice::kEnable, Choice::kDisable};
    return {Choice::kNone};
}

}  // namespace

void ServiceCapabilityReceiver::ReceiveRaidLevels(RaidIterator first, RaidIterator last) {
    raidChoices_ = MakeRaidChoiceList(first, last);
}

void ServiceCapabilityReceiver::ReceiveSourceVolumes(VolumeIterator first, VolumeIterator last) {
    sourceVolumeChoices_.assign(first, last);
}

int32_t ServiceCapabilityReceiver::GetStripeSizeSelectable() const { return BoolToYesNo(stripeSizeSelectable_ == 1); }

std::vector<int32_t> ServiceCapabilityReceiver::GetMaxBootChoices() const {
    // The flag starts at 1, so {35, 28} is offered until the aspect reports otherwise; the
    // accelerator flag starts at 0 and gives {87}.
    return OnOffChoices(maxBootPossible_ == 1);
}

std::vector<int32_t> ServiceCapabilityReceiver::GetAcceleratorChoices() const {
    return OnOffChoices(acceleratorAvailable_ == 1);
}

void ServiceParameterReceiver::ReceiveRaidLevel(const public_RAID::Raid* level) {
    // A null level leaves the earlier choice in place, which is RAID0 after a reset.
    if (level != nullptr) values_.raid = RaidCodeToChoice(level->GetCode());
}

void ServiceParameterReceiver::ReceiveStripeSizes(StripeIterator first, StripeIterator last) {
    values_.stripeSizeChoices.assign(first, last);
}

void ServiceParameterReceiver::ReceiveAccelerator(uint8_t enabled) { values_.accelerator = BoolToYesNo(enabled != 0); }

// A reset receiver already holds 0xFE00, so this is YES until another geometry is reported.
int32_t ServiceParameterReceiver::IsMaxBoot() const { return BoolToYesNo(values_.geometry == kMaxBootGeometry); }

}  // namespace Service
