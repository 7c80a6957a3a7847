/*
 * Writes JavaScript assignments that fill the forms of the advanced pages with values read from
 * services. Each page's WriteTagId handles its own tags and passes the rest to WriteCommonTag. The
 * settings forms build their script from shared helpers: rows such as "RAID5-32" are split into
 * fields, and the fields become keys of nested script arrays. Output order matters, since an array
 * has to be declared before an element of it is assigned. IsValid covers the handles that the
 * writing methods later dereference without a check of their own.
 */
#include "pages/advanced/PxAdvanced.h"

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/Focussable.h"
#include "dialog/JsOutput.h"
#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "glue/HTTPStringDictionary.h"
#include "glue/SizeTexts.h"
#include "pages/common/PxCommon.h"
#include "pages/errors/PxError.h"
#include "pages/logicaldrives/PxUBCD.h"
#include "common/ChoiceIds.h"
#include "common/ServiceIds.h"

namespace {

// Page tags.
constexpr int kAdvancedTasks = 6;
constexpr int kLogicalDriveInfo = 153;
constexpr int kControllerSettings = 50;
// Shared by the create page and the migrate page, each of which answers it with its own form.
constexpr int kAdvancedSettings = 143;

// Values of the advanced task and focused-item services.
constexpr int kHasLogicalDrives = 90;

// Values of the create and migrate services.
namespace Create {
constexpr int kAllStripes = 140;
constexpr int kDefaultStripes = 141;
constexpr int kRaidStripes = 142;
// Rows of RAID level, stripe when there is one, maximum boot setting, smallest and largest size in
// blocks, as in "RAID5-32-ENABLE-4096-409600".
constexpr int kSizes = 144;
constexpr int kVolumeTypes = 161;
}  // namespace Create

// Values of the controller settings service.
namespace Settings {
constexpr int kScanDelayMin = 228;
constexpr int kScanDelayMax = 229;
}  // namespace Settings

// A megabyte of 1048576 bytes over 2048 gives blocks of 512 bytes.
constexpr std::uint64_t kBlocksPerMegabyte = 2048;

JsText ChoiceText(std::int32_t id) { return ProgramText(HTTPStringDictionary().GetChoiceText(id)); }

// The first fields of a row joined by "-"; none when the row has fewer.
std::optional<std::vector<std::string>> SplitFields(const std::string& row, std::size_t count) {
    // With count 2, "RAID0-128-x" gives RAID0 and 128 and drops the rest, "RAID1-" gives RAID1 and
    // an empty field, and "RAID5" gives nullopt.
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (fields.size() < count) {
        const std::size_t end = row.find('-', start);
        if (end == std::string::npos) {
            // After a trailing "-" start equals the row's length, where substr still returns an
            // empty string instead of throwing.
            fields.push_back(row.substr(start));
            break;
        }
        fields.push_back(row.substr(start, end - start));
        start = end + 1;
    }
    if (fields.size() < count) return std::nullopt;
    return fields;
}

// A table of nested arrays keyed by text: each level is declared the first
// time it occurs, so a level that comes back keeps its earlier entries.
class NestedTable {
public:
    NestedTable(PresentationWriter& writer, std::string name) : writer_(writer), name_(std::move(name)) {
        // The root is declared at construction, so the script has the table even when no row
        // follows.
        writer_.Emit(JsDeclareArray(name_));
    }

