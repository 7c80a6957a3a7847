// The row groups of the More Information window, one per part of the window:
// the focused object's controller, the controller's details, the array, its
// drives, the logical drive, the physical drive and the tape drive.
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "base/Focussable.h"
#include "dialog/MoreInfoRows.h"
#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "glue/Focus.h"
#include "glue/SizeTexts.h"
#include "common/ServiceIds.h"
#include "common/ChoiceIds.h"
#include "pages/moreinfo/PxMoreInfo.h"

namespace {

using namespace ValueId;
using Service::Choice::kYes;

// P looks up a page text by its tag, while T takes its characters as they stand: punctuation, line
// breaks and the "<n...>" placeholders.
JsText P(const char* tag) { return PageText(tag); }
JsText T(const char* text) { return ProgramText(text); }

// Accelerator rows are indented by three blanks.
JsText Indented(const char* tag) { return JsConcat(T("   "), P(tag)); }

// "PX_TAG_DOMAIN: <0domain>, PX_TAG_AREA: <1area>, PX_TAG_PORT: <2port>"
JsText LoopAddressTemplate() {
    // Rows using this template must pass their ids in the order domain, area, port, because the
    // digits in the placeholders select the parameter.
    return JsConcat(P("PX_TAG_DOMAIN"), T(": "), T("<0domain>"), T(", "), P("PX_TAG_AREA"), T(": "), T("<1area>"),
                    T(", "), P("PX_TAG_PORT"), T(": "), T("<2port>"));
}

// Compares a value the service reports as a number with one of the choice constants.
bool Is(Service::GetService& service, int valueId, int choice) { return service.GetInt(valueId) == choice; }

// The item's focus moved to another key for one group, and back to the
// request's focus afterwards, also when a read throws.
class FocusOn {
public:
    // A service without a focus side is left alone, here and in the destructor.
    FocusOn(const ServiceHandle& service, const std::string& key) : focus_(AsFocussable(service)) {
        if (focus_ != nullptr) focus_->SetFocus(key);
    }
    ~FocusOn() {
        if (focus_ == nullptr) return;
        // A destructor is noexcept by default, so an exception leaving it would end the program.
        try {
            // GetFocusKey still gives the request's key after SetFocus, which is what makes the
            // way back possible. An inner scope would therefore return to the request's focus and
            // not to the outer scope's key, so scopes on one service must not be nested.
            focus_->SetFocus(focus_->GetFocusKey());
        } catch (...) {
            // The error on its way out is the one to report.
        }
    }
    // A copy would reset the focus when it ends, while the first scope is still in use.
    FocusOn(const FocusOn&) = delete;
    FocusOn& operator=(const FocusOn&) = delete;

private:
    // Not owned; the service handle has to outlive the scope.
    Service::Focussable* focus_;
};

// The empty key for a service without a focus side does no harm in the row groups, since FocusOn
// sets nothing on such a service.
std::string RequestKey(const ServiceHandle& service) {
    Service::Focussable* focus = AsFocussable(service);
    return focus == nullptr ? std::string() : focus->GetFocusKey();
}

}  // namespace

// Opens the rows for each kind of object, so the focus may be on an array or a drive when it
// starts.
void PxMoreInfo::WriteControllerHeaderRows() {
    // Moves the item to its controller for the whole method. Without this the reads below would
    // ask the array or drive for controller values.
    const FocusOn scope(focussedItem_, Glue::Focus(RequestKey(focussedItem_)).GetControllerFocus().GetKey());
    Service::GetService& item = *focussedItem_.Get();
    WriteRow(P("PX_TAG_CONTROLLER"), T("<0controller>"), kControllerName);
    WriteRow(P("PX_TAG_BUS_INTERFACE"), T("<0bus_interface>"), kBusInterface);
    const bool fibre = Is(item, kIsFcal, kYes);
    if (fibre) WriteRow(P("PX_TAG_ARBITRATED_LOOP_PHYS_ADDRESS"), LoopAddressTemplate(), kDomain, kArea, kAlpaPort);
    if (!fibre) {
        // The first condition that holds wins: unknown, then embedded, then a numbered slot. If
        // none holds the text stays empty and the slot row is left out. Fibre controllers show
        // their loop address instead.
        JsText slot;
        if (Is(item, kIsSlotUnknown, kYes))
            slot = P("PX_TAG_UNKNOWN_CHOICE");
        else if (Is(item, kIsSlotEmbedded, kYes))
            slot = P("PX_TAG_EMBEDDED");
        else if (Is(item, kHasSlot, kYes))
            slot = ValueText(kSlot);
        if (!slot.IsEmpty()) WriteRowTexts(P("PX_TAG_SLOT_NUMBER"), T("<0slot>"), slot);
    }
    // An empty row that separates this group from the next one.
    WriteRowTexts();
}

