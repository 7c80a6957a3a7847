// The item writers: each item is made the service's focus, then its members
// and its named text are written one statement at a time.
#include "dialog/PresentationWriter.h"

#include <array>
#include <string_view>

#include "base/Focussable.h"
#include "common/ChoiceIds.h"
#include "common/ServiceIds.h"
#include "dialog/PageText.h"
#include "glue/Focus.h"
#include "glue/HTTPStringDictionary.h"
#include "glue/SizeTexts.h"

namespace {

struct ChoiceNameRow {
    std::int32_t id;
    std::string_view tag;  // empty: the row holds the empty text
};

// Controller models, RAID levels, settings and volume kinds.
constexpr std::array<ChoiceNameRow, 34> kChoiceNameRows{{
    {24, "PX_TAG_DATA_VOLUME"},
    {28, "PX_TAG_DISABLE"},
    {32, "PX_TAG_EISA_BRINDEL"},
    {35, "PX_TAG_ENABLE"},
    {45, "PX_TAG_FIBRE_STAVRIN"},
    {47, "PX_TAG_FIBRE_KETTEREL_EL"},
    {55, "PX_TAG_HIGH"},
    {73, "PX_TAG_LOW"},
    {77, "PX_TAG_MEDIUM"},
    {97, "PX_TAG_PCI_TAZMEL"},
    {98, "PX_TAG_PCI_TAMSK"},
    {99, "PX_TAG_PCI_BRINDEL"},
    {100, "PX_TAG_PCI_BRINDEL_DH"},
    {101, "PX_TAG_PCI_BRINDEL_3"},
    {102, "PX_TAG_PCI_PRUVE"},
    {105, "PX_TAG_PCI_WELKANT"},
    {106, "PX_TAG_PCI_PELGRAN"},
    {108, "PX_TAG_PCI_DREMONT"},
    {109, "PX_TAG_PCI_OSKRIN"},
    {110, "PX_TAG_PCI_SULVANE"},
    {111, "PX_TAG_PCI_HALVYN"},
    {112, "PX_TAG_PCI_GRISEL"},
    {114, "PX_TAG_PCI_YOTH"},
    {115, "PX_TAG_PCI_KETTEREL_CL"},
    {116, "PX_TAG_PCI_QUILLMERE"},
    {117, "PX_TAG_PCI_VOSTREL"},
    {122, "PX_TAG_RAID0"},
    {123, "PX_TAG_RAID1"},
    {124, "PX_TAG_RAID1"},
    {125, "PX_TAG_RAID4"},
    {126, "PX_TAG_RAID5"},
    {127, "PX_TAG_RAIDDPS"},
    {139, "PX_TAG_SNAPSHOT_RESOURCE_VOLUME"},
    {167, ""},
}};

// Built once before use and only read afterwards; look-ups never add rows.
const std::map<std::int32_t, JsText>& ChoiceNames() {
    // A function-local static: the first call runs the lambda, and a call from another thread
    // meanwhile waits until the table is full.
    static const std::map<std::int32_t, JsText> names = [] {
        std::map<std::int32_t, JsText> table;
        for (const ChoiceNameRow& row : kChoiceNameRows)
            table.emplace(row.id, row.tag.empty() ? JsText() : PageText(row.tag));
        return table;
    }();
    return names;
}

struct ItemTypeRow {
    std::uint32_t number;
    std::string_view constant;
};

// Number 8 has no ItemType constant, and no writer below gives it to an item;
// WriteItemTypeConstants still writes its name for the page scripts.
constexpr std::array<ItemTypeRow, 9> kItemTypeRows{{
    {ItemType::kController, "CONTROLLER"},
    {ItemType::kArray, "ARRAY"},
    {ItemType::kLogicalDrive, "LOGICAL_DRIVE"},
    {ItemType::kPhysicalDrive, "PHYSICAL_DRIVE"},
    {ItemType::kUnusedSpace, "UNUSED_SPACE"},
    {ItemType::kTapeDrive, "TAPE_DRIVE"},
    {ItemType::kUnassignedDrive, "UNASSIGNED_DRIVE"},
    {ItemType::kSwitch, "SWITCH"},
    {8, "UNKNOWN"},
}};

// NORMAL, FAILED, DEGRADED, REBUILDING, WRONG_DRIVE_REPLACED,
// PHY_DRIVE_MISCONNECTED, EXPANDING, LOG_DRIVE_NOT_AVAILABLE,
// QUEUED_FOR_EXPANSION, QUEUED_FOR_REBUILDING, PARITY_INITIALIZING, UNKNOWN, ONLINE.
constexpr std::array<std::int32_t, 13> kStatusChoices{88, 42, 25, 128, 178, 118, 39, 72, 120, 121, 94, 170, 92};

// A physical drive's size: known only for a drive in the normal state.
JsText DriveSizeText(Service::GetService& service) {
    // For any other status the size value is not even read. The fallback is a real text, because
    // an empty size as first parameter would keep the drive's location out of the name.
    if (service.GetInt(ValueId::kStatus) != Service::Choice::kNormal) return PageText("PX_TAG_UNKNOWN_SIZE");
    return ProgramText(FormatPhysicalDriveSizeText(service.GetQuad(ValueId::kDriveSize)));
}

}  // namespace

