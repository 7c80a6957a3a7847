// The keyword dictionary of scripting files: the words of capture and input
// files for command and choice ids, the section each command belongs to, the
// order commands are written and applied in, the scripting names of
// controllers, arrays, logical drives and physical drives, and the messages
// of the scripting error file for error codes. Its tables are constant data.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "base/GetService.h"
#include "glue/StringDictionary.h"
#include "glue/TextUtilities.h"

namespace RVK {

// Command ids of the scripting files.
namespace Command {
inline constexpr int kAction = 0;
inline constexpr int kArray = 1;
inline constexpr int kController = 2;
inline constexpr int kLogicalDrive = 3;
inline constexpr int kMethod = 4;
inline constexpr int kDrive = 5;
inline constexpr int kSspAdaptersWithAccess = 7;
inline constexpr int kRaidArrayId = 15;
inline constexpr int kClearConfigurationWithDataLoss = 18;
inline constexpr int kExpandPriority = 38;
inline constexpr int kArrayAccelerator = 52;
inline constexpr int kSize = 54;
inline constexpr int kSectors = 57;
inline constexpr int kRaid = 60;
inline constexpr int kReadCache = 61;
inline constexpr int kRebuildPriority = 63;
inline constexpr int kResourceVolumeOwner = 69;
inline constexpr int kOnlineSpare = 70;
inline constexpr int kLogicalDriveSspState = 72;
inline constexpr int kSspState = 73;
inline constexpr int kStripeSize = 74;
inline constexpr int kSurfaceScanDelay = 75;
inline constexpr int kWriteCache = 80;
}  // namespace Command

// Choice ids of the scripting files.
namespace Choice {
inline constexpr int kAll = 6;
inline constexpr int kAuto = 9;
inline constexpr int kConfigure = 17;
inline constexpr int kCustom = 23;
inline constexpr int kReconfigure = 129;
inline constexpr int kSerialNumber = 143;
inline constexpr int kSlot = 149;
inline constexpr int kUnknown = 170;
inline constexpr int kWwn = 177;
}  // namespace Choice

// The message of a code the mapping does not know.
inline constexpr int kInternalErrorMessage = 2035;
// A new logical drive could not take its number: the other controllers are
// still applied.
inline constexpr int kLogicalDriveNumberRefused = 2836;

class RVKStringDictionary : public StringDictionary {
public:
    std::string GetPageTagText(int id) const override;
    std::string GetCommandText(int id) const override;
    std::string GetChoiceText(int id) const override;
    int GetPageTagId(std::string text) const override;
    int GetCommandId(std::string text) const override;
    int GetChoiceId(std::string text) const override;
    ~RVKStringDictionary() override = default;
    bool IsValid() const override { return true; }

    bool HasCommand(int id) const;
    bool HasChoice(int id) const;
    bool HasPageTag(int id) const;

    // Whether the keyword's command belongs to that section.
    bool IsHeaderCommand(std::string keyword) const;
    bool IsControllerCommand(std::string keyword) const;
    bool IsArrayCommand(std::string keyword) const;
    bool IsLogicalDriveCommand(std::string keyword) const;
    // The keyword's place in a section, 0 for a word that is no command.
    int OrderOf(std::string keyword) const;

    // Equal once every blank and tab is gone from both; case matters.
    static bool EqualIgnoringBlanks(std::string a, std::string b);
    static bool StartsWithIgnoringCase(std::string text, std::string prefix);

    // The scripting name of the object the key names, read from the service
    // after pointing it at the key.
    std::string ScriptName(std::string focusKey, Service::GetService& service) const;
    std::string JoinScriptNames(std::vector<std::string> focusKeys, Service::GetService& service) const;
    static std::string JoinTexts(std::vector<std::string> texts);
    // The text cut at every ",", each piece without surrounding blanks.
    static std::vector<std::string> SplitList(std::string text);

    // The message id of the scripting error file for an error code.
    static int MessageIdOf(int errorCode);

    // The rows of the tables, ascending by id.
    static std::span<const IdText> CommandRows();
    static std::span<const IdText> ChoiceRows();
};

// The process's one scripting dictionary.
const RVKStringDictionary& ScriptingDictionary();

}  // namespace RVK