// Sets no focus of its own: SetController calls it when the request already names the controller.
void PxMoreInfo::WriteControllerRows() {
    Service::GetService& item = *focussedItem_.Get();
    if (!Is(item, kDpsStatus, Service::Choice::kNone))
        WriteRow(P("PX_TAG_RAID_DPS_STATUS"), T("<0dps_status>"), kDpsStatus);
    WriteRowIfAny(P("PX_TAG_SSP_HBA"), T("<0hba_name>"), kHbaName);
    WriteRowIfAny(P("PX_TAG_HBA_SLOT_NUMBER"), T("<0hba_slot>"), kHbaSlot);
    // Kept as a number because the tests below differ. A value that is neither yes nor no skips
    // the adapter rows here, yet still gets the redundant path row further down.
    const std::int32_t fibre = item.GetInt(kIsFcal);
    if (fibre == kYes) {
        WriteRow(P("PX_TAG_HBA_ADAPTER_ID"), T("<0hba_ww_id>"), kHbaWwId);
        WriteRow(P("PX_TAG_HBA_A_L_P_A"), LoopAddressTemplate(), kHbaDomain, kHbaArea, kHbaAlpaPort);
    }
    if (Is(item, kHasBoxName, kYes)) {
        // Reads the name directly so that its blanks can become non-breaking ones. ValueText is
        // not involved, so there is no none text for an empty name.
        WriteRowTexts(P("PX_TAG_RAID_ARRAY_ID"), T("<0boxname>"),
                      JsSpacesToNbsp(ServiceText(item.GetString(kBoxName))));
        WriteRow(P("PX_TAG_RAID_ARRAY_SERIAL_NUMBER"), T("<0serial_num>"), kRaidArraySerialNumber);
    } else {
        WriteRow(P("PX_TAG_HARDWARE_REVISION"), T("<0hw_rev>"), kHwRev);
    }
    WriteRow(P("PX_TAG_FIRMWARE_VERSION"), T("<0fw_ver>"), kFwVer);
    WriteRow(P("PX_TAG_REBUILD_PRIORITY"), T("<0rebuild_pri>"), kRebuildPriority);
    WriteRow(P("PX_TAG_EXPAND_PRIORITY"), T("<0expand_pri>"), kExpandPriority);
    // An empty delay leaves the row with its label and no parameter. Otherwise the unit text
    // follows the number directly, with no blank added here.
    const std::string delay = item.GetString(kSurfaceScanDelay);
    WriteRowTexts(P("PX_TAG_SURFACE_SCAN_DELAY"), T("<0surfaceScanDelay>"),
                  delay.empty() ? JsText() : JsConcat(ServiceText(delay), P("PX_TAG_SEC")));
    WriteRow(P("PX_TAG_NUMBER_OF_ARRAYS"), T("<0array_count>"), kArrayCount);
    WriteRow(P("PX_TAG_NUMBER_OF_LOGICAL_DRIVES"), T("<0ldrive_count>"), kLdriveCount);
    WriteRow(P("PX_TAG_NUMBER_OF_PHYSICAL_DRIVES"), T("<0pdrive_count>"), kPdriveCount);
    WriteDrivesByPortRows();
    // With no drives in the list, whether they are assigned has no meaning, so the row is left
    // out.
    if (!item.GetStringList(kPdriveChoices).empty())
        WriteRow(P("PX_TAG_ALL_PDRIVE_ASSIGNED"), T("<0pdrive_assigned>"), kIfAllDrivesAssigned);
    // The slot row needs a non-fibre controller that has a slot; the path row needs one not
    // reported as non-fibre. Status and type follow in both cases.
    if (Is(item, kIsRedundant, kYes)) {
        if (fibre == Service::Choice::kNo && Is(item, kHasSlot, kYes))
            WriteRow(P("PX_TAG_REDUNDANT_SLOT"), T("<0redundant_slot>"), kRedundantSlot);
        if (fibre != Service::Choice::kNo)
            WriteRow(P("PX_TAG_REDUNDANT_PATH"), T("<0redundant_path_ok>"), kRedundantPath);
        WriteRow(P("PX_TAG_REDUNDANCY_STATUS"), T("<0redundancy_status>"), kRedundancyStatus);
        WriteRow(P("PX_TAG_REDUNDANT_TYPE"), T("<0redundant_type>"), kRedundantType);
    }
    WriteRowTexts();
    WriteAcceleratorRows();
    WriteOsMapRows();
}