Service::Focussable* AsFocussable(const ServiceHandle& service) {
    // Gives null for an empty handle as well as for a service without the focus interface, so
    // callers need one test. The pointer is to the handle's own object and must not be used after
    // that object is gone.
    return dynamic_cast<Service::Focussable*>(service.Get());
}

// Reads whatever item is in focus, so the drive has to be the focus before the call. Port 2 with
// SCSI id 5 gives the port label, 2, a colon, the SCSI label and 5; with an empty port only the
// port label is left.
JsText FormatDriveLocation(ServiceHandle handle) {
    Service::GetService* service = handle.Get();
    if (service == nullptr) return {};
    if (IsYes(*service, ValueId::kLocatedByBox)) return FormatBoxAndBay(*service);
    return JsConcat(PageText("PX_TAG_PORT"), ServiceValueText(*service, ValueId::kBus), PageText("PX_TAG_COLON"),
                    PageText("PX_TAG_SCSI_ID"), ServiceValueText(*service, ValueId::kScsiId));
}

// Does not ask whether the drive is located by box; that choice is the caller's. With an empty box
// value the bay is left out even if it is set.
JsText FormatBoxAndBay(Service::GetService& service) {
    return JsConcat(PageText("PX_TAG_BOX"), ServiceValueText(service, ValueId::kBox), PageText("PX_TAG_COLON"),
                    PageText("PX_TAG_BAY"), ServiceValueText(service, ValueId::kBay));
}

// An unknown id and id 167 both give the empty text, and callers cannot tell them apart. Passed on
// as a parameter, it ends the parameter list in WriteTextMember.
JsText ChoiceNameText(std::int32_t id) {
    const auto& names = ChoiceNames();
    const auto row = names.find(id);
    return row == names.end() ? JsText() : row->second;
}

std::size_t ChoiceNameRowCount() { return ChoiceNames().size(); }

PresentationWriter::~PresentationWriter() = default;

void PresentationWriter::WriteBool(const std::string& name, bool value) { Emit(JsAssignBool(name, value)); }

void PresentationWriter::WriteNumber(const std::string& name, std::uint32_t value) {
    Emit(JsAssignNumber(name, value));
}

void PresentationWriter::WriteNamedObject(const std::string& name, const JsText& text, const JsText& q1,
                                          const JsText& q2, const JsText& q3, const JsText& q4, const JsText& q5) {
    Emit(JsDeclareObject(name));
    WriteItemName(name, text, q1, q2, q3, q4, q5);
}

void PresentationWriter::WritePairObject(const std::string& name, const JsText& first, const JsText& second,
                                         const JsText& q1, const JsText& q2, const JsText& q3, const JsText& q4,
                                         const JsText& q5) {
    Emit(JsDeclareObject(name));
    WriteTextMember(name, ".first", first, q1, q2, q3, q4, q5);
    WriteTextMember(name, ".second", second, q1, q2, q3, q4, q5);
}

