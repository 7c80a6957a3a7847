// The option lists: command variables first, then each option's object and
// members in input order, numbered without gaps, then the count.
#include "dialog/ChoiceDisplay.h"

#include <algorithm>

#include "dialog/PageText.h"
#include "dialog/PresentationWriter.h"
#include "glue/HTTPStringDictionary.h"
#include "glue/SizeTexts.h"

// Turns lists of choices into JavaScript assignments on the output: the command variables, one
// object per option with its members, and the count. Fixed choices take their texts from a table
// by id, while service items, stripe sizes and cache ratios go through a PresentationWriter that
// writes the object before members are added here. Every list numbers its options from 0 and
// writes the count last from the same counter. The variable names are shared state, so a page must
// set them before it starts a list.
ChoiceEntry PageTextEntry(std::string_view nameTag, const char* descriptionTag, const char* link) {
    return {PageTextCall(nameTag), descriptionTag == nullptr ? "" : PageTextCall(descriptionTag), link};
}

ChoiceEntry EntryWithDescription(std::string_view tag, const char* link) {
    // The tag is copied because a string_view cannot be appended to: "PX_TAG_RAID0" becomes
    // "PX_TAG_RAID0_DESC".
    std::string description(tag);
    description += "_DESC";
    return {PageTextCall(tag), PageTextCall(description), link};
}