    // The element the keys name, each level declared when new.
    std::string Element(const std::vector<std::string>& keys) {
        // For RAID5 and 32 on sizeTable this grows sizeTable["RAID5"] and then
        // sizeTable["RAID5"]["32"], declaring outer levels before inner ones.
        std::string element = name_;
        for (const std::string& key : keys) {
            element = JsIndexByKey(element, ServiceText(key));
            // insert reports true only for an element not seen before. Declaring one again would
            // assign a fresh array in the script and lose what it already held.
            if (declared_.insert(element).second) writer_.Emit(JsDeclareArray(element));
        }
        return element;
    }

private:
    // A reference, so the writer has to outlive the table.
    PresentationWriter& writer_;
    std::string name_;
    // Holds whole element expressions, not bare keys, so stripe 32 under RAID5 and stripe 32 under
    // RAID0 count as two levels.
    std::set<std::string> declared_;
};

// The stripe sizes keyed by the decimal of their low 32 bits, in key text order.
void WriteStripeSizeTable(PresentationWriter& writer, Service::GetService& service) {
    StringMap sizes;
    // The key is cut to 32 bits, but the text beside it is formatted from the full size. The list
    // holds all stripe sizes, not just the ones that can be chosen now.
    for (std::uint64_t size : service.GetQuadList(Create::kAllStripes))
        sizes.emplace(std::to_string(static_cast<std::uint32_t>(size)), ProgramText(FormatSizeText(size)));
    writer.WriteStringMap("stripeSizeStringTable", sizes);
}

// The default stripe of each RAID level, in list order.
void WriteDefaultStripeTable(PresentationWriter& writer, Service::GetService& service) {
    writer.Emit(JsDeclareArray("defaultStripeTable"));
    for (const std::string& row : service.GetStringList(Create::kDefaultStripes)) {
        const auto fields = SplitFields(row, 2);
        if (!fields) continue;
        writer.Emit(
            JsAssignString(JsIndexByKey("defaultStripeTable", ServiceText((*fields)[0])), ServiceText((*fields)[1])));
    }
}

// Each size row's limits in blocks and whole megabytes, under its RAID level,
// stripe (when one can be chosen) and maximum boot setting.
void WriteSizeTable(PresentationWriter& writer, Service::GetService& service, bool hasStripeSize) {
    // The flag has to match the row format: with stripes a row has 3 keys and 2 limits, without
    // them 2 keys and 2 limits.
    const std::size_t levels = hasStripeSize ? 3 : 2;
    NestedTable table(writer, "sizeTable");
    for (const std::string& row : service.GetStringList(Create::kSizes)) {
        // A short row is skipped before anything is declared for it, so it leaves no half-filled
        // element.
        const auto fields = SplitFields(row, levels + 2);
        if (!fields) continue;
        const std::vector<std::string> keys(fields->begin(), fields->begin() + static_cast<std::ptrdiff_t>(levels));
        const std::string element = table.Element(keys);
        const std::string& minBlocks = (*fields)[levels];
        const std::string& maxBlocks = (*fields)[levels + 1];
        // The block count is handed over as the service's text, while the megabytes are worked out
        // here in 64 bits. Division drops the remainder: 4095 blocks give 1 MB and 2047 give 0.
        writer.Emit(JsAssignParsedNumber64(element + ".minSizeBlocks", minBlocks));
        writer.Emit(JsAssignNumber64(element + ".minSizeMB",
                                     std::strtoull(minBlocks.c_str(), nullptr, 10) / kBlocksPerMegabyte));
        writer.Emit(JsAssignParsedNumber64(element + ".maxSizeBlocks", maxBlocks));
        writer.Emit(JsAssignNumber64(element + ".maxSizeMB",
                                     std::strtoull(maxBlocks.c_str(), nullptr, 10) / kBlocksPerMegabyte));
    }
}

// One keyed array per offered choice, then the choices' texts.
void WriteChoiceOptions(PresentationWriter& writer, const std::string& prefix, const std::vector<std::int32_t>& ids) {
    // The prefix names both script variables: "expand" yields expandOption and expandStringTable.
    const std::string options = prefix + "Option";
    writer.Emit(JsDeclareArray(options));
    for (std::int32_t id : ids) writer.Emit(JsDeclareArray(JsIndexByKey(options, ChoiceText(id))));
    writer.WriteChoiceTextArray(prefix + "StringTable", ids);
}

}  // namespace

// ---- PxAV00 ----

PxAV00::PxAV00(const ServiceHandle& common, const ServiceHandle& tasks, const ServiceHandle& errors,
               const ServiceHandle& save, const ServiceHandle& items)
    : common_(common), tasks_(tasks), errors_(errors), save_(save), items_(items) {}

// The members release the handles last to first.
PxAV00::~PxAV00() = default;

