/*
 * Five wizard steps that turn settings values into script variables. Each WriteTagId first offers
 * the tag to the common writer, which handles the focus and user tags, then compares it with the
 * single tag of its own step and writes nothing on a mismatch. The lists and current values are
 * fetched from the settings service on every call and passed to ChoiceDisplay, which writes the
 * options. Three of the steps also write a redirect variable that is true when there is nothing to
 * ask; the rebuild priority and ratio steps do not.
 */
#include "pages/settings/PxUBCS.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/Focussable.h"
#include "common/ServiceIds.h"
#include "dialog/ChoiceDisplay.h"
#include "dialog/JsOutput.h"
#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "pages/common/PxCommon.h"
#include "common/ChoiceIds.h"

namespace {

// Built before the program's main routine; pages only read them.
const ChoiceTable kExpandTable{
    {167, ChoiceEntry{}},
    {55, PageTextEntry("PX_TAG_HIGH", "PX_TAG_HIGH_EXPAND_DESC")},
    {77, PageTextEntry("PX_TAG_MEDIUM", "PX_TAG_MEDIUM_EXPAND_DESC")},
    {73, PageTextEntry("PX_TAG_LOW", "PX_TAG_LOW_EXPAND_DESC")},
};

const ChoiceTable kRebuildTable{
    {167, ChoiceEntry{}},
    {55, PageTextEntry("PX_TAG_HIGH", "PX_TAG_HIGH_REBUILD_DESC")},
    {77, PageTextEntry("PX_TAG_MEDIUM", "PX_TAG_MEDIUM_REBUILD_DESC")},
    {73, PageTextEntry("PX_TAG_LOW", "PX_TAG_LOW_REBUILD_DESC")},
};

}  // namespace

PxUBCS01::PxUBCS01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings)
    : services_(common, focus, settings) {}

PxUBCS01::~PxUBCS01() = default;

bool PxUBCS01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBCS01::WriteTagId(int pageTagId, OutputCallback& out) {
    // True means the tag was one of the common ones and is already written.
    if (services_.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId != ValueId::kExpandPriorityChoices) return;
    Service::GetService& settings = *services_.values.Get();
    const std::vector<std::int32_t> ids = settings.GetIntList(ValueId::kExpandPriorityChoices);
    // The current priority is read only when there is a list to mark it in.
    if (!ids.empty())
        ChoiceDisplay(out).WriteChoiceList(CommandId::kExpandPriority, kExpandTable, ids,
                                           settings.GetInt(ValueId::kExpandPriority));
    // Comes after the options here, whereas the drive and box name steps write it first. The list
    // {55, 77, 73} gives three options and then false; an empty list gives this line alone, with
    // true.
    out.Write(JsAssignBool("redirect", ids.empty()));
}

PxUBCS02::PxUBCS02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings)
    : services_(common, focus, settings) {}

PxUBCS02::~PxUBCS02() = default;

bool PxUBCS02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBCS02::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId != ValueId::kRebuildPriorityChoices) return;
    Service::GetService& settings = *services_.values.Get();
    // An empty list is passed on as it is and gives the command with a count of zero.
    const std::vector<std::int32_t> ids = settings.GetIntList(ValueId::kRebuildPriorityChoices);
    const std::int32_t current = settings.GetInt(ValueId::kRebuildPriority);
    ChoiceDisplay(out).WriteChoiceList(CommandId::kRebuildPriority, kRebuildTable, ids, current);
}

PxUBCS02A::PxUBCS02A(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& items,
                     const ServiceHandle& settings)
    : common_(common), focus_(focus), items_(items), settings_(settings) {}

// The members release the handles last to first.
PxUBCS02A::~PxUBCS02A() = default;

bool PxUBCS02A::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(focus_) && IsValidService(items_) &&
           IsValidService(settings_);
}

void PxUBCS02A::WriteTagId(int pageTagId, OutputCallback& out) {
    if (WriteCommonTag(pageTagId, common_, focus_, out)) return;
    if (pageTagId != ValueId::kLdriveCacheChoices) return;
    const std::vector<std::string> keys = settings_.Get()->GetStringList(ValueId::kLdriveCacheChoices);
    out.Write(JsAssignBool("redirect", keys.empty()));
    // Returns before the second list is read, so an empty answer costs one read of the settings
    // service.
    if (keys.empty()) return;
    const std::vector<std::string> enabled = settings_.Get()->GetStringList(ValueId::kCacheEnabledDrives);
    // The keys decide which options exist and the enabled list just ticks them: keys {k1} with
    // enabled {k9, k1} give one option, checked, and k9 does not appear.
    ChoiceDisplay(out).WriteAddDropChoices(CommandId::kEnableLdriveCache, CommandId::kDisableLdriveCache, items_, keys,
                                           enabled);
}

PxUBCS03::PxUBCS03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings)
    : services_(common, focus, settings) {}

PxUBCS03::~PxUBCS03() = default;

bool PxUBCS03::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBCS03::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId != ValueId::kCacheRatioChoices) return;
    Service::GetService& settings = *services_.values.Get();
    // A ratio packs two percentages into 16 bits: 0x4B19 is shown as 25, its low byte 0x19, and
    // 75, its high byte 0x4B.
    const std::vector<std::uint16_t> ratios = settings.GetPercentList(ValueId::kCacheRatioChoices);
    const std::uint16_t current = settings.GetPercent(ValueId::kCacheRatio);
    ChoiceDisplay(out).WriteCacheRatioChoices(CommandId::kCacheRatio, ratios, current);
}

PxUBCS04::PxUBCS04(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings,
                   const ServiceHandle& item)
    : common_(common), focus_(focus), settings_(settings), item_(item) {}

PxUBCS04::~PxUBCS04() = default;

bool PxUBCS04::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(focus_) && IsValidService(settings_) &&
           IsValidService(item_);
}

void PxUBCS04::WriteTagId(int pageTagId, OutputCallback& out) {
    if (WriteCommonTag(pageTagId, common_, focus_, out)) return;
    if (pageTagId != ValueId::kBoxName) return;
    // The item service answers for the controller the settings are of; one
    // that cannot be focused answers as it is.
    const std::string controller = settings_.Get()->GetString(ValueId::kFocus);
    // Has to precede the kHasBoxName read, which could otherwise answer for the controller of an
    // earlier focus. It is repeated on every call.
    if (Service::Focussable* focussable = AsFocussable(item_)) focussable->SetFocus(controller);
    // Anything but an exact yes counts as no box name, a missing answer included.
    const bool has = item_.Get()->GetInt(ValueId::kHasBoxName) == Service::Choice::kYes;
    out.Write(JsAssignBool("redirect", !has));
    if (!has) return;
    // The length arrives as text and leaves as a number: "16" becomes 16, an empty text 0.
    out.Write(JsAssignParsedNumber("maxBoxnameLength", settings_.Get()->GetString(ValueId::kMaxBoxnameLen)));
    out.Write(JsAssignString("boxname", ServiceText(settings_.Get()->GetString(ValueId::kBoxName))));
}
