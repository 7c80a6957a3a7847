/*
 * Writes the script data for the pages that set up a logical drive: free space, RAID level, stripe
 * size, boot setting, size, cache and source volume. PxUBCD01 handles its tags itself. The later
 * pages share PxUBCDStep::WriteTagId, which tries the common tags first and calls WriteStep when
 * the id equals the page's StepTag. Each step reads the choices and the current value from the
 * services and writes them as script assignments or choice lists; some add a redirect flag that is
 * true when there is nothing to choose.
 */
#include "pages/PxUBCD.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dialog/ChoiceDisplay.h"
#include "dialog/JsOutput.h"
#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "pages/PxCommon.h"

namespace {

constexpr int kUnusedSpaceChoices = 245;
constexpr int kResourceVolumeUnusedSpaceChoices = 209;
constexpr int kNewFocusCommand = 58;
constexpr int kRaidChoices = 197;
constexpr int kRaidChoicesWithMaxDrives = 198;
constexpr int kRaid = 196;
constexpr int kRaidCommand = 60;
constexpr int kStripeChoices = 226;
constexpr int kStripe = 225;
constexpr int kStripeCommand = 74;
constexpr int kMaxBootChoices = 174;
constexpr int kIsMaxBoot = 124;
constexpr int kMaxBootCommand = 57;
constexpr int kSizeChoices = 157;
constexpr int kSize = 156;
constexpr int kIsLimitReached = 121;
constexpr int kCacheChoices = 148;
constexpr int kCache = 147;
constexpr int kCacheCommand = 52;
constexpr int kSourceVolumeChoices = 215;
constexpr int kSourceVolume = 214;
constexpr int kVolumeType = 160;

constexpr std::int32_t kNo = 85;
constexpr std::int32_t kNone = 87;
constexpr std::int32_t kEnable = 35;
constexpr std::int32_t kDisable = 28;
constexpr std::int32_t kResourceVolume = 139;

constexpr std::uint64_t kSectorsPerMegabyte = 2048;

// Without a description tag the description stays an empty text and no page text call is made for
// it, as in the cache rows below.
ChoiceEntry Entry(const char* nameTag, const char* descriptionTag = nullptr) {
    return {PageTextCall(nameTag), descriptionTag == nullptr ? "" : PageTextCall(descriptionTag), ""};
}

const ChoiceEntry kMaxBootRows[] = {Entry("PX_TAG_ENABLE", "PX_TAG_MAX_BOOT_ENABLE_DESC"),
                                    Entry("PX_TAG_DISABLE", "PX_TAG_MAX_BOOT_DISABLE_DESC")};
const ChoiceEntry kCacheRows[] = {Entry("PX_TAG_ENABLE"), Entry("PX_TAG_DISABLE")};

// A fresh table of enable and disable for each list.
ChoiceTable EnableTable(const ChoiceEntry (&rows)[2]) { return {{kEnable, rows[0]}, {kDisable, rows[1]}}; }

// The flag, then the list of enable and disable, unless the one choice is
// none; the selection is read only when the list is written.
template <class Select>
void WriteEnableStep(Service::GetService& values, const char* flag, int listId, int command,
                     const ChoiceTable& table, Select select, OutputCallback& out) {
    const std::vector<std::int32_t> ids = values.GetIntList(listId);
    const bool has = OffersChoice(ids);
    out.Write(JsAssignBool(flag, has));
    if (has) ChoiceDisplay(out).WriteChoiceList(command, table, ids, select());
}

}  // namespace

// Only a list holding the single id 87 counts as no choice: {87} gives false, {35, 28} gives true,
// and so does an empty list.
bool OffersChoice(const std::vector<std::int32_t>& ids) { return !(ids.size() == 1 && ids.front() == kNone); }

// Maps each source to a script expression that joins the PX_TAG_LDRIVE page text with the source's
// own text.
void WriteSourceVolumeTable(const std::vector<std::string>& sources, OutputCallback& out) {
    StringMap table;
    for (const std::string& source : sources)
        table.emplace(source, JsConcat(PageText("PX_TAG_LDRIVE"), ServiceText(source)));
    PresentationWriter(out).WriteStringMap("sourceVolumeStringTable", table);
}

PxUBCD01::PxUBCD01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& task,
                   const ServiceHandle& items)
    : common_(common), focus_(focus), task_(task), items_(items) {}

// The members release the handles last to first.
PxUBCD01::~PxUBCD01() = default;

bool PxUBCD01::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(focus_) && IsValidService(task_) &&
           IsValidService(items_);
}

void PxUBCD01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (WriteCommonTag(pageTagId, common_, focus_, out)) return;
    // The page tag is also the id of the list to read, so this test decides which ids may reach
    // GetStringList.
    if (pageTagId != kUnusedSpaceChoices && pageTagId != kResourceVolumeUnusedSpaceChoices) return;
    const std::vector<std::string> keys = task_.Get()->GetStringList(pageTagId);
    // An empty list has no first key, so none is current.
    const std::string current = keys.empty() ? std::string() : keys.front();
    ChoiceDisplay(out).WriteUnusedSpaceChoices(kNewFocusCommand, items_, keys, current);
}

PxUBCDStep::~PxUBCDStep() = default;

bool PxUBCDStep::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