// The table is built on the first call and lives until the program ends, so the reference stays
// usable. A link is either a page to open or a javascript call; ids 19 and 20 share a caption but
// lead to different pages, as do 156 and 157.
const ChoiceTable& PxAV00::TaskTable() {
    static const ChoiceTable table{
        {167, ChoiceEntry{}},
        {83,
         {PageTextCall("PX_TAG_MORE_INFO"), "",
          "javascript: return OpenMoreInfoWindow('infoForm', focusTag, userTag);"}},
        {21, PageTextEntry("PX_TAG_AV_CREATE_LDRIVE", nullptr, "AV-CD-00.htm")},
        {22, PageTextEntry("PX_TAG_AV_CREATE_RESOURCE_VOLUME", nullptr, "AV-CRV-00.htm")},
        {78, PageTextEntry("PX_TAG_AV_MIGRATE_LDRIVE", nullptr, "AV-MD-00.htm")},
        {27, PageTextEntry("PX_TAG_DELETE", nullptr, "javascript: return AdvancedDeleteLogicalDrive();")},
        {18, PageTextEntry("PX_TAG_AV_CONTROLLER_SETTINGS", nullptr, "AV-CS-00.htm")},
        {156, PageTextEntry("PX_TAG_AV_SSP", nullptr, "AV-SP-00.htm")},
        {157, PageTextEntry("PX_TAG_AV_SSP", nullptr, "AV-SPV2-00.htm")},
        {41, PageTextEntry("PX_TAG_AV_EXTEND_LDRIVE", nullptr, "AV-XD-00.htm")},
        {19, PageTextEntry("PX_TAG_AV_CREATE_ARRAY", nullptr, "AV-CA-00.htm")},
        {20, PageTextEntry("PX_TAG_AV_CREATE_ARRAY", nullptr, "AV-CA-SM-00.htm")},
        {38, PageTextEntry("PX_TAG_AV_EXPAND_ARRAY", nullptr, "AV-EA-00.htm")},
        {4, PageTextEntry("PX_TAG_AV_ASSIGN_SPARE", nullptr, "AV-AS-00.htm")},
        {154, PageTextEntry("PX_TAG_AV_SPARE_MANAGEMENT", nullptr, "AV-SM-00.htm")},
        {30, PageTextEntry("PX_TAG_AV_REMOVE_SPARE", nullptr, "javascript: return AdvancedRemoveSpareArray();")},
        {26, PageTextEntry("PX_TAG_DELETE", nullptr, "javascript: return AdvancedDeleteArray();")},
        {16, PageTextEntry("PX_TAG_AV_CLEAR_CONFIG", nullptr, "javascript: return AdvancedClearConfig();")},
        {66, PageTextEntry("PX_TAG_AV_LDRIVE_ACCELERATOR_SETTINGS", nullptr, "AV-LDCS-00.htm")},
        {12, PageTextEntry("PX_TAG_AV_FLASH_FIRMWARE", nullptr, "AV-FF-01.htm")},
    };
    return table;
}

bool PxAV00::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(tasks_) && IsValidService(errors_) &&
           IsValidService(save_) && IsValidService(items_);
}

void PxAV00::WriteTagId(int pageTagId, OutputCallback& out) {
    switch (pageTagId) {
        case kAdvancedTasks: WriteTasks(out); break;
        case ValueId::kHasError: WriteMessageFlags(errors_, out); break;
        case ValueId::kIsSavePossible: WriteSaveFlags(save_, out); break;
        case kLogicalDriveInfo: WriteDriveInfo(out); break;
        default: WriteCommonTag(pageTagId, common_, tasks_, out); break;
    }
}

void PxAV00::WriteTasks(OutputCallback& out) {
    // The task service says which object is selected, and the item is written for that key before
    // the options.
    const std::string key = tasks_.Get()->GetString(ValueId::kFocus);
    PresentationWriter(out).WriteItem("focusElement", key, items_);
    const std::vector<std::int32_t> ids = tasks_.Get()->GetIntList(kAdvancedTasks);
    ChoiceDisplay(out).WriteChoiceList(CommandId::kNoCommand, TaskTable(), ids, 0);
}

void PxAV00::WriteDriveInfo(OutputCallback& out) {
    // The flags are read under whatever focus the item service has at this point, as no focus is
    // set here.
    Service::GetService& items = *items_.Get();
    out.Write(JsAssignBool("isConfigured", IsYes(items, ValueId::kIsConfigured)));
    out.Write(JsAssignBool("hasLogicalDrives", IsYes(items, kHasLogicalDrives)));
    out.Write(JsAssignBool("hasPartitions", IsYes(items, ValueId::kHasValidPartition)));
    out.Write(JsAssignBool("hasSWVRSectors", IsYes(items, ValueId::kHasSwvrSectors)));
}

// ---- PxAVCD01 ----

PxAVCD01::PxAVCD01(const ServiceHandle& common, const ServiceHandle& child, const ServiceHandle& create)
    : common_(common), child_(child), create_(create) {}

PxAVCD01::~PxAVCD01() = default;

bool PxAVCD01::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(child_) && IsValidService(create_);
}

void PxAVCD01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId == kAdvancedSettings)
        WriteSettings(out);
    else
        WriteCommonTag(pageTagId, common_, child_, out);
}