// Starts with a heading row that has a label and no value; the indented rows below belong to it.
void PxMoreInfo::WriteAcceleratorRows() {
    Service::GetService& item = *focussedItem_.Get();
    WriteRowTexts(P("PX_TAG_ARRAY_ACCELERATOR"));
    WriteRow(Indented("PX_TAG_PRESENT"), T("<0cache_present>"), kIfArrayAccPresent);
    WriteRow(Indented("PX_TAG_CACHE_STATUS"), T("<0cache_status>"), kCacheStatus);
    // Read percentage in the low byte, write percentage in the high byte.
    const std::uint16_t ratio = item.GetPercent(kCacheRatio);
    // For 0x4B19 read is 0x19, or 25, and write is 0x4B, or 75, so the row shows 25% read and 75%
    // write. ValueText would give the read half alone.
    const std::string read = std::to_string(ratio & 0xFFu);
    const std::string write = std::to_string(ratio >> 8);
    WriteRowTexts(
        Indented("PX_TAG_ACC_RATIO"), T("<0acc_ratio>"),
        JsConcat(ProgramText(read), T("% "), P("PX_TAG_READ"), T("/"), ProgramText(write), T("% "), P("PX_TAG_WRITE")));
    // Shows either the separate read and write sizes or the total memory, depending on what the
    // controller reports.
    if (Is(item, kCacheSizesReported, kYes)) {
        WriteRow(Indented("PX_TAG_READ_CACHE_SIZE"), T("<0r_cache_size> "), kReadCacheSize);
        WriteRow(Indented("PX_TAG_WRITE_CACHE_SIZE"), T("<0w_cache_size> "), kWriteCacheSize);
    } else {
        WriteRow(Indented("PX_TAG_MEMORY_ON_CONTROLLER"), T("<0total_memory_size> "), kTotalMemorySize);
    }
    WriteRow(Indented("PX_TAG_BATTERY_COUNT"), T("<0battery_pack_count>"), kBatteryPackCount);
    // The count arrives as text. strtoll gives 0 for an empty text or one that does not start with
    // a number, so the status row is then left out, as it is for a count of zero.
    if (std::strtoll(item.GetString(kBatteryPackCount).c_str(), nullptr, 10) != 0)
        WriteRow(Indented("PX_TAG_BATTERY_STATUS"), T("<0battery_status>"), kBatteryStatus);
}

// Pairs of number and access name; an unpaired last number has no name.
void PxMoreInfo::WriteOsMapRows() {
    const std::vector<std::string> map = focussedItem_.Get()->GetStringList(kLdriveOsMap);
    // Returning before the spacer and heading keeps an empty map from leaving a bare title.
    if (map.empty()) return;
    WriteRowTexts();
    WriteRowTexts(P("PX_LDRIVE_OS_MAP"));
    // Steps over number and name together: the list 1, A, 2 gives a row for drive 1 with name A
    // and a row for drive 2 with the unknown text.
    for (std::size_t i = 0; i < map.size(); i += 2) {
        const std::string name = i + 1 < map.size() ? map[i + 1] : std::string();
        // The drive number fills placeholder 0 in the label and the name fills placeholder 1 in
        // the value. An empty name needs a replacement because a row's parameters end at the first
        // empty one.
        WriteRowTexts(JsConcat(P("PX_TAG_LDRIVE"), T("<0ldrive_number>")), T("<1access_name>"), ServiceText(map[i]),
                      name.empty() ? P("PX_TAG_UNKNOWN_CHOICE") : ServiceText(name));
    }
}