void PresentationWriter::WriteStringMap(const std::string& name, const StringMap& map) {
    // Declared even for an empty map, so a script that looks up a key finds an array and not an
    // undefined name.
    Emit(JsDeclareArray(name));
    // A key is always a quoted literal, whatever it holds.
    for (const auto& [key, text] : map) Emit(JsAssignString(JsIndexByKey(name, ServiceText(key)), text));
}

void PresentationWriter::WriteChoiceTextArray(const std::string& name, const std::vector<std::int32_t>& ids) {
    const HTTPStringDictionary dictionary;
    StringMap map;
    // The map sorts by keyword, so the order of the ids does not show in the output. An id without
    // a name still gets its entry, with an empty text.
    for (std::int32_t id : ids) map.emplace(dictionary.GetChoiceText(id), ChoiceNameText(id));
    WriteStringMap(name, map);
}

void PresentationWriter::WriteItem(const std::string& name, const std::string& key, ServiceHandle service) {
    // The levels are tested from the deepest up because one key can carry several: a drive's key
    // may hold its array too, as ReadArrayName relies on, and testing for the array first would
    // write the drive as an array. Unassigned drives, unused space and host adapters are not
    // chosen here; callers use those writers directly.
    const Glue::Focus focus(key);
    if (focus.HasSwitch()) {
        WriteSwitchItem(name, key, service);
    } else if (focus.HasTapeDevice()) {
        WriteTapeItem(name, key, service);
    } else if (focus.HasPhysicalDrive()) {
        WritePhysicalDriveItem(name, key, service);
    } else if (focus.HasLogicalDrive()) {
        WriteLogicalDriveItem(name, key, service);
    } else if (focus.HasArray()) {
        WriteArrayItem(name, key, service);
    } else if (focus.HasController()) {
        WriteControllerItem(name, key, service);
    }
}

void PresentationWriter::WriteControllerItem(const std::string& name, const std::string& key, ServiceHandle handle) {
    // Has to come before the first read: BeginItem moves the service's focus to the key, and the
    // values below are read from the item in focus. A true result also means that the handle holds
    // a service, so the next line can dereference it.
    if (!BeginItem(name, key, handle)) return;
    Service::GetService& service = *handle.Get();
    WriteNumber(name + ".itemType", ItemType::kController);
    const bool fibre = IsYes(service, ValueId::kIsFcal);
    WriteBool(name + ".isFibre", fibre);
    const bool redundant = IsYes(service, ValueId::kIsRedundant);
    WriteBool(name + ".isRedundant", redundant);
    // Which of the pair it is: the two share the box's name.
    if (redundant) WriteBool(name + ".isPrimary", service.GetInt(ValueId::kRedundantType) == Service::Choice::kPrimary);
    WriteBool(name + ".isEmbedded", IsYes(service, ValueId::kIsSlotEmbedded));
    // A model without a row gives the empty text. As it is the first parameter, the name then has
    // parmLength 0, and the box name, slot or world-wide id is not written as a parameter either.
    const JsText model = ChoiceNameText(service.GetInt(ValueId::kControllerName));

    std::array<JsText, 3> parts;
    const bool boxName = IsYes(service, ValueId::kHasBoxName);
    if (boxName)
        parts = {PageText("PX_TAG_CONTROLLER_NAME_BOX"), model,
                 JsSpacesToNbsp(ServiceValueText(service, ValueId::kBoxName))};
    // Fibre controllers get .wwn whatever names them, and neither .slot nor .serialnumber.
    if (fibre) {
        const JsText wwn = ServiceValueText(service, ValueId::kWorldWideId);
        if (!boxName) parts = {PageText("PX_TAG_CONTROLLER_NAME_WWID"), model, wwn};
        Emit(JsAssignString(name + ".wwn", wwn));
    } else {
        // The name is settled in this order: box name, slot, embedded slot, unknown slot. With a
        // box name .slot is not written, even if the service has a slot.
        if (boxName) {
            // the box name names it
        } else if (IsYes(service, ValueId::kHasSlot)) {
            const JsText slot = ServiceValueText(service, ValueId::kSlot);
            parts = {PageText("PX_TAG_CONTROLLER_NAME_SLOT"), model, slot};
            Emit(JsAssignString(name + ".slot", slot));
        } else if (IsYes(service, ValueId::kIsSlotEmbedded)) {
            // The slot is written as 0 for the scripts, but the name has no slot parameter: with a
            // known model its parmLength is 1.
            parts = {PageText("PX_TAG_CONTROLLER_NAME_EMBEDDED_SLOT"), model, {}};
            Emit(JsAssignString(name + ".slot", ProgramText("0")));
        } else {
            parts = {PageText("PX_TAG_CONTROLLER_NAME_UNKNOWN_SLOT"), model, {}};
        }
        // Asked apart from the chain above, so the serial number is written whichever way the
        // controller was named.
        if (IsYes(service, ValueId::kHasSerialNumber))
            Emit(JsAssignString(name + ".serialnumber", ServiceValueText(service, ValueId::kSerialNumber)));
    }
    // For a known model in slot 3 this writes the slot template with parm[0] the model, parm[1] 3
    // and parmLength 2.
    WriteItemName(name, parts[0], parts[1], parts[2]);
    EndItem(name, key, handle);
}