void PxAVCD01::WriteSettings(OutputCallback& out) {
    Service::GetService& create = *create_.Get();
    PresentationWriter writer(out);
    writer.Emit(JsAssignBool("isLastPossibleLogicalDrive", IsYes(create, ValueId::kIsLastLogicalDrive)));
    // An empty list of stripe choices means the stripe cannot be chosen. The flag then decides
    // about the stripe tables and about how size rows are split.
    const bool hasStripeSize = !create.GetQuadList(ValueId::kStripeChoices).empty();
    writer.Emit(JsAssignBool("hasStripeSize", hasStripeSize));
    writer.Emit(JsAssignString("selectedRaid", ChoiceText(create.GetInt(ValueId::kRaid))));
    const std::vector<std::int32_t> maxBoot = create.GetIntList(ValueId::kMaxBootChoices);
    // This is not a test for an empty list: OffersChoice answers true for an empty one and false
    // for the lone choice 87.
    const bool hasMaxBoot = OffersChoice(maxBoot);
    writer.Emit(JsAssignBool("hasMaxBoot", hasMaxBoot));
    // Written even when hasMaxBoot is false. Only a stored "no" becomes DISABLE; another value,
    // such as an unset 0, becomes ENABLE.
    writer.Emit(JsAssignString("selectedMaxBoot", ChoiceText(create.GetInt(ValueId::kIsMaxBoot) == Service::Choice::kNo
                                                                 ? Service::Choice::kDisable
                                                                 : Service::Choice::kEnable)));
    const std::vector<std::int32_t> cache = create.GetIntList(ValueId::kLdriveCacheChoices);
    const bool hasAccelerator = OffersChoice(cache);
    writer.Emit(JsAssignBool("hasAccelerator", hasAccelerator));
    if (hasAccelerator)
        writer.Emit(JsAssignString(
            "selectedCache",
            ChoiceText(create.GetInt(ValueId::kLdriveCache) == Service::Choice::kNo ? Service::Choice::kDisable
                                                                                    : Service::Choice::kEnable)));
    writer.WriteChoiceTextArray("raidStringTable", create.GetIntList(ValueId::kRaidChoices));
    if (hasStripeSize) {
        // Cut to the low 32 bits so that it has the same form as the keys of
        // stripeSizeStringTable.
        writer.Emit(JsAssignNumber("selectedStripe", static_cast<std::uint32_t>(create.GetQuad(ValueId::kStripe))));
        WriteStripeSizeTable(writer, create);
        WriteDefaultStripeTable(writer, create);
    }
    if (hasMaxBoot) writer.WriteChoiceTextArray("maxBootStringTable", maxBoot);
    if (hasAccelerator) writer.WriteChoiceTextArray("cacheStringTable", cache);
    WriteSizeTable(writer, create, hasStripeSize);

    const std::vector<std::string> sources = create.GetStringList(ValueId::kSourceVolumeChoices);
    writer.Emit(JsAssignBool("isResourceVolumePossible", !sources.empty()));
    // The rest describes resource volumes and has nothing to work on without a source volume; the
    // return also keeps front() off an empty list.
    if (sources.empty()) return;
    writer.WriteChoiceTextArray("logicalDriveTypeStringTable", create.GetIntList(Create::kVolumeTypes));
    WriteSourceVolumeTable(sources, out);
    // Preselects the first source in the service's order, which need not be the first entry of the
    // table.
    writer.Emit(JsAssignString("selectedSourceVolume", ServiceText(sources.front())));
}

// ---- PxAVCS01 ----

PxAVCS01::PxAVCS01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& settings,
                   const ServiceHandle& items)
    : common_(common), focus_(focus), settings_(settings), items_(items) {}

PxAVCS01::~PxAVCS01() = default;

bool PxAVCS01::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(focus_) && IsValidService(settings_) &&
           IsValidService(items_);
}

void PxAVCS01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId == kControllerSettings)
        WriteSettings(out);
    else
        WriteCommonTag(pageTagId, common_, focus_, out);
}

