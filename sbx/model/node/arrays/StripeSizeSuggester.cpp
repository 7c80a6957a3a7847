/*
 * Answers which stripe size a logical drive should get, from the controller's RAID table, created
 * afresh for each question, and from the drives already on an array. Without a controller the
 * sizes come out as 0 and no stripe size is allowed.
 */
#include "model/node/arrays/StripeSizeSuggester.h"

#include <set>

#include "model/node/families/ControllerRaidTable.h"
#include "model/node/controller/ControllerServices.h"
#include "model/node/arrays/QArray.h"

bool StripeSizeSuggester::IsValid() const { return controller_ != nullptr && controller_->IsValid(); }

uint16_t StripeSizeSuggester::GetDefaultStripeSize(uint8_t raidCode) const {
    if (controller_ == nullptr) return 0;
    const auto table = controller_->CreateRaidTable();
    return table->HasLevel(raidCode) ? table->GetDefaultStripeSize(raidCode) : 0;
}

uint16_t StripeSizeSuggester::Suggest(uint8_t raidCode, const QArray& array) const {
    if (controller_ == nullptr) return 0;
    const auto table = controller_->CreateRaidTable();
    std::set<uint16_t> sizes;
    const auto& drives = array.GetLogicalDrives();
    const auto& labels = drives.GetLabels();
    for (uint16_t i = 0; i < labels.GetCount(); ++i) {
        const QLogicalDrive* drive = drives.Get(labels.GetLabel(i));
        if (drive == nullptr || drive->GetRaidCode() != raidCode) continue;
        uint16_t stripe = 0;
        drive->GetStripeSize(stripe);
        sizes.insert(stripe);
    }
    // One distinct size is taken over: two drives at 32 suggest 32. None, or a mix such as 32 and
    // 64, falls through to the default.
    if (sizes.size() == 1) return *sizes.begin();
    return table->GetDefaultStripeSize(raidCode);
}

bool StripeSizeSuggester::IsStripeSizeAllowed(uint8_t raidCode, uint16_t stripeSize) const {
    return stripeSize != 0 && controller_ != nullptr &&
           controller_->CreateRaidTable()->IsStripeSizeAllowed(raidCode, stripeSize);
}