void PresentationWriter::WriteArrayItem(const std::string& name, const std::string& key, ServiceHandle handle) {
    if (!BeginItem(name, key, handle)) return;
    Service::GetService& service = *handle.Get();
    WriteNumber(name + ".itemType", ItemType::kArray);
    const bool spare = IsYes(service, ValueId::kHasSpare);
    WriteBool(name + ".hasSpare", spare);
    WriteNumber(name + ".status", service.GetInt(ValueId::kStatus));
    WriteItemName(name, PageText(spare ? "PX_TAG_ARRAY_NAME_WITH_SPARE" : "PX_TAG_ARRAY_NAME"),
                  ServiceValueText(service, ValueId::kArrayId));
    EndItem(name, key, handle);
}

void PresentationWriter::WriteLogicalDriveItem(const std::string& name, const std::string& key, ServiceHandle handle) {
    if (!BeginItem(name, key, handle)) return;
    Service::GetService& service = *handle.Get();
    WriteNumber(name + ".itemType", ItemType::kLogicalDrive);
    WriteNumber(name + ".status", service.GetInt(ValueId::kStatus));
    WriteNumber(name + ".osStatus", service.GetInt(ValueId::kOsStatus));
    const bool resource = IsYes(service, ValueId::kIsResourceVolume);
    WriteBool(name + ".isResourceVolume", resource);
    // Left undefined for other volumes, so a script has to look at .isResourceVolume first.
    if (resource) Emit(JsAssignString(name + ".sourceVolume", ServiceValueText(service, ValueId::kSourceVolume)));
    const JsText number = ServiceValueText(service, ValueId::kLdriveId);
    // Unlike DriveSizeText, this reads the size whatever the status, and it formats with
    // FormatSizeText, not with the formatter for physical drives.
    const JsText size = ProgramText(FormatSizeText(service.GetQuad(ValueId::kDriveSize)));
    // The RAID level stands last: if its id has no name, number and size are still written, with
    // parmLength 2.
    WriteItemName(name, PageText("PX_TAG_LDRIVE_NAME"), number, size, ChoiceNameText(service.GetInt(ValueId::kRaid)));
    EndItem(name, key, handle);
}

void PresentationWriter::WritePhysicalDriveItem(const std::string& name, const std::string& key, ServiceHandle handle) {
    if (!BeginItem(name, key, handle)) return;
    Service::GetService& service = *handle.Get();
    WriteNumber(name + ".itemType", ItemType::kPhysicalDrive);
    WriteNumber(name + ".status", service.GetInt(ValueId::kStatus));
    const bool spare = IsYes(service, ValueId::kIsSpare);
    WriteBool(name + ".isSpare", spare);
    const JsText size = DriveSizeText(service);
    WriteItemName(name, PageText(spare ? "PX_TAG_PDRIVE_NAME_SPARE" : "PX_TAG_PDRIVE_NAME"), size,
                  FormatDriveLocation(handle));
    EndItem(name, key, handle);
}