void PxAVCS01::WriteSettings(OutputCallback& out) {
    Service::GetService& settings = *settings_.Get();
    PresentationWriter writer(out);

    // Expand priorities are optional and their block is left out when the list is empty; the
    // rebuild block below is written regardless.
    const std::vector<std::int32_t> expand = settings.GetIntList(ValueId::kExpandPriorityChoices);
    writer.Emit(JsAssignBool("hasExpandPriority", !expand.empty()));
    if (!expand.empty()) {
        WriteChoiceOptions(writer, "expand", expand);
        writer.Emit(JsAssignString("selectedExpandPriority", ChoiceText(settings.GetInt(ValueId::kExpandPriority))));
    }
    WriteChoiceOptions(writer, "rebuild", settings.GetIntList(ValueId::kRebuildPriorityChoices));
    writer.Emit(JsAssignString("selectedRebuildPriority", ChoiceText(settings.GetInt(ValueId::kRebuildPriority))));

    // ratios and writer share one output, so the script follows the order of these calls. The
    // array is declared first because the options are written into it as elements.
    ChoiceDisplay ratios(out);
    writer.Emit(JsDeclareArray("ratioOption"));
    ratios.SetOptionName("ratioOption");
    ratios.SetCountName("numRatioOptions");
    ratios.WriteCacheRatioChoices(CommandId::kCacheRatio, settings.GetPercentList(ValueId::kCacheRatioChoices),
                                  settings.GetPercent(ValueId::kCacheRatio));

    // The box name flag below is read from the focused item, so the focus moves to the settings
    // service's object first. When the service cannot be focused the pointer is null and the flag
    // is read under the focus as it stands.
    if (Service::Focussable* focus = AsFocussable(items_)) focus->SetFocus(settings.GetString(ValueId::kFocus));
    const bool hasBoxname = IsYes(*items_.Get(), ValueId::kHasBoxName);
    writer.Emit(JsAssignBool("hasBoxname", hasBoxname));
    if (hasBoxname) {
        writer.Emit(JsAssignParsedNumber("maxBoxnameLength", settings.GetString(ValueId::kMaxBoxnameLen)));
        writer.Emit(JsAssignString("boxname", ServiceText(settings.GetString(ValueId::kBoxName))));
    }

    // drives lists what gets an option, enabled which of them start checked. A key found only in
    // enabled adds no option.
    const std::vector<std::string> drives = settings.GetStringList(ValueId::kLdriveCacheChoices);
    const std::vector<std::string> enabled = settings.GetStringList(ValueId::kCacheEnabledDrives);
    ChoiceDisplay caches(out);
    writer.Emit(JsDeclareArray("cacheOption"));
    caches.SetOptionName("cacheOption");
    caches.SetCountName("numCacheOptions");
    caches.WriteAddDropChoices(CommandId::kEnableLdriveCache, CommandId::kDisableLdriveCache, items_, drives, enabled);

    // The delay and its bounds arrive as text and are written as unquoted script numbers.
    writer.Emit(JsAssignParsedNumber("surfaceScanDelay", settings.GetString(ValueId::kSurfaceScanDelay)));
    writer.Emit(JsAssignParsedNumber("minSurfaceScanDelay", settings.GetString(Settings::kScanDelayMin)));
    writer.Emit(JsAssignParsedNumber("maxSurfaceScanDelay", settings.GetString(Settings::kScanDelayMax)));
}

// ---- PxAVMD01 ----

PxAVMD01::PxAVMD01(const ServiceHandle& common, const ServiceHandle& focus, const ServiceHandle& migrate)
    : common_(common), focus_(focus), migrate_(migrate) {}

PxAVMD01::~PxAVMD01() = default;

bool PxAVMD01::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(focus_) && IsValidService(migrate_);
}

void PxAVMD01::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId == kAdvancedSettings)
        WriteSettings(out);
    else
        WriteCommonTag(pageTagId, common_, focus_, out);
}

void PxAVMD01::WriteSettings(OutputCallback& out) {
    Service::GetService& migrate = *migrate_.Get();
    PresentationWriter writer(out);
    writer.Emit(JsAssignString("selectedRaid", ChoiceText(migrate.GetInt(ValueId::kRaid))));
    writer.Emit(JsAssignNumber("selectedStripe", static_cast<std::uint32_t>(migrate.GetQuad(ValueId::kStripe))));
    writer.WriteChoiceTextArray("raidStringTable", migrate.GetIntList(ValueId::kRaidChoices));
    WriteStripeSizeTable(writer, migrate);
    WriteDefaultStripeTable(writer, migrate);
    // A row without a stripe names the empty stripe, as "-" is added first.
    NestedTable table(writer, "raidStripeTable");
    for (const std::string& row : migrate.GetStringList(Create::kRaidStripes)) {
        // "RAID0-32" becomes "RAID0-32-" and yields RAID0 and 32; "RAID5" becomes "RAID5-" and
        // yields RAID5 and an empty key.
        const auto fields = SplitFields(row + "-", 2);
        // Called for its declarations alone: that an element exists is what tells the script a
        // pair is allowed.
        if (fields) table.Element(*fields);
    }
}
