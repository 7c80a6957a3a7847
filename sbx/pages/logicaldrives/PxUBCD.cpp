/*
 * Turns values read from services into script assignments for a chain of wizard pages, one page
 * class per question. A page offers a tag to the common tags first, and only an unclaimed tag is
 * compared with the page's own. PxUBCD01 does this itself over four handles; the later steps
 * inherit it from PxUBCDStep, which calls StepTag and then WriteStep of the derived class. Lists
 * go out through ChoiceDisplay, single values as assignments, and no state is kept between calls.
 */
#include "pages/logicaldrives/PxUBCD.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "dialog/ChoiceDisplay.h"
#include "dialog/JsOutput.h"
#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "pages/common/PxCommon.h"
#include "common/ChoiceIds.h"
#include "common/ServiceIds.h"

namespace {

// This number and the next serve twice, as the page tag and as the id of the list read from the
// task service, so one cannot change without the other.
constexpr int kUnusedSpaceChoices = 245;
constexpr int kResourceVolumeUnusedSpaceChoices = 209;
constexpr int kRaidChoicesWithMaxDrives = 198;
constexpr int kMaxBootCommand = 57;
constexpr int kSize = 156;
constexpr int kCacheCommand = 52;

// Division by this rounds down to whole megabytes: 32640 blocks give 15, not 16.
constexpr std::uint64_t kSectorsPerMegabyte = 2048;

// EnableTable pairs rows with choices by position, so the enable row must stay first.
const ChoiceEntry kMaxBootRows[] = {PageTextEntry("PX_TAG_ENABLE", "PX_TAG_MAX_BOOT_ENABLE_DESC"),
                                    PageTextEntry("PX_TAG_DISABLE", "PX_TAG_MAX_BOOT_DISABLE_DESC")};
const ChoiceEntry kCacheRows[] = {PageTextEntry("PX_TAG_ENABLE"), PageTextEntry("PX_TAG_DISABLE")};

// A fresh table of enable and disable for each list.
ChoiceTable EnableTable(const ChoiceEntry (&rows)[2]) {
    return {{Service::Choice::kEnable, rows[0]}, {Service::Choice::kDisable, rows[1]}};
}

// The flag, then the list of enable and disable, unless the one choice is
// none; the selection is read only when the list is written.
template <class Select>
void WriteEnableStep(Service::GetService& values, const char* flag, int listId, int command, const ChoiceTable& table,
                     Select select, OutputCallback& out) {
    // An empty list still counts as a choice: the flag is true and a list with no options follows.
    // Only a list of exactly one NONE suppresses it.
    const std::vector<std::int32_t> ids = values.GetIntList(listId);
    const bool has = OffersChoice(ids);
    out.Write(JsAssignBool(flag, has));
    if (has) ChoiceDisplay(out).WriteChoiceList(command, table, ids, select());
}

}  // namespace

bool OffersChoice(const std::vector<std::int32_t>& ids) {
    // The size is tested first because front() on an empty vector is undefined.
    return !(ids.size() == 1 && ids.front() == Service::Choice::kNone);
}

void WriteSourceVolumeTable(const std::vector<std::string>& sources, OutputCallback& out) {
    // A source named twice gets one entry, since emplace keeps the first: "2", "10", "2" gives two
    // entries.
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
    // The checks stop at the first failure, so later services are not asked once one is invalid.
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(focus_) && IsValidService(task_) &&
           IsValidService(items_);
}

void PxUBCD01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (WriteCommonTag(pageTagId, common_, focus_, out)) return;
    // Foreign tags leave before the list is read, so they cost no call to the task service.
    if (pageTagId != kUnusedSpaceChoices && pageTagId != kResourceVolumeUnusedSpaceChoices) return;
    const std::vector<std::string> keys = task_.Get()->GetStringList(pageTagId);
    // An empty list has no first key, so none is current.
    const std::string current = keys.empty() ? std::string() : keys.front();
    // The first key doubles as the current one: with A1 and A2, A1 is checked.
    ChoiceDisplay(out).WriteUnusedSpaceChoices(CommandId::kNewFocus, items_, keys, current);
}

PxUBCDStep::~PxUBCDStep() = default;

bool PxUBCDStep::IsValid() const { return Presentation::IsValid() && services_.IsValid(); }

void PxUBCDStep::WriteTagId(int pageTagId, OutputCallback& out) {
    // The common tags win, so a step's own tag must not be one of them or WriteStep would not be
    // reached.
    if (services_.WriteCommonTag(pageTagId, out)) return;
    if (pageTagId == StepTag()) WriteStep(out);
}

PxUBCD02::~PxUBCD02() = default;

int PxUBCD02::StepTag() const { return ValueId::kRaidChoices; }