void PresentationWriter::WriteUnassignedDriveItem(const std::string& name, const std::string& key,
                                                  ServiceHandle handle) {
    if (!BeginItem(name, key, handle)) return;
    Service::GetService& service = *handle.Get();
    // WriteItem does not lead here: the caller has to know that the drive is unassigned. No
    // .isSpare is written for it.
    WriteNumber(name + ".itemType", ItemType::kUnassignedDrive);
    WriteNumber(name + ".status", service.GetInt(ValueId::kStatus));
    const JsText size = DriveSizeText(service);
    WriteItemName(name, PageText("PX_TAG_PDRIVE_NAME_UNASSIGNED"), size, FormatDriveLocation(handle));
    EndItem(name, key, handle);
}

void PresentationWriter::WriteTapeItem(const std::string& name, const std::string& key, ServiceHandle handle) {
    if (!BeginItem(name, key, handle)) return;
    Service::GetService& service = *handle.Get();
    WriteNumber(name + ".itemType", ItemType::kTapeDrive);
    const JsText port = ServiceValueText(service, ValueId::kBus);
    // Port and SCSI id are two parameters here, not the joined location text of a physical drive;
    // an empty port drops the id as well.
    WriteItemName(name, PageText("PX_TAG_TAPE_DRIVE_NAME"), port, ServiceValueText(service, ValueId::kScsiId));
    EndItem(name, key, handle);
}

void PresentationWriter::WriteSwitchItem(const std::string& name, const std::string& key, ServiceHandle handle) {
    if (!BeginItem(name, key, handle)) return;
    Service::GetService& service = *handle.Get();
    WriteNumber(name + ".itemType", ItemType::kSwitch);
    WriteItemName(name, PageText("PX_TAG_SWITCH_NAME"), ServiceValueText(service, ValueId::kSwitchName));
    EndItem(name, key, handle);
}

void PresentationWriter::WriteUnusedSpaceItem(const std::string& name, const std::string& key, ServiceHandle handle) {
    if (!BeginItem(name, key, handle)) return;
    Service::GetService& service = *handle.Get();
    WriteNumber(name + ".itemType", ItemType::kUnusedSpace);
    JsText size = PageText("PX_TAG_UNKNOWN_SIZE");
    // The size stays unknown unless the service agrees to show it, and is not read otherwise.
    if (IsYes(service, ValueId::kShowUnusedSpace))
        size = ProgramText(FormatSizeText(service.GetQuad(ValueId::kUnusedSpaceSize)));
    // Any mode but 2 gives the plain name, with the size as first parameter. In mode 2 the size
    // comes second, so it is written only if the array's text is not empty.
    if (unusedSpaceNameMode_ == 2)
        WriteItemName(name, PageText("PX_TAG_UNUSED_SPACE_NAME_DETAILED"), ServiceValueText(service, ValueId::kArrayId),
                      size);
    else
        WriteItemName(name, PageText("PX_TAG_UNUSED_SPACE_NAME"), size);
    EndItem(name, key, handle);
}

