/*
 * Answers page tags for three dialog steps, each a Presentation whose WriteTagId keeps one tag for
 * itself and hands every other tag to WriteCommonTag on its services member. The first step has
 * ListPageServices write the list, with keys from one service and item details from another. The
 * other two read a list of choices and the current value from the same value service and pass both
 * to ChoiceDisplay.
 */
#include "pages/logicaldrives/PxUBMD.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/ServiceIds.h"
#include "dialog/ChoiceDisplay.h"

namespace {

constexpr int kMigratableDrives = 178;  // page tags and the values they read

}  // namespace

PxUBMD01::PxUBMD01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& task,
                   const ServiceHandle& items)
    : services_(common, focus, task, items, ListPageServices::Order::kListsThenItems) {}

PxUBMD01::~PxUBMD01() = default;

bool PxUBMD01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBMD01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId == kMigratableDrives)
        ListPageServices::WriteFocusList(services_.Lists(), kMigratableDrives, services_.Items(), true, out);
    else
        services_.WriteCommonTag(pageTagId, out);
}

PxUBMD02::PxUBMD02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& migration)
    : services_(common, focus, migration) {}

PxUBMD02::~PxUBMD02() = default;

bool PxUBMD02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBMD02::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId != ValueId::kRaidChoices) {
        services_.WriteCommonTag(pageTagId, out);
        return;
    }
    std::vector<std::int32_t> ids = services_.values.Get()->GetIntList(ValueId::kRaidChoices);
    // Puts the ids in ascending order whatever order the service gave: 5, 1, 3 goes on as 1, 3, 5.
    // Only this local list changes.
    std::sort(ids.begin(), ids.end());
    const std::int32_t current = services_.values.Get()->GetInt(ValueId::kRaid);
    ChoiceDisplay(out).WriteRaidChoices(CommandId::kRaid, ids, current);
}

PxUBMD03::PxUBMD03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& migration)
    : services_(common, focus, migration) {}

PxUBMD03::~PxUBMD03() = default;

bool PxUBMD03::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBMD03::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId != ValueId::kStripeChoices) {
        services_.WriteCommonTag(pageTagId, out);
        return;
    }
    // The sizes are read as 64-bit values and keep the order of the service, unlike the sorted
    // RAID ids above.
    const std::vector<std::uint64_t> sizes = services_.values.Get()->GetQuadList(ValueId::kStripeChoices);
    const std::uint64_t current = services_.values.Get()->GetQuad(ValueId::kStripe);
    ChoiceDisplay(out).WriteStripeSizeChoices(CommandId::kStripe, sizes, current);
}