// The common tags win, so a StepTag equal to one of them would never reach WriteStep.
void PxUBCDStep::WriteTagId(int pageTagId, OutputCallback& out) {
    if (services_.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId == StepTag()) WriteStep(out);
}

PxUBCD02::~PxUBCD02() = default;

int PxUBCD02::StepTag() const { return kRaidChoices; }

void PxUBCD02::WriteStep(OutputCallback& out) {
    std::vector<std::int32_t> ids = Values().GetIntList(kRaidChoices);
    std::vector<std::int32_t> maxDrives = Values().GetIntList(kRaidChoicesWithMaxDrives);
    // Both lists are sorted by id, so the writer gets them in ascending order whatever order the
    // service uses. Only the local copies change.
    std::sort(ids.begin(), ids.end());
    std::sort(maxDrives.begin(), maxDrives.end());
    const std::int32_t current = Values().GetInt(kRaid);
    ChoiceDisplay(out).WriteRaidChoicesWithMaxDrives(kRaidCommand, ids, maxDrives, current);
}

PxUBCD03::~PxUBCD03() = default;

int PxUBCD03::StepTag() const { return kStripeChoices; }

void PxUBCD03::WriteStep(OutputCallback& out) {
    const std::vector<std::uint64_t> sizes = Values().GetQuadList(kStripeChoices);
    // With no sizes the current stripe is not read and no list is written, but the redirect flag
    // below is written in both cases.
    if (!sizes.empty()) ChoiceDisplay(out).WriteStripeSizeChoices(kStripeCommand, sizes, Values().GetQuad(kStripe));
    out.Write(JsAssignBool("redirect", sizes.empty()));
}

PxUBCD04::~PxUBCD04() = default;

int PxUBCD04::StepTag() const { return kMaxBootChoices; }

void PxUBCD04::WriteStep(OutputCallback& out) {
    // Only an explicit No selects disable; other answers select enable. The cache step further
    // down leans the other way, where only Yes selects enable, so the two selections cannot be
    // swapped.
    WriteEnableStep(Values(), "hasMaxBoot", kMaxBootChoices, kMaxBootCommand, EnableTable(kMaxBootRows),
                    [this] { return Values().GetInt(kIsMaxBoot) == kNo ? kDisable : kEnable; }, out);
}

PxUBCD05::~PxUBCD05() = default;

int PxUBCD05::StepTag() const { return kSizeChoices; }

void PxUBCD05::WriteStep(OutputCallback& out) {
    out.Write(JsAssignBool("isLastPossibleLogicalDrive", Values().GetInt(kIsLimitReached) == kChoiceYes));
    // No sizes give 0 for both limits; one size is both.
    const std::vector<std::uint64_t> sizes = Values().GetQuadList(kSizeChoices);
    // Takes the first entry as the smallest and the last as the largest without sorting, so it
    // relies on the service listing the sizes in ascending order. For {2048, 4096000} the limits
    // are 1 MB and 2000 MB.
    const std::uint64_t min = sizes.empty() ? 0 : sizes.front();
    const std::uint64_t max = sizes.empty() ? 0 : sizes.back();
    out.Write(JsAssignNumber64("minSizeBlocks", min));
    out.Write(JsAssignNumber64("minSizeMB", min / kSectorsPerMegabyte));
    out.Write(JsAssignNumber64("maxSizeBlocks", max));
    out.Write(JsAssignNumber64("maxSizeMB", max / kSectorsPerMegabyte));
    // The size goes out both in blocks and in whole megabytes because the division drops the rest:
    // 5000 blocks show as 2 MB, and 2 MB alone would lead back to only 4096 blocks.
    const std::uint64_t size = Values().GetQuad(kSize);
    out.Write(JsAssignNumber64("oldSizeBlocks", size));
    out.Write(JsAssignNumber64("currentSizeMB", size / kSectorsPerMegabyte));
}

PxUBCD06::~PxUBCD06() = default;

int PxUBCD06::StepTag() const { return kCacheChoices; }

void PxUBCD06::WriteStep(OutputCallback& out) {
    WriteEnableStep(Values(), "hasAccelerator", kCacheChoices, kCacheCommand, EnableTable(kCacheRows),
                    [this] { return Values().GetInt(kCache) == kChoiceYes ? kEnable : kDisable; }, out);
}

PxUBCD06A::~PxUBCD06A() = default;

int PxUBCD06A::StepTag() const { return kSourceVolumeChoices; }

void PxUBCD06A::WriteStep(OutputCallback& out) {
    const std::vector<std::string> sources = Values().GetStringList(kSourceVolumeChoices);
    const bool possible = !sources.empty();
    out.Write(JsAssignBool("isResourceVolumePossible", possible));
    // The two flags are exact opposites, and both are written before the early return, so the
    // script finds them set even when there are no sources.
    out.Write(JsAssignBool("redirect", !possible));
    if (!possible) return;
    const bool isResourceVolume = Values().GetInt(kVolumeType) == kResourceVolume;
    out.Write(JsAssignBool("isResourceVolume", isResourceVolume));
    // The sourceVolume variable exists only when isResourceVolume is true, so script code has to
    // test that flag before using it.
    if (isResourceVolume) out.Write(JsAssignString("sourceVolume", ServiceText(Values().GetString(kSourceVolume))));
    WriteSourceVolumeTable(sources, out);
}