void PresentationWriter::WriteHostAdapterItem(const std::string& name, const std::string& wwn, ServiceHandle handle) {
    if (!BeginItem(name, wwn, handle)) return;
    Service::GetService& service = *handle.Get();
    Emit(JsAssignString(name + ".wwn", ServiceText(wwn)));
    // Without host modes, .currentHostMode, .hostModes and .numHostModeChoices are all left
    // undefined.
    if (IsYes(service, ValueId::kHasHostModes)) {
        Emit(JsAssignString(name + ".currentHostMode", ServiceValueText(service, ValueId::kCurrentHostMode)));
        const std::string modes = name + ".hostModes";
        Emit(JsDeclareArray(modes));
        // Read once into a local list, so the indexes and the count written after the loop agree.
        // An empty list gives an empty array and 0.
        const std::vector<std::string> texts = service.GetStringList(ValueId::kHostModes);
        for (std::size_t i = 0; i < texts.size(); ++i)
            Emit(JsAssignString(JsIndex(modes, static_cast<std::uint32_t>(i)), ServiceText(texts[i])));
        WriteNumber(name + ".numHostModeChoices", static_cast<std::uint32_t>(texts.size()));
    }
    WriteBool(name + ".hasAccess", IsYes(service, ValueId::kHasAccess));
    const std::int32_t location = service.GetInt(ValueId::kLocation);
    Emit(
        JsAssignString(name + ".location", PageText(location == Service::Choice::kLocal    ? "PX_TAG_LOCAL"
                                                    : location == Service::Choice::kRemote ? "PX_TAG_REMOTE"
                                                                                           : "PX_TAG_UNKNOWN_CHOICE")));
    Emit(JsAssignString(
        name + ".status",
        PageText(service.GetInt(ValueId::kStatus) == Service::Choice::kOnline ? "PX_TAG_ONLINE" : "PX_TAG_OFFLINE")));
    Emit(JsAssignString(name + ".connectionName", ServiceValueText(service, ValueId::kConnectionName)));
    Emit(JsAssignString(name + ".maxConnectionNameLength", ServiceValueText(service, ValueId::kMaxConnectionName)));
    EndItem(name, wwn, handle);
}

void PresentationWriter::WriteNamedItem(const JsText& caption, const std::string& name, const std::string& key,
                                        ServiceHandle service) {
    // Switch and tape levels are not tested here. The order again runs from the deepest level up,
    // so that a drive is not named as its array.
    const Glue::Focus focus(key);
    if (focus.HasPhysicalDrive()) {
        WriteNamedPhysicalDriveItem(caption, name, key, service);
    } else if (focus.HasLogicalDrive()) {
        WriteNamedLogicalDriveItem(caption, name, key, service);
    } else if (focus.HasArray()) {
        WriteNamedArrayItem(caption, name, key, service);
    } else if (focus.HasController()) {
        WriteNamedControllerItem(caption, name, key, service);
    }
}

void PresentationWriter::WriteNamedControllerItem(const JsText& caption, const std::string& name,
                                                  const std::string& key, ServiceHandle handle) {
    if (!BeginItem(name, key, handle)) return;
    WriteItemName(name, caption);
    EndItem(name, key, handle);
}

void PresentationWriter::WriteNamedArrayItem(const JsText& caption, const std::string& name, const std::string& key,
                                             ServiceHandle handle) {
    if (!BeginItem(name, key, handle)) return;
    WriteItemName(name, caption, ServiceValueText(*handle.Get(), ValueId::kArrayId));
    EndItem(name, key, handle);
}

// Both callers pass one object seen through two interfaces: moving the focus changes what the
// service reads. The array's text is read while the array is in focus, so the focus goes to the
// array and then back to the drive.
JsText PresentationWriter::ReadArrayName(Service::Focussable& focus, const std::string& key,
                                         Service::GetService& service) {
    const Glue::Focus drive(key);
    JsText arrayName;
    if (drive.HasArray()) {
        focus.SetFocus(drive.GetArrayFocus().GetKey());
        arrayName = ServiceValueText(service, ValueId::kArrayId);
    }
    // Runs without an array level too, where it repeats the focus BeginItem has set. Left out, the
    // caller's next reads of number, size or location would be made on the array instead of the
    // drive.
    focus.SetFocus(key);
    return arrayName;
}

