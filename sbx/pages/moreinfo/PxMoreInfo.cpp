// The More Information page object: tags, titles, the progress page, the row
// writing and the conversion of a service value into a parameter text.
#include "pages/moreinfo/PxMoreInfo.h"

#include <algorithm>
#include <array>
#include <string>

#include "base/Focussable.h"
#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "glue/Focus.h"
#include "glue/SizeTexts.h"
#include "common/ServiceIds.h"
#include "common/ChoiceIds.h"

namespace {

// Pairs a number reported by a service with the tag of the page text shown for it. The tag points
// at a string literal, so a row owns nothing.
struct ChoiceTextRow {
    std::int32_t value;
    const char* tag;
};

// First row of a value wins (19 and 20, 123 and 124 share a text).
constexpr ChoiceTextRow kChoiceTextRows[] = {
    {0, "PX_TAG_UNKNOWN_CHOICE"},
    {2, "PX_TAG_ADD_NEW_ARRAYS_AND_LDRIVES"},
    {3, "PX_TAG_ADD_NEW_ARRAYS_NO_LDRIVES"},
    {4, "PX_TAG_ADD_SPARE"},
    {10, "PX_TAG_AV"},
    {11, "PX_TAG_AV_CONFIG"},
    {13, "PX_TAG_CACHE_FAILURE"},
    {14, "PX_TAG_CACHE_SIZE_MISMATCH"},
    {15, "PX_TAG_CLEAR"},
    {18, "PX_TAG_CONTROLLER_SETTINGS"},
    {19, "PX_TAG_CREATE_ARRAY"},
    {20, "PX_TAG_CREATE_ARRAY"},
    {21, "PX_TAG_CREATE_LDRIVE"},
    {24, "PX_TAG_DATA_VOLUME"},
    {25, "PX_TAG_INTERIM_RECOVERY_MODE"},
    {26, "PX_TAG_DELETE_ARRAY"},
    {27, "PX_TAG_DELETE_LDRIVE"},
    {28, "PX_TAG_DISABLED"},
    {29, "PX_TAG_DRIVE_DISPARITY"},
    {30, "PX_TAG_DROP_SPARE"},
    {31, "PX_TAG_EISA"},
    {32, "PX_TAG_EISA_BRINDEL"},
    {33, "PX_TAG_EISA_CORVALE"},
    {35, "PX_TAG_ENABLED"},
    {36, "PX_TAG_EXTERNAL"},
    {37, "PX_TAG_EXPAND"},
    {38, "PX_TAG_EXPAND_ARRAY"},
    {39, "PX_TAG_EXPANDING"},
    {41, "PX_TAG_EXTEND_LDRIVE"},
    {42, "PX_TAG_FAILED"},
    {43, "PX_TAG_FAST_SCSI"},
    {44, "PX_TAG_FCAL"},
    {48, "PX_TAG_FIRMWARE_MISMATCH"},
    {45, "PX_TAG_FIBRE_STAVRIN"},
    {46, "PX_TAG_FIBRE_CORVALE"},
    {47, "PX_TAG_FIBRE_KETTEREL_EL"},
    {52, "PX_TAG_GENERIC_HBA"},
    {55, "PX_TAG_HIGH"},
    {58, "PX_TAG_ICL_NOT_ESTABLISHED"},
    {60, "PX_TAG_INTERNAL"},
    {61, "PX_TAG_INVALID_DRIVE_FOR_REDUNDANCY"},
    {63, "PX_TAG_LB"},
    {64, "PX_TAG_LB_CONFIGURED"},
    {65, "PX_TAG_LB_UNCONFIGURED"},
    {71, "PX_TAG_LOCAL"},
    {72, "PX_TAG_LOG_DRIVE_NOT_AVAILABLE"},
    {73, "PX_TAG_LOW"},
    {77, "PX_TAG_MEDIUM"},
    {78, "PX_TAG_MIGRATE_LDRIVE"},
    {79, "PX_TAG_MIGRATE_IF_NECESSARY"},
    {80, "PX_TAG_MODEL_MISMATCH"},
    {81, "PX_TAG_MODIFY_ARRAY"},
    {84, "PX_TAG_NARROW"},
    {85, "PX_TAG_NO"},
    {86, "PX_TAG_NO_MIGRATION"},
    {87, "PX_TAG_NONE"},
    {91, "PX_TAG_NO_SOURCE_RESOURCE_ASSOCIATION"},
    {88, "PX_TAG_OK"},
    {90, "PX_TAG_NOT_READY"},
    {89, "PX_TAG_NOT_CONFIGURED"},
    {92, "PX_TAG_ONLINE"},
    {93, "PX_TAG_OFFLINE"},
    {94, "PX_TAG_PARITY_INITIALIZING"},
    {95, "PX_TAG_PCI_32"},
    {96, "PX_TAG_PCI_64"},
    {98, "PX_TAG_PCI_TAMSK"},
    {97, "PX_TAG_PCI_TAZMEL"},
    {99, "PX_TAG_PCI_BRINDEL"},
    {101, "PX_TAG_PCI_BRINDEL_3"},
    {100, "PX_TAG_PCI_BRINDEL_DH"},
    {102, "PX_TAG_PCI_PRUVE"},
    {103, "PX_TAG_PCI_EMULEX"},
    {104, "PX_TAG_PCI_DRAVIK"},
    {105, "PX_TAG_PCI_WELKANT"},
    {106, "PX_TAG_PCI_PELGRAN"},
    {107, "PX_TAG_PCI_CORVALE"},
    {108, "PX_TAG_PCI_DREMONT"},
    {109, "PX_TAG_PCI_OSKRIN"},
    {110, "PX_TAG_PCI_SULVANE"},
    {111, "PX_TAG_PCI_HALVYN"},
    {116, "PX_TAG_PCI_QUILLMERE"},
    {117, "PX_TAG_PCI_VOSTREL"},
    {112, "PX_TAG_PCI_GRISEL"},
    {113, "PX_TAG_PCI_LINDRUM"},
    {114, "PX_TAG_PCI_YOTH"},
    {115, "PX_TAG_PCI_KETTEREL_CL"},
    {118, "PX_TAG_PHYS_DRV_MISCONNECTED"},
    {119, "PX_TAG_PRIMARY"},
    {122, "PX_TAG_RAID0"},
    {123, "PX_TAG_RAID1"},
    {124, "PX_TAG_RAID1"},
    {125, "PX_TAG_RAID4"},
    {126, "PX_TAG_RAID5"},
    {127, "PX_TAG_RAIDDPS"},
    {120, "PX_TAG_QUEUED_FOR_EXPANSION"},
    {121, "PX_TAG_QUEUED_FOR_REBUILDING"},
    {128, "PX_TAG_REBUILDING"},
    {129, "PX_TAG_RECONFIGURE"},
    {130, "PX_TAG_REFRESH"},
    {131, "PX_TAG_REMOTE"},
    {132, "PX_TAG_REPLICA_STATE_OK"},
    {133, "PX_TAG_RESOURCE_CANNOT_LOCATE_SOURCE"},
    {134, "PX_TAG_RESOURCE_DISCONNECTED_FROM_SOURCE"},
    {135, "PX_TAG_RESOURCE_FAILED"},
    {136, "PX_TAG_RESOURCE_VOLUME_NOT_AVAILABLE"},
    {137, "PX_TAG_RESOURCE_VOLUME_OBSOLETE"},
    {138, "PX_TAG_RESOURCE_VOLUME_OBSOLETE_FAILED"},
    {139, "PX_TAG_SNAPSHOT_RESOURCE_VOLUME"},
    {141, "PX_TAG_SECONDARY"},
    {142, "PX_TAG_SECZ"},
    {144, "PX_TAG_SET_BOXNAME"},
    {145, "PX_TAG_SET_CACHE_RATIO"},
    {146, "PX_TAG_SET_EXPAND_PRIORITY"},
    {147, "PX_TAG_SET_LDRIVE_CACHE"},
    {148, "PX_TAG_SET_REBUILD_PRIORITY"},
    {150, "PX_TAG_SOURCE_CANNOT_LOCATE_RESOURCE"},
    {151, "PX_TAG_SOURCE_FAILED"},
    {152, "PX_TAG_SOURCE_VOLUME_NOT_AVAILABLE"},
    {153, "PX_TAG_SOURCE_VOLUME"},
    {154, "PX_TAG_SPARE_MANAGEMENT"},
    {162, "PX_TAG_SYSTEM_BOARD"},
    {163, "PX_TAG_TEMP_DISABLE"},
    {164, "PX_TAG_UB"},
    {165, "PX_TAG_UB_CONFIG"},
    {166, "PX_TAG_UNAVAILABLE"},
    {167, "PX_TAG_UNKNOWN_CHOICE"},
    {168, "PX_TAG_UNKNOWN_CONTROLLER"},
    {169, "PX_TAG_UNKNOWN_FAILURE"},
    {171, "PX_TAG_ULTRA_SCSI"},
    {172, "PX_TAG_ULTRA2_SCSI"},
    {173, "PX_TAG_ULTRA3_SCSI"},
    {174, "PX_TAG_ULTRA4_SCSI"},
    {175, "PX_TAG_PELLAMY"},
    {176, "PX_TAG_WIDE"},
    {178, "PX_TAG_WRONG_DRIVE_REPLACED"},
    {179, "PX_TAG_YES"},
};
// Guards against a row added or dropped by accident: a deliberate change to the table has to
// change this number too. Rows that share a text count separately.
static_assert(std::size(kChoiceTextRows) == 136);

// The value ids each formatter answers, asked in this order.
constexpr int kChoiceIds[] = {4,   5,   29,  35,  38,  49,  72,  83,  91,  94,  95,  104, 112, 113, 120, 127,
                              131, 132, 133, 160, 172, 183, 196, 202, 204, 205, 207, 208, 224, 223, 236};
// Order inside a list does not matter, so the ids need not be sorted. No id stands in two of the
// lists; one that did would go to the list ValueText asks first.
constexpr int kStringIds[] = {7,   8,   13,  11,  28,  33,  34,  41,  46,  55,  52,  53,  64,  80,  111, 101, 102, 103,
                              105, 106, 110, 146, 151, 185, 191, 188, 195, 206, 210, 211, 212, 213, 214, 227, 246, 252};
constexpr int kSizeIds[] = {65, 199, 225, 235, 248, 250};
constexpr int kRatioIds[] = {36};
constexpr int kListIds[] = {77, 108, 154, 187, 219};

// The array comes by reference so that N is deduced and a list can grow without a separate length.
template <std::size_t N>
bool Lists(const int (&ids)[N], int id) {
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

// Built once during static initialization. It must use the same tag ValueText falls back to, or
// WriteRowIfAny would no longer recognise a missing value.
const std::string kNoneCall = PageTextCall("PX_TAG_NONE");

// A service text does not count as none even if its characters equal the call, because that text
// is data and not a page text.
bool IsNoneText(const JsText& text) { return !text.IsService() && text.Text() == kNoneCall; }

}  // namespace

// Scans from the top and stops at the first match: 20 gives the create-array text, while 1 has no
// row and falls through to the unknown-choice text, the same one that 0 and 167 name.
JsText MoreInfoChoiceText(std::int32_t value) {
    for (const ChoiceTextRow& row : kChoiceTextRows)
        if (row.value == value) return PageText(row.tag);
    return PageText("PX_TAG_UNKNOWN_CHOICE");
}

std::size_t MoreInfoChoiceRowCount() { return std::size(kChoiceTextRows); }

// The separator also follows the last element: two elements a and b joined with a newline give a,
// newline, b, newline. Callers that need a text for an empty list test the result themselves.
JsText JoinTextList(const std::vector<JsText>& list, const JsText& separator) {
    JsText result;
    for (const JsText& element : list) {
        // The first element is taken as it is, so the expression does not start by concatenating
        // onto an empty text.
        result = result.IsEmpty() ? element : JsConcat(result, element);
        result = JsConcat(result, separator);
    }
    return result;
}

// Stores the handles and nothing more. out_ stays null until WriteTagId sets it, so no row or
// title can be written before that call.
PxMoreInfo::PxMoreInfo(const ServiceHandle& common, const ServiceHandle& controllerSave,
                       const ServiceHandle& focussedItem, const ServiceHandle& focussedSsp)
    : common_(common), controllerSave_(controllerSave), focussedItem_(focussedItem), focussedSsp_(focussedSsp) {}

// The members release the handles last to first.
PxMoreInfo::~PxMoreInfo() = default;

bool PxMoreInfo::IsValid() const {
    return IsValidService(common_) && IsValidService(focussedItem_) && IsValidService(focussedSsp_);
}

// Keeps the address of the caller's output for the title and row methods, which write through out_
// and do not take it as a parameter. It is not cleared on return, so those methods may run only
// while that output still exists. A tag id without a case writes nothing.
void PxMoreInfo::WriteTagId(int pageTagId, OutputCallback& out) {
    out_ = &out;
    switch (pageTagId) {
        case ValueId::kFocus: WriteFocusTag(controllerSave_, out); break;
        case ValueId::kTag: WriteUserTag(common_, out); break;
        // The focus calls back into this object as a PathReceiver, and the Set method for its
        // deepest level writes the page. Without a focus side on the item the tag stays empty.
        case ValueId::kMoreInfo: {
            std::string key;
            if (ReadRequestFocus(key)) Glue::Focus(key).SendDeepestLevel(*this);
            break;
        }
        case ValueId::kExpansionInfo: WriteExpansionInfo(); break;
        default: break;
    }
}

// Leaves the key untouched when it returns false, so callers test the result before using it.
bool PxMoreInfo::ReadRequestFocus(std::string& key) {
    Service::Focussable* focus = AsFocussable(focussedItem_);
    if (focus == nullptr) return false;
    key = focus->GetFocusKey();
    return true;
}

// The window title puts the "more info for" text and a blank before the item; the page title is
// the item alone.
void PxMoreInfo::WriteTitles(const JsText& item) {
    out_->Write(JsAssignString("windowTitle", JsConcat(PageText("PX_TAG_MORE_INFO_FOR"), ProgramText(" "), item)));
    out_->Write(JsAssignString("pageTitle", item));
}

void PxMoreInfo::WriteLogicalDriveTitles() {
    WriteTitles(JsConcat(PageText("PX_TAG_LDRIVE"), ProgramText(" "), ValueText(ValueId::kLdriveId)));
}

// The Set methods share one order: titles, row groups, then the row count. The count has to come
// last because rowCount_ is final only after the last row is written.
void PxMoreInfo::SetController(int) {
    WriteTitles(JsConcat(ValueText(ValueId::kControllerName)));
    WriteControllerHeaderRows();
    WriteControllerRows();
    WriteNumChoices();
}

// The header and array groups move the item's focus and put it back, so the drive rows after them
// read the array the request named.
void PxMoreInfo::SetArray(int) {
    WriteTitles(JsConcat(PageText("PX_TAG_ARRAY"), ProgramText(" "), ValueText(ValueId::kArrayId)));
    WriteControllerHeaderRows();
    WriteArrayRows();
    WriteArrayDriveRows();
    WriteNumChoices();
}

// Writes the state variables ahead of the rows. The controller and array groups come first, so the
// window shows where the drive belongs before its own details.
void PxMoreInfo::SetLogicalDrive(int) {
    WriteLogicalDriveTitles();
    Service::GetService& item = *focussedItem_.Get();
    const bool expanding = IsYes(item, ValueId::kIsExpanding);
    const bool rebuilding = IsYes(item, ValueId::kIsRebuilding);
    // JavaScript names are case-sensitive, so this spelling is part of the contract with the
    // script that reads it.
    out_->Write(JsAssignBool("islogicalDrive", true));
    out_->Write(JsAssignBool("isExpanding", expanding));
    out_->Write(JsAssignBool("isRebuilding", rebuilding));
    // The percentage is read only while the drive is expanding, and is 0 otherwise. The mask keeps
    // the low byte: 0x0132 gives 0x32, which is 50.
    out_->Write(
        JsAssignNumber("expansionPercentage", expanding ? item.GetPercent(ValueId::kExpandPercentage) & 0xFFu : 0u));
    out_->Write(
        JsAssignNumber("rebuildPercentage", rebuilding ? item.GetPercent(ValueId::kRebuildPercentage) & 0xFFu : 0u));
    WriteControllerHeaderRows();
    WriteArrayRows();
    WriteLogicalDriveRows();
    WriteNumChoices();
}

// The title joins the formatted drive location and the location value with a comma, the same two
// parts WritePhysicalDriveRows uses for its location row.
void PxMoreInfo::SetPhysicalDrive(int) {
    WriteTitles(JsConcat(PageText("PX_TAG_PDRIVE_AT"), ProgramText(" "), FormatDriveLocation(focussedItem_),
                         ProgramText(", "), ValueText(ValueId::kLocation)));
    WriteControllerHeaderRows();
    WritePhysicalDriveRows();
    WriteNumChoices();
}

// Builds a title of the form "port: bus value, SCSI id: id value", with the labels taken from the
// page texts.
void PxMoreInfo::SetTapeDevice(int) {
    WriteTitles(JsConcat(PageText("PX_TAG_TAPE_AT"), ProgramText(" "), PageText("PX_TAG_PORT"), ProgramText(": "),
                         ValueText(ValueId::kBus), ProgramText(", "), PageText("PX_TAG_SCSI_ID"), ProgramText(": "),
                         ValueText(ValueId::kScsiId)));
    WriteControllerHeaderRows();
    WriteTapeRows();
    WriteNumChoices();
}

// Writes the variables of the progress page and no rows, so there is no row count either. Unlike
// SetLogicalDrive it writes both percentages whatever the two flags say.
void PxMoreInfo::WriteExpansionInfo() {
    std::string key;
    // The key is filled before the second test uses it; the && keeps that order. A focus on a
    // controller or array without a logical drive counts as not valid.
    const bool valid = ReadRequestFocus(key) && Glue::Focus(key).HasLogicalDrive();
    out_->Write(JsAssignBool("isFocusValid", valid));
    // isFocusValid is already out at this point, so the page gets that one variable and none of
    // the others.
    if (!valid) return;
    Service::GetService& item = *focussedItem_.Get();
    out_->Write(JsAssignBool("isExpanding", IsYes(item, ValueId::kIsExpanding)));
    out_->Write(JsAssignBool("isRebuilding", IsYes(item, ValueId::kIsRebuilding)));
    out_->Write(JsAssignNumber("expansionPercentage", item.GetPercent(ValueId::kExpandPercentage) & 0xFFu));
    out_->Write(JsAssignNumber("rebuildPercentage", item.GetPercent(ValueId::kRebuildPercentage) & 0xFFu));
    WriteLogicalDriveTitles();
}

void PxMoreInfo::WriteOption(const JsText& label, const JsText& valueTemplate, const JsText& p1, const JsText& p2,
                             const JsText& p3, const JsText& p4, const JsText& p5) {
    // Takes the index before counting, so rows start at option[0]. After three rows the indexes
    // are 0 to 2 and rowCount_ is 3. The count is not reset, so one object serves one page of
    // rows.
    const std::uint32_t row = rowCount_++;
    PresentationWriter writer(*out_);
    writer.WritePairObject(JsIndex("option", row), label, valueTemplate, p1, p2, p3, p4, p5);
}

// Ids left at kNoValue still give the none text, so the five parameters are filled in. Use
// WriteRowTexts where a parameter has to stay empty.
void PxMoreInfo::WriteRow(const JsText& label, const JsText& valueTemplate, int id1, int id2, int id3, int id4,
                          int id5) {
    WriteOption(label, valueTemplate, ValueText(id1), ValueText(id2), ValueText(id3), ValueText(id4), ValueText(id5));
}

// Ids that are not given also yield the none text, so the given ones alone decide. A row left out
// takes no index, which keeps the option numbers without gaps.
void PxMoreInfo::WriteRowIfAny(const JsText& label, const JsText& valueTemplate, int id1, int id2, int id3, int id4,
                               int id5) {
    const std::array<JsText, 5> texts{ValueText(id1), ValueText(id2), ValueText(id3), ValueText(id4), ValueText(id5)};
    if (std::all_of(texts.begin(), texts.end(), IsNoneText)) return;
    WriteOption(label, valueTemplate, texts[0], texts[1], texts[2], texts[3], texts[4]);
}

// Called without arguments it writes an empty row, which the groups use as a spacer. Such a row
// has an index and is counted like the others.
void PxMoreInfo::WriteRowTexts(const JsText& label, const JsText& valueTemplate, const JsText& p1, const JsText& p2,
                               const JsText& p3, const JsText& p4, const JsText& p5) {
    WriteOption(label, valueTemplate, p1, p2, p3, p4, p5);
}

void PxMoreInfo::WriteNumChoices() { out_->Write(JsAssignNumber("numChoices", rowCount_)); }

// Picks the formatter by the list that holds the id. An id in none of the lists shows the none
// text, so a new value id must be added to the list of its type before a row can show it. A
// missing service gives the none text as well.
JsText PxMoreInfo::ValueText(int valueId) {
    JsText text;
    if (valueId == kNoValue || focussedItem_.Get() == nullptr) {
    } else if (Lists(kChoiceIds, valueId)) {
        text = ChoiceValueText(valueId);
    } else if (Lists(kStringIds, valueId)) {
        text = StringValueText(valueId);
    } else if (Lists(kSizeIds, valueId)) {
        text = SizeValueText(valueId);
    } else if (Lists(kRatioIds, valueId)) {
        text = RatioValueText(valueId);
    } else if (Lists(kListIds, valueId)) {
        text = ListValueText(valueId);
    }
    // Catches the cases that leave the text empty: no value, no service, an unlisted id, or a list
    // without elements.
    return text.IsEmpty() ? PageText("PX_TAG_NONE") : text;
}

// This and the other formatters use the service without a null test, because ValueText has ruled
// out a missing one before it calls them.
JsText PxMoreInfo::ChoiceValueText(int valueId) { return MoreInfoChoiceText(focussedItem_.Get()->GetInt(valueId)); }

JsText PxMoreInfo::StringValueText(int valueId) { return ServiceText(focussedItem_.Get()->GetString(valueId)); }

JsText PxMoreInfo::SizeValueText(int valueId) {
    // Zero bypasses FormatSizeText and shows as "0", a real value that ValueText does not replace
    // with the none text.
    const std::uint64_t size = focussedItem_.Get()->GetQuad(valueId);
    return ProgramText(size == 0 ? "0" : FormatSizeText(size));
}

// The read percentage, the low byte.
JsText PxMoreInfo::RatioValueText(int valueId) {
    // For 0x4B19 the low byte is 0x19, so the text is "25% "; the high byte is dropped.
    // WriteAcceleratorRows shows both halves itself.
    const unsigned read = focussedItem_.Get()->GetPercent(valueId) & 0xFFu;
    return ProgramText(std::to_string(read) + "% ");
}

// An empty list joins to an empty text, which ValueText then turns into the none text.
JsText PxMoreInfo::ListValueText(int valueId) {
    std::vector<JsText> texts;
    for (std::string& element : focussedItem_.Get()->GetStringList(valueId))
        texts.push_back(ServiceText(std::move(element)));
    return JoinTextList(texts, ProgramText("\n"));
}
