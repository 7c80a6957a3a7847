/*
 * Writes the page script for three migration steps: the drives that can be migrated, the RAID
 * levels offered and the stripe sizes offered. In each page WriteTagId answers one tag of its own
 * by reading a service and passing the values to ChoiceDisplay, which writes the options. Other
 * tags go to the shared writers of common tags. IsValid adds the page's services to the check of
 * the base class.
 */
#include "pages/PxUBMD.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dialog/ChoiceDisplay.h"
#include "pages/PxCommon.h"

namespace {

constexpr int kMigratableDrives = 178;  // page tags and the values they read
constexpr int kRaidChoices = 197;
constexpr int kCurrentRaid = 196;
constexpr int kStripeChoices = 226;
constexpr int kCurrentStripe = 225;
constexpr int kNewFocus = 58;  // commands
constexpr int kRaid = 60;
constexpr int kStripe = 74;

}  // namespace

PxUBMD01::PxUBMD01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& task,
                   const ServiceHandle& items)
    : services_(common, focus, task, items) {}

PxUBMD01::~PxUBMD01() = default;

bool PxUBMD01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBMD01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId != kMigratableDrives) {
        WriteCommonTag(pageTagId, services_.common, services_.focus, out);
        return;
    }
    const std::vector<std::string> keys = services_.third.Get()->GetStringList(kMigratableDrives);
    // The last argument covers just the first key of the list. With no keys its length is 0, so it
    // never names an element that does not exist.
    ChoiceDisplay(out).WriteFocusChoices(kNewFocus, services_.fourth, keys,
                                         std::span<const std::string>(keys.data(), keys.empty() ? 0 : 1));
}

PxUBMD02::PxUBMD02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& migration)
    : services_(common, focus, migration) {}

PxUBMD02::~PxUBMD02() = default;

bool PxUBMD02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBMD02::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId != kRaidChoices) {
        services_.WriteCommonTag(pageTagId, out);
        return;
    }
    std::vector<std::int32_t> ids = services_.values.Get()->GetIntList(kRaidChoices);
    // Puts the ids in ascending numeric order, whatever order the service lists them in: {126,
    // 122} becomes {122, 126}.
    std::sort(ids.begin(), ids.end());
    const std::int32_t current = services_.values.Get()->GetInt(kCurrentRaid);
    ChoiceDisplay(out).WriteRaidChoices(kRaid, ids, current);
}

PxUBMD03::PxUBMD03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& migration)
    : services_(common, focus, migration) {}

PxUBMD03::~PxUBMD03() = default;

bool PxUBMD03::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBMD03::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId != kStripeChoices) {
        services_.WriteCommonTag(pageTagId, out);
        return;
    }
    // Sizes and the current stripe stay 64 bits wide, and the list keeps the service's order.
    const std::vector<std::uint64_t> sizes = services_.values.Get()->GetQuadList(kStripeChoices);
    const std::uint64_t current = services_.values.Get()->GetQuad(kCurrentStripe);
    ChoiceDisplay(out).WriteStripeSizeChoices(kStripe, sizes, current);
}