// One row per port, in the port texts' order.
void PxMoreInfo::WriteDrivesByPortRows() {
    // Reads the drives at the current focus, so the same method serves the controller page and the
    // array page.
    const std::vector<std::string> drives = focussedItem_.Get()->GetStringList(kPdriveChoices);
    PortRows rows;
    WriteDriveLocationRows(rows, drives.begin(), drives.end(), focussedItem_);
    // The port goes into the label as parameter 0 and its drive summaries into the value as
    // parameter 1.
    for (const auto& [port, summaries] : rows)
        WriteRowTexts(JsConcat(P("PX_TAG_PDRIVES_OF_PORT"), T("<0port>")), T("<1pdrive_summaries>"), ServiceText(port),
                      summaries);
}

void PxMoreInfo::WriteArrayRows() {
    // A logical drive's page uses this group too, so the focus moves up to the array. That makes
    // kLdriveCount the array's count here, while WriteControllerRows reads the same id for the
    // controller.
    const FocusOn scope(focussedItem_, Glue::Focus(RequestKey(focussedItem_)).GetArrayFocus().GetKey());
    WriteRow(P("PX_TAG_ARRAY"), T("<0array_id>"), kArrayId);
    WriteRow(P("PX_TAG_NUMBER_OF_LOGICAL_DRIVES"), T("<0ldrive_count>"), kLdriveCount);
    WriteRowTexts();
}

// Serves both the spare and the failed drives. Summaries are put on lines of their own, and a list
// that yields no text shows the none text.
JsText PxMoreInfo::DriveListText(int listId) {
    const std::vector<std::string> drives = focussedItem_.Get()->GetStringList(listId);
    std::vector<JsText> summaries;
    WriteFailedDriveRows(std::back_inserter(summaries), drives.begin(), drives.end(), focussedItem_);
    const JsText joined = JoinTextList(summaries, T("\n"));
    return joined.IsEmpty() ? P("PX_TAG_NONE") : joined;
}

void PxMoreInfo::WriteArrayDriveRows() {
    WriteDrivesByPortRows();
    WriteRowTexts(P("PX_TAG_ONLINE_SPARE_DRIVE"), T("<0pdrive_summaries>"), DriveListText(kSparePdrives));
    // The row is written in both cases; if the size is not to be shown, the unknown-size text
    // takes its place.
    if (Is(*focussedItem_.Get(), kShowUnusedSpace, kYes))
        WriteRow(P("PX_TAG_UNUSED_SPACE_ON_ARRAY"), T("<0unused_space> "), kUnusedSpaceSize);
    else
        WriteRowTexts(P("PX_TAG_UNUSED_SPACE_ON_ARRAY"), T("<0unused_space> "), P("PX_TAG_UNKNOWN_SIZE"));
}

// Disabled access control gives "all" and a state other than enabled gives "none"; the host list
// is read only for the enabled state. The caller must have checked that focussedSsp_ holds a
// service.
JsText PxMoreInfo::HostsWithAccessText(std::int32_t sspState) {
    if (sspState == Service::Choice::kDisable) return P("PX_TAG_ALL");
    if (sspState != Service::Choice::kEnable) return P("PX_TAG_NONE");
    const std::vector<std::string> hosts = focussedSsp_.Get()->GetStringList(kHbaWwIdsWithAccess);
    std::vector<JsText> names;
    WriteConnectionNameRows(std::back_inserter(names), hosts.begin(), hosts.end(), focussedSsp_);
    return names.empty() ? P("PX_TAG_NONE") : JoinTextList(names, T("\n"));
}

