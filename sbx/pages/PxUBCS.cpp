/*
 * Writes the script data for the controller settings pages: expand priority, rebuild priority,
 * cache per logical drive, cache ratio and box name. Each WriteTagId lets the common tags answer
 * first, then handles a single tag of its own by reading the choices and the current setting and
 * passing them to ChoiceDisplay or to plain assignments. Three of the pages also write a redirect
 * flag, true when there is nothing to set. The box name page differs in asking two services, one
 * of which it must focus first.
 */
#include "pages/PxUBCS.h"

#include <cstdint>
#include <string>
#include <vector>

#include "base/Focussable.h"
#include "dialog/ChoiceDisplay.h"
#include "dialog/JsOutput.h"
#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "pages/PxCommon.h"

namespace {

constexpr int kExpandChoices = 73;  // page tag and list
constexpr int kExpand = 72;
constexpr int kExpandCommand = 38;  // "EXPAND_PRIORITY"
constexpr int kRebuildChoices = 203;
constexpr int kRebuild = 202;
constexpr int kRebuildCommand = 63;  // "REBUILD_PRIORITY"
// Page tag and list id are the same number, so changing it alters both the tag the page answers
// and the list it reads.
constexpr int kCacheChoices = 148;   // page tag; the switchable logical drives
constexpr int kCacheEnabled = 149;
constexpr int kEnableCacheCommand = 34;   // "ENABLE_LDRIVE_CACHE"
constexpr int kDisableCacheCommand = 29;  // "DISABLE_LDRIVE_CACHE"
constexpr int kRatioChoices = 37;
constexpr int kRatio = 36;
constexpr int kRatioCommand = 16;  // "CACHE_RATIO"
constexpr int kBoxname = 33;       // page tag and text
constexpr int kHasBoxname = 83;
constexpr int kMaxBoxnameLength = 175;

// Unlike the helper of the same name in PxUBCD.cpp, this one needs both tags; neither may be null.
ChoiceEntry Entry(const char* nameTag, const char* descriptionTag) {
    return {PageTextCall(nameTag), PageTextCall(descriptionTag), ""};
}

// Built before the program's main routine; pages only read them.
const ChoiceTable kExpandTable{
    {167, ChoiceEntry{}},
    {55, Entry("PX_TAG_HIGH", "PX_TAG_HIGH_EXPAND_DESC")},
    {77, Entry("PX_TAG_MEDIUM", "PX_TAG_MEDIUM_EXPAND_DESC")},
    {73, Entry("PX_TAG_LOW", "PX_TAG_LOW_EXPAND_DESC")},
};

// Keyed by choice id, with the same four ids as the expand table but descriptions that speak of
// rebuilding, so the tables are not interchangeable. The row for 167 is present but has neither
// name nor description.
const ChoiceTable kRebuildTable{
    {167, ChoiceEntry{}},
    {55, Entry("PX_TAG_HIGH", "PX_TAG_HIGH_REBUILD_DESC")},
    {77, Entry("PX_TAG_MEDIUM", "PX_TAG_MEDIUM_REBUILD_DESC")},
    {73, Entry("PX_TAG_LOW", "PX_TAG_LOW_REBUILD_DESC")},
};

}  // namespace

PxUBCS01::PxUBCS01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings)
    : services_(common, focus, settings) {}

PxUBCS01::~PxUBCS01() = default;

bool PxUBCS01::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBCS01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId != kExpandChoices) return;
    Service::GetService& settings = *services_.values.Get();
    const std::vector<std::int32_t> ids = settings.GetIntList(kExpandChoices);
    // The current priority is read only when there are choices to show; with none, the page writes
    // just redirect = true.
    if (!ids.empty()) ChoiceDisplay(out).WriteChoiceList(kExpandCommand, kExpandTable, ids, settings.GetInt(kExpand));
    out.Write(JsAssignBool("redirect", ids.empty()));
}

PxUBCS02::PxUBCS02(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings)
    : services_(common, focus, settings) {}

PxUBCS02::~PxUBCS02() = default;

bool PxUBCS02::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBCS02::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId != kRebuildChoices) return;
    Service::GetService& settings = *services_.values.Get();
    // This page has no redirect flag: the list is passed on even when it is empty, and the current
    // value is read regardless.
    const std::vector<std::int32_t> ids = settings.GetIntList(kRebuildChoices);
    const std::int32_t current = settings.GetInt(kRebuild);
    ChoiceDisplay(out).WriteChoiceList(kRebuildCommand, kRebuildTable, ids, current);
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
    if (pageTagId != kCacheChoices) return;
    const std::vector<std::string> keys = settings_.Get()->GetStringList(kCacheChoices);
    // Written before the early return so that the script finds the flag set whether or not there
    // are logical drives to switch.
    out.Write(JsAssignBool("redirect", keys.empty()));
    if (keys.empty()) return;
    const std::vector<std::string> enabled = settings_.Get()->GetStringList(kCacheEnabled);
    // Enabling and disabling are separate commands, so the writer gets both, along with the full
    // list of switchable drives and the list of those with the cache on now.
    ChoiceDisplay(out).WriteAddDropChoices(kEnableCacheCommand, kDisableCacheCommand, items_, keys, enabled);
}

PxUBCS03::PxUBCS03(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings)
    : services_(common, focus, settings) {}

PxUBCS03::~PxUBCS03() = default;

bool PxUBCS03::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBCS03::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId != kRatioChoices) return;
    Service::GetService& settings = *services_.values.Get();
    // Each ratio is a 16-bit value, read with the same kind of getter and, for the current one,
    // the same id 36 that PxConfigCapture.cpp splits into a read share in the low byte and a write
    // share in the high byte. It is passed on whole here.
    const std::vector<std::uint16_t> ratios = settings.GetPercentList(kRatioChoices);
    const std::uint16_t current = settings.GetPercent(kRatio);
    ChoiceDisplay(out).WriteCacheRatioChoices(kRatioCommand, ratios, current);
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
    if (pageTagId != kBoxname) return;
    // The item service answers for the controller the settings are of; one
    // that cannot be focused answers as it is.
    const std::string controller = settings_.Get()->GetString(PageTag::kFocus);
    // Has to come before the read of kHasBoxname, which would otherwise be answered for whatever
    // controller item_ was focused on earlier. The focus stays there afterwards.
    if (Service::Focussable* focussable = AsFocussable(item_)) focussable->SetFocus(controller);
    const bool has = item_.Get()->GetInt(kHasBoxname) == kChoiceYes;
    out.Write(JsAssignBool("redirect", !has));
    // Without a box name the length limit and the text are not read, so the script gets the
    // redirect flag alone.
    if (!has) return;
    // The limit arrives as text and is written as a number. It and the name come from settings_,
    // while item_ only tells whether there is a name.
    out.Write(JsAssignParsedNumber("maxBoxnameLength", settings_.Get()->GetString(kMaxBoxnameLength)));
    out.Write(JsAssignString("boxname", ServiceText(settings_.Get()->GetString(kBoxname))));
}
