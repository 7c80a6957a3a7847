// Option lists in the one form every page template reads: the command the
// browser posts back, an array of option objects, and their count.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>

#include "dialog/JsOutput.h"
#include "dialog/Presentation.h"

// One option's texts, program text (page-text calls, page files, "javascript:" links).
struct ChoiceEntry {
    std::string name;
    std::string description;
    std::string link;
};

// The option of page-text tags: the name's text, the description's (none
// when null) and the link.
ChoiceEntry PageTextEntry(std::string_view nameTag, const char* descriptionTag = nullptr, const char* link = "");
// The option named by `tag` and described by `tag` + "_DESC".
ChoiceEntry EntryWithDescription(std::string_view tag, const char* link = "");

// A page's options by choice id, in ascending id.
using ChoiceTable = std::map<std::int32_t, ChoiceEntry>;

// The RAID levels; 123 and 124 show the same texts.
const ChoiceTable& RaidChoiceTable();

class ChoiceDisplay {
public:
    explicit ChoiceDisplay(OutputCallback& output) : output_(&output) {}
    ChoiceDisplay(const ChoiceDisplay&) = delete;
    ChoiceDisplay& operator=(const ChoiceDisplay&) = delete;
    virtual ~ChoiceDisplay();
    virtual bool IsValid() const { return output_->IsValidCallback(); }

    // Pages rename the variables when one template holds several lists.
    void SetOptionName(std::string name) { optionName_ = std::move(name); }
    void SetCountName(std::string name) { countName_ = std::move(name); }
    void SetCommandName(std::string name) { commandName_ = std::move(name); }

    void WriteCommand(int commandId);
    void WriteOffCommand(int commandId);
    void WriteEditCommand(int commandId);
    void WriteDeleteCommand(int commandId);

    // One member of option i.
    void WriteLink(std::uint32_t i, const JsText& text);
    void WriteName(std::uint32_t i, const JsText& text);
    void WriteDescription(std::uint32_t i, const JsText& text);
    void WriteId(std::uint32_t i, const JsText& text);
    void WriteIdNumber(std::uint32_t i, std::uint32_t number);
    void WriteChecked(std::uint32_t i, bool checked);

    // A listed id without a row gets empty texts; no look-up adds a row.
    void WriteChoiceList(int command, const ChoiceTable& table, std::span<const std::int32_t> ids,
                         std::int32_t current);
    void WriteChoiceTable(int command, const ChoiceTable& table, std::int32_t current);
    void WriteRaidChoices(int command, std::span<const std::int32_t> ids, std::int32_t current);
    void WriteRaidChoicesWithMaxDrives(int command, std::span<const std::int32_t> ids,
                                       std::span<const std::int32_t> maxDriveIds, std::int32_t current);

    // Lists of items: the service must be a Service::Focussable; for any
    // other service they write the command variables and a count of 0.
    void WriteFocusChoices(int command, ServiceHandle service, std::span<const std::string> keys,
                           std::span<const std::string> chosen);
    void WriteFocusChoices(int command, ServiceHandle service, std::span<const std::string> keys,
                           const std::string& chosen);
    void WriteAddDropChoices(int command, int offCommand, ServiceHandle service, std::span<const std::string> keys,
                             std::span<const std::string> chosen);
    void WriteUnusedSpaceChoices(int command, ServiceHandle service, std::span<const std::string> keys,
                                 const std::string& current);
    void WriteHostAdapterChoices(int command, int offCommand, int editCommand, int deleteCommand, ServiceHandle service,
                                 std::span<const std::string> wwns, std::span<const std::string> chosen);

    // Sizes in sectors; ".id" carries the low 32 bits, ".checked" compares all 64.
    void WriteStripeSizeChoices(int command, std::span<const std::uint64_t> sizes, std::uint64_t current);
    // Each value holds two one-byte percentages, the first in the low byte.
    void WriteCacheRatioChoices(int command, std::span<const std::uint16_t> ratios, std::uint16_t current);

private:
    std::string Option(std::uint32_t i) const;
    void Emit(const std::string& statement) { output_->Write(statement); }
    void WriteCount(std::uint32_t count);
    // The options of the ids from the table, without the count.
    std::uint32_t WriteChoiceOptions(const ChoiceTable& table, std::span<const std::int32_t> ids, std::int32_t current);
    void WriteChoiceOption(std::uint32_t i, const ChoiceTable& table, std::int32_t id, std::int32_t current);
    void WriteItemOptions(ServiceHandle service, std::span<const std::string> keys,
                          std::span<const std::string> chosen);
    void WriteEmptyLinkAndDescription(std::uint32_t i);

    OutputCallback* output_;
    std::string optionName_ = "option";
    std::string countName_ = "numChoices";
    std::string commandName_ = "command";
};