// Relies on the request's focus being the logical drive, which the groups before it have restored.
void PxMoreInfo::WriteLogicalDriveRows() {
    WriteRow(P("PX_TAG_LDRIVE"), T("<0ldrive_id>"), kLdriveId);
    WriteRow(P("PX_TAG_SIZE"), T("<0drive_size> "), kDriveSize);
    WriteRow(P("PX_TAG_FAULT_TOLERANCE"), T("<0raid>"), kRaid);
    WriteRow(P("PX_TAG_HEADS"), T("<0heads>"), kHead);
    WriteRow(P("PX_TAG_SECTORS_PER_TRACK"), T("<0sector_per_track>"), kSectorPerTrack);
    WriteRow(P("PX_TAG_CYLINDERS"), T("<0cylinder>"), kCylinder);
    WriteRow(P("PX_TAG_STRIPE_SIZE"), T("<0stripe> "), kStripe);
    WriteRow(P("PX_TAG_STATUS"), T("<0status>"), kStatus);
    WriteRowTexts(P("PX_TAG_FAILED_PDRIVES"), T("<0failed_pdrives>"), DriveListText(kFailedPdrives));
    WriteRow(P("PX_TAG_ARRAY_ACCELERATOR"), T("<0cache_status>"), kCacheStatus);
    // Without a host-access service there is nothing to tell.
    if (focussedSsp_.Get() == nullptr) return;
    const std::int32_t sspState = focussedSsp_.Get()->GetInt(kSspState);
    // The drive's own rows are already written, so returning here drops just the two access rows;
    // SetLogicalDrive still writes the count.
    if (sspState == Service::Choice::kNone) return;
    // The state comes from focussedSsp_, whereas ValueText reads focussedItem_, so the choice text
    // is looked up directly.
    WriteRowTexts(P("PX_TAG_SSP_STATUS"), T("<0ssp_status>"), MoreInfoChoiceText(sspState));
    WriteRowTexts(P("PX_TAG_HOST_CONTROLLERS_WITH_ACCESS"), T("<0hba_summaries>"), HostsWithAccessText(sspState));
}

void PxMoreInfo::WritePhysicalDriveRows() {
    Service::GetService& item = *focussedItem_.Get();
    // The formatted drive location is part of the template itself; only the location value goes
    // through a placeholder.
    WriteRow(P("PX_TAG_LOCATION"), JsConcat(FormatDriveLocation(focussedItem_), T(", "), T("<0location>")), kLocation);
    // Physical drives have their own size format, so kDriveSize does not go through ValueText here
    // as it does for logical drives.
    WriteRowTexts(P("PX_TAG_SIZE"), T("<0drive_size> "),
                  ProgramText(FormatPhysicalDriveSizeText(item.GetQuad(kDriveSize))));
    WriteRow(P("PX_TAG_ACTUAL_WIDTH"), T("<0actual_width>"), kActualWidth);
    WriteRow(P("PX_TAG_NEGOTIATED_WIDTH"), T("<0negotiated_width>"), kNegotiatedWidth);
    WriteRow(P("PX_TAG_TRANSFER_SPEED"), T("<0transfer_speed>"), kTransferSpeed);
    WriteRow(P("PX_TAG_FIRMWARE_VERSION"), T("<0fw_ver>"), kFwVer);
    WriteRow(P("PX_TAG_MODEL"), T("<0model>"), kPdriveModel);
    WriteRow(P("PX_TAG_STATUS"), T("<0status>"), kStatus);
}

void PxMoreInfo::WriteTapeRows() {
    // The bus value is shown under the port label, as in the title SetTapeDevice writes. The ids
    // must keep this order to match placeholders 0 and 1.
    WriteRow(P("PX_TAG_LOCATION"),
             JsConcat(P("PX_TAG_PORT"), T(": "), T("<0port>"), T(", "), P("PX_TAG_SCSI_ID"), T(": "), T("<1scsi_id>")),
             kBus, kScsiId);
    WriteRow(P("PX_TAG_SERIAL_NUMBER"), T("<0serial_num>"), kSerialNumber);
    WriteRow(P("PX_TAG_TARVEX_PRODUCT_ID"), T("<0vlm_prod_id>"), kVlmProductId);
    WriteRow(P("PX_TAG_TARVEX_VENDOR_ID"), T("<0vlm_vendor_id>"), kVlmVendorId);
    WriteRow(P("PX_TAG_STATUS"), T("<0status>"), kStatus);
}