void PxUBCD02::WriteStep(OutputCallback& out) {
    // These are local copies, because they are sorted in place below.
    std::vector<std::int32_t> ids = Values().GetIntList(ValueId::kRaidChoices);
    std::vector<std::int32_t> maxDrives = Values().GetIntList(kRaidChoicesWithMaxDrives);
    // Sorting fixes the order of the options whatever the service returns: 126, 122, 123 becomes
    // 122, 123, 126.
    std::sort(ids.begin(), ids.end());
    std::sort(maxDrives.begin(), maxDrives.end());
    const std::int32_t current = Values().GetInt(ValueId::kRaid);
    ChoiceDisplay(out).WriteRaidChoicesWithMaxDrives(CommandId::kRaid, ids, maxDrives, current);
}

PxUBCD03::~PxUBCD03() = default;

int PxUBCD03::StepTag() const { return ValueId::kStripeChoices; }

void PxUBCD03::WriteStep(OutputCallback& out) {
    const std::vector<std::uint64_t> sizes = Values().GetQuadList(ValueId::kStripeChoices);
    // With no sizes the current stripe size is not read and no command is written.
    if (!sizes.empty())
        ChoiceDisplay(out).WriteStripeSizeChoices(CommandId::kStripe, sizes, Values().GetQuad(ValueId::kStripe));
    // Written in both cases, after the list, so the script finds the variable assigned either way.
    out.Write(JsAssignBool("redirect", sizes.empty()));
}

PxUBCD04::~PxUBCD04() = default;

int PxUBCD04::StepTag() const { return ValueId::kMaxBootChoices; }

void PxUBCD04::WriteStep(OutputCallback& out) {
    WriteEnableStep(
        Values(), "hasMaxBoot", ValueId::kMaxBootChoices, kMaxBootCommand, EnableTable(kMaxBootRows),
        [this] {
            // Anything but NO selects enable; the accelerator step below leans the other way.
            return Values().GetInt(ValueId::kIsMaxBoot) == Service::Choice::kNo ? Service::Choice::kDisable
                                                                                : Service::Choice::kEnable;
        },
        out);
}

PxUBCD05::~PxUBCD05() = default;

int PxUBCD05::StepTag() const { return ValueId::kLdriveSizeChoices; }

void PxUBCD05::WriteStep(OutputCallback& out) {
    out.Write(JsAssignBool("isLastPossibleLogicalDrive",
                           Values().GetInt(ValueId::kIsLastLogicalDrive) == Service::Choice::kYes));
    // No sizes give 0 for both limits; one size is both.
    const std::vector<std::uint64_t> sizes = Values().GetQuadList(ValueId::kLdriveSizeChoices);
    // The list is not sorted here, so the limits hold only if the service gives its sizes in
    // ascending order.
    const std::uint64_t min = sizes.empty() ? 0 : sizes.front();
    const std::uint64_t max = sizes.empty() ? 0 : sizes.back();
    out.Write(JsAssignNumber64("minSizeBlocks", min));
    out.Write(JsAssignNumber64("minSizeMB", min / kSectorsPerMegabyte));
    out.Write(JsAssignNumber64("maxSizeBlocks", max));
    out.Write(JsAssignNumber64("maxSizeMB", max / kSectorsPerMegabyte));
    // The current size is read and written even when there are no limits, and stays 64 bits wide
    // throughout: 4294967296 blocks are 2097152 MB.
    const std::uint64_t size = Values().GetQuad(kSize);
    out.Write(JsAssignNumber64("oldSizeBlocks", size));
    out.Write(JsAssignNumber64("currentSizeMB", size / kSectorsPerMegabyte));
}

PxUBCD06::~PxUBCD06() = default;

int PxUBCD06::StepTag() const { return ValueId::kLdriveCacheChoices; }

void PxUBCD06::WriteStep(OutputCallback& out) {
    WriteEnableStep(
        Values(), "hasAccelerator", ValueId::kLdriveCacheChoices, kCacheCommand, EnableTable(kCacheRows),
        [this] {
            // Only YES selects enable; any other value selects disable.
            return Values().GetInt(ValueId::kLdriveCache) == Service::Choice::kYes ? Service::Choice::kEnable
                                                                                   : Service::Choice::kDisable;
        },
        out);
}

PxUBCD06A::~PxUBCD06A() = default;

int PxUBCD06A::StepTag() const { return ValueId::kSourceVolumeChoices; }

void PxUBCD06A::WriteStep(OutputCallback& out) {
    const std::vector<std::string> sources = Values().GetStringList(ValueId::kSourceVolumeChoices);
    const bool possible = !sources.empty();
    out.Write(JsAssignBool("isResourceVolumePossible", possible));
    out.Write(JsAssignBool("redirect", !possible));
    // Without sources the kind of drive and the chosen source are not read.
    if (!possible) return;
    const bool isResourceVolume = Values().GetInt(ValueId::kLogicalDriveKind) == Service::Choice::kResourceVolume;
    out.Write(JsAssignBool("isResourceVolume", isResourceVolume));
    // A drive of another kind gets no sourceVolume line at all, even if the service holds a value
    // for it.
    if (isResourceVolume)
        out.Write(JsAssignString("sourceVolume", ServiceText(Values().GetString(ValueId::kSourceVolume))));
    WriteSourceVolumeTable(sources, out);
}