namespace {

ChoiceEntry RaidEntry(std::string_view tag) { return EntryWithDescription(tag); }

template <class T>
bool Contains(std::span<const T> values, const T& value) {
    // A linear search; an empty list contains nothing, so no option is then marked.
    return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

const ChoiceTable& RaidChoiceTable() {
    // Built once, on the first call, and kept for the life of the program, so callers may hold the
    // reference. Row 167 has empty texts but is still a row, so writing the whole table gives it
    // an option.
    static const ChoiceTable table{
        {122, RaidEntry("PX_TAG_RAID0")},
        {123, RaidEntry("PX_TAG_RAID1")},
        {124, RaidEntry("PX_TAG_RAID1")},
        {125, RaidEntry("PX_TAG_RAID4")},
        {126, RaidEntry("PX_TAG_RAID5")},
        {127, RaidEntry("PX_TAG_RAIDDPS")},
        {167, ChoiceEntry{}},
    };
    return table;
}

ChoiceDisplay::~ChoiceDisplay() = default;

// The name is read on each call, so renaming the variable halfway through a list would split the
// options over two arrays.
std::string ChoiceDisplay::Option(std::uint32_t i) const { return JsIndex(optionName_, i); }

void ChoiceDisplay::WriteCount(std::uint32_t count) { Emit(JsAssignNumber(countName_, count)); }

void ChoiceDisplay::WriteCommand(int commandId) {
    Emit(JsAssignString(commandName_, ProgramText(HTTPStringDictionary().GetCommandText(commandId))));
}

// The prefix is joined to the current command name as it stands: the default "command" gives
// "offcommand", with no capital letter. A rename with SetCommandName therefore changes this
// variable too.
void ChoiceDisplay::WriteOffCommand(int commandId) {
    Emit(JsAssignString("off" + commandName_, ProgramText(HTTPStringDictionary().GetCommandText(commandId))));
}

void ChoiceDisplay::WriteEditCommand(int commandId) {
    Emit(JsAssignString("edit" + commandName_, ProgramText(HTTPStringDictionary().GetCommandText(commandId))));
}

void ChoiceDisplay::WriteDeleteCommand(int commandId) {
    Emit(JsAssignString("delete" + commandName_, ProgramText(HTTPStringDictionary().GetCommandText(commandId))));
}

void ChoiceDisplay::WriteLink(std::uint32_t i, const JsText& text) { Emit(JsAssignString(Option(i) + ".link", text)); }

void ChoiceDisplay::WriteName(std::uint32_t i, const JsText& text) { Emit(JsAssignString(Option(i) + ".name", text)); }

void ChoiceDisplay::WriteDescription(std::uint32_t i, const JsText& text) {
    Emit(JsAssignString(Option(i) + ".description", text));
}

void ChoiceDisplay::WriteId(std::uint32_t i, const JsText& text) { Emit(JsAssignString(Option(i) + ".id", text)); }

void ChoiceDisplay::WriteIdNumber(std::uint32_t i, std::uint32_t number) {
    Emit(JsAssignNumber(Option(i) + ".id", number));
}

void ChoiceDisplay::WriteChecked(std::uint32_t i, bool checked) { Emit(JsAssignBool(Option(i) + ".checked", checked)); }

// Assigns both members so that a template reads an empty string and not undefined. The option
// object must exist by then.
void ChoiceDisplay::WriteEmptyLinkAndDescription(std::uint32_t i) {
    WriteLink(i, {});
    WriteDescription(i, {});
}

void ChoiceDisplay::WriteChoiceOption(std::uint32_t i, const ChoiceTable& table, std::int32_t id,
                                      std::int32_t current) {
    // Stands in for a missing row. It is static because the reference below may be bound to it.
    static const ChoiceEntry kNoRow;
    const auto row = table.find(id);
    const ChoiceEntry& entry = row == table.end() ? kNoRow : row->second;
    // The object has to be declared before its members are assigned, or the script would fail in
    // the browser.
    Emit(JsDeclareObject(Option(i)));
    WriteLink(i, ProgramText(entry.link));
    WriteName(i, ProgramText(entry.name));
    WriteDescription(i, ProgramText(entry.description));
    // The browser posts back the dictionary's text for the id, not the number itself.
    WriteId(i, ProgramText(HTTPStringDictionary().GetChoiceText(id)));
    // Compares ids, not texts: 123 and 124 look alike on the page, but only the current one is
    // checked. If `current` is not listed, nothing is checked.
    WriteChecked(i, id == current);
}

std::uint32_t ChoiceDisplay::WriteChoiceOptions(const ChoiceTable& table, std::span<const std::int32_t> ids,
                                                std::int32_t current) {
    std::uint32_t i = 0;
    // The index advances for ids without a row as well, which keeps the numbering free of gaps:
    // three ids give options 0, 1 and 2 and a result of 3.
    for (std::int32_t id : ids) WriteChoiceOption(i++, table, id, current);
    return i;
}

void ChoiceDisplay::WriteChoiceList(int command, const ChoiceTable& table, std::span<const std::int32_t> ids,
                                    std::int32_t current) {
    WriteCommand(command);
    // The argument is evaluated first, so the options are written before their count.
    WriteCount(WriteChoiceOptions(table, ids, current));
}

void ChoiceDisplay::WriteChoiceTable(int command, const ChoiceTable& table, std::int32_t current) {
    WriteCommand(command);
    std::uint32_t i = 0;
    for (const auto& row : table) WriteChoiceOption(i++, table, row.first, current);
    WriteCount(i);
}

void ChoiceDisplay::WriteRaidChoices(int command, std::span<const std::int32_t> ids, std::int32_t current) {
    WriteChoiceList(command, RaidChoiceTable(), ids, current);
}

void ChoiceDisplay::WriteRaidChoicesWithMaxDrives(int command, std::span<const std::int32_t> ids,
                                                  std::span<const std::int32_t> maxDriveIds, std::int32_t current) {
    WriteRaidChoices(command, ids, current);
    std::uint32_t i = 0;
    // A second pass over the same ids in the same order, so each index meets the object already
    // written for it. With ids 122 and 126 and a maximum list of 126, option 0 gets false and
    // option 1 gets true.
    for (std::int32_t id : ids) Emit(JsAssignBool(Option(i++) + ".isMaxDrives", Contains(maxDriveIds, id)));
    // This name is fixed and does not follow the renaming, so a second such list on one page would
    // overwrite it.
    Emit(JsAssignBool("selectedRaidHasMax", Contains(maxDriveIds, current)));
}

void ChoiceDisplay::WriteItemOptions(ServiceHandle service, std::span<const std::string> keys,
                                     std::span<const std::string> chosen) {
    std::uint32_t i = 0;
    // Without the interface the loop is skipped and `i` stays 0, so the template still finds a
    // count.
    if (AsFocussable(service) != nullptr) {
        PresentationWriter writer(*output_);
        for (const std::string& key : keys) {
            // Comes first in the loop because the lines below add members to the object it writes.
            writer.WriteItem(Option(i), key, service);
            WriteEmptyLinkAndDescription(i);
            WriteId(i, ServiceText(key));
            WriteChecked(i, Contains(chosen, key));
            ++i;
        }
    }
    WriteCount(i);
}

void ChoiceDisplay::WriteFocusChoices(int command, ServiceHandle service, std::span<const std::string> keys,
                                      std::span<const std::string> chosen) {
    WriteCommand(command);
    WriteItemOptions(service, keys, chosen);
}

void ChoiceDisplay::WriteFocusChoices(int command, ServiceHandle service, std::span<const std::string> keys,
                                      const std::string& chosen) {
    // Views the caller's string as a list of one without copying it; the view is used only during
    // this call.
    WriteFocusChoices(command, service, keys, std::span<const std::string>(&chosen, 1));
}

void ChoiceDisplay::WriteAddDropChoices(int command, int offCommand, ServiceHandle service,
                                        std::span<const std::string> keys, std::span<const std::string> chosen) {
    // Both commands apply to the one list that follows, where the checked options are the chosen
    // keys.
    WriteOffCommand(offCommand);
    WriteCommand(command);
    WriteItemOptions(service, keys, chosen);
}

void ChoiceDisplay::WriteUnusedSpaceChoices(int command, ServiceHandle service, std::span<const std::string> keys,
                                            const std::string& current) {
    WriteCommand(command);
    std::uint32_t i = 0;
    if (AsFocussable(service) != nullptr) {
        PresentationWriter writer(*output_);
        // Set once before the loop, so the same naming applies to all items of the list.
        writer.SetUnusedSpaceNameMode(2);
        for (const std::string& key : keys) {
            writer.WriteUnusedSpaceItem(Option(i), key, service);
            WriteEmptyLinkAndDescription(i);
            WriteId(i, ServiceText(key));
            WriteChecked(i, key == current);
            ++i;
        }
    }
    WriteCount(i);
}

void ChoiceDisplay::WriteHostAdapterChoices(int command, int offCommand, int editCommand, int deleteCommand,
                                            ServiceHandle service, std::span<const std::string> wwns,
                                            std::span<const std::string> chosen) {
    // All four command variables are written before the service is examined, so they are there
    // even when the list is empty.
    WriteCommand(command);
    WriteOffCommand(offCommand);
    WriteEditCommand(editCommand);
    WriteDeleteCommand(deleteCommand);
    std::uint32_t i = 0;
    if (AsFocussable(service) != nullptr) {
        PresentationWriter writer(*output_);
        for (const std::string& wwn : wwns) {
            const std::string option = Option(i);
            writer.WriteHostAdapterItem(option, wwn, service);
            // The browser copies the value from a member of the same object, so the adapter item
            // must be written before this. The same holds for ".id" and ".editText" below.
            Emit(JsAssignExpression(option + ".name", option + ".wwn"));
            WriteEmptyLinkAndDescription(i);
            Emit(JsAssignExpression(option + ".id", option + ".wwn"));
            // The comparison uses the key as passed in, not the text the writer put in ".wwn".
            WriteChecked(i, Contains(chosen, wwn));
            Emit(JsAssignExpression(option + ".editText", option + ".connectionName"));
            ++i;
        }
    }
    WriteCount(i);
}

void ChoiceDisplay::WriteStripeSizeChoices(int command, std::span<const std::uint64_t> sizes, std::uint64_t current) {
    WriteCommand(command);
    PresentationWriter writer(*output_);
    std::uint32_t i = 0;
    for (std::uint64_t size : sizes) {
        writer.WriteNamedObject(Option(i), PageText("PX_TAG_STRIPE_SIZE_VALUE"), ProgramText(FormatSizeText(size)));
        WriteEmptyLinkAndDescription(i);
        // The cast keeps the low half, so 4294967424 is written as 128.
        WriteIdNumber(i, static_cast<std::uint32_t>(size));
        WriteChecked(i, size == current);
        ++i;
    }
    WriteCount(i);
}

void ChoiceDisplay::WriteCacheRatioChoices(int command, std::span<const std::uint16_t> ratios, std::uint16_t current) {
    WriteCommand(command);
    PresentationWriter writer(*output_);
    std::uint32_t i = 0;
    for (std::uint16_t ratio : ratios) {
        // For 0x194B the low byte 0x4B gives "75" and the high byte 0x19 gives "25". Both
        // expressions are of type int, so to_string prints digits.
        const std::string first = std::to_string(ratio & 0xFF);
        const std::string second = std::to_string(ratio >> 8);
        writer.WriteNamedObject(Option(i), PageText("PX_TAG_ACC_RATIO_VALUE"), ProgramText(first), ProgramText(second));
        WriteEmptyLinkAndDescription(i);
        // Joins both parts into one value to post back, "75P25" for 0x194B.
        WriteId(i, ProgramText(first + "P" + second));
        // Compares the packed value, so both percentages must match.
        WriteChecked(i, ratio == current);
        ++i;
    }
    WriteCount(i);
}