void PresentationWriter::WriteNamedLogicalDriveItem(const JsText& caption, const std::string& name,
                                                    const std::string& key, ServiceHandle handle) {
    if (!BeginItem(name, key, handle)) return;
    Service::GetService& service = *handle.Get();
    const JsText arrayName = ReadArrayName(*AsFocussable(handle), key, service);
    const JsText number = ServiceValueText(service, ValueId::kLdriveId);
    const JsText raid = ChoiceNameText(service.GetInt(ValueId::kRaid));
    // The array name stands before the size, so for a drive without an array level the list ends
    // after number and RAID level, with parmLength 2. With all four texts present it is 4.
    WriteItemName(name, caption, number, raid, arrayName,
                  ProgramText(FormatSizeText(service.GetQuad(ValueId::kDriveSize))));
    EndItem(name, key, handle);
}

void PresentationWriter::WriteNamedPhysicalDriveItem(const JsText& caption, const std::string& name,
                                                     const std::string& key, ServiceHandle handle) {
    if (!BeginItem(name, key, handle)) return;
    Service::GetService& service = *handle.Get();
    const JsText arrayName = ReadArrayName(*AsFocussable(handle), key, service);
    // Read whatever the status, unlike in DriveSizeText, so a failed drive shows the size the
    // service gives.
    const JsText size = ProgramText(FormatPhysicalDriveSizeText(service.GetQuad(ValueId::kDriveSize)));
    // Here the array name is last: a drive without an array keeps size and location, with
    // parmLength 2, and one with an array has 3.
    WriteItemName(name, caption, size, FormatDriveLocation(handle), arrayName);
    EndItem(name, key, handle);
}

std::string PresentationWriter::WriteChoiceConstant(std::int32_t id) {
    std::string text = HTTPStringDictionary().GetChoiceText(id);
    WriteNumber(text, static_cast<std::uint32_t>(id));
    return text;
}

void PresentationWriter::WriteStatusConstants() {
    for (std::int32_t id : kStatusChoices) WriteChoiceConstant(id);
}

void PresentationWriter::WriteItemTypeConstants() {
    for (const ItemTypeRow& row : kItemTypeRows) WriteNumber(std::string(row.constant), row.number);
}

bool PresentationWriter::BeginItem(const std::string& name, const std::string& key, ServiceHandle service) {
    // The test stands before every write, so a refused item leaves no half-declared object. The
    // focus is set before any output as well, so an exception from SetFocus leaves nothing
    // written.
    Service::Focussable* focus = AsFocussable(service);
    if (focus == nullptr) return false;
    focus->SetFocus(key);
    Emit(JsDeclareObject(name));
    Emit(JsAssignString(name + ".focusTag", ServiceText(key)));
    return true;
}

// An empty hook: each item writer calls it last, after a true BeginItem, so a derived writer can
// add statements while the item is still the focus.
void PresentationWriter::EndItem(const std::string&, const std::string&, ServiceHandle) {}

void PresentationWriter::WriteItemName(const std::string& name, const JsText& text, const JsText& q1, const JsText& q2,
                                       const JsText& q3, const JsText& q4, const JsText& q5) {
    WriteTextMember(name, ".name", text, q1, q2, q3, q4, q5);
}

void PresentationWriter::WriteTextMember(const std::string& name, const std::string& member, const JsText& text,
                                         const JsText& q1, const JsText& q2, const JsText& q3, const JsText& q4,
                                         const JsText& q5) {
    const std::string base = name + member;
    Emit(JsDeclareObject(base));
    Emit(JsAssignString(base + ".text", text));
    const std::string parm = base + ".parm";
    Emit(JsDeclareArray(parm));
    const std::array<const JsText*, 5> parameters{&q1, &q2, &q3, &q4, &q5};
    std::uint32_t count = 0;
    for (const JsText* parameter : parameters) {
        // An empty parameter hides those after it: with 2, an empty text and a RAID level, only
        // parm[0] is written and parmLength is 1. A text that may be empty therefore belongs
        // behind those that must show.
        if (parameter->IsEmpty()) break;
        Emit(JsAssignString(JsIndex(parm, count), JsDisplayText(*parameter)));
        ++count;
    }
    // Written last, so the length is the number of entries really written, and 0 if the first
    // parameter is empty.
    WriteNumber(base + ".parmLength", count);
}
