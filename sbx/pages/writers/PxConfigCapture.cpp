/*
 * Writes a configuration as script text for two page tags: one gives fixed opening settings, the
 * other walks the hierarchy through a filter that calls back into this class for controllers,
 * arrays and logical drives. Each of these callbacks focuses a value service on its key, reads the
 * values, writes them as comments and settings, and closes with an empty line. The focus is state
 * kept in the services, so code that moves it must set it back before the next read. The writer
 * exists only while a tag is being written, so the callbacks and the line helpers may run only
 * then.
 */
#include "pages/writers/PxConfigCapture.h"

#include <string_view>
#include <vector>

#include "base/Focussable.h"
#include "dialog/PresentationWriter.h"
#include "common/ChoiceIds.h"
#include "common/ServiceIds.h"
#include "replication/RVKStringDictionary.h"

namespace {

namespace Cmd = RVK::Command;

// Values of the focused value service.
constexpr int kUnassignedDrives = 242;

// Values of the SSP service.
constexpr int kSupportsEither = 96;
constexpr int kSupportsLogicalDrive = 97;
constexpr int kSupportsController = 98;

// Compared as text, because the delay is read as a string.
constexpr std::string_view kZeroDelay = "0";

// This reader and the ones below give zero or an empty result when the handle holds no service, so
// a section is still written, with empty values, instead of dereferencing null.
std::int32_t Int(const ServiceHandle& service, int id) { return service.Get() ? service.Get()->GetInt(id) : 0; }
std::uint64_t Quad(const ServiceHandle& service, int id) { return service.Get() ? service.Get()->GetQuad(id) : 0; }
std::uint16_t Percent(const ServiceHandle& service, int id) {
    return service.Get() ? service.Get()->GetPercent(id) : 0;
}
std::string Text(const ServiceHandle& service, int id) { return service.Get() ? service.Get()->GetString(id) : ""; }
std::vector<std::string> Texts(const ServiceHandle& service, int id) {
    return service.Get() ? service.Get()->GetStringList(id) : std::vector<std::string>{};
}
std::string_view LocationWord(std::int32_t location) {
    if (location == Service::Choice::kRemote) return "Remote";
    if (location == Service::Choice::kLocal) return "Local";
    return "Unknown";
}

// A status that is neither of the two gives "Unknown", so an adapter entry always has a word in
// this place.
std::string_view StateWord(std::int32_t status) {
    if (status == Service::Choice::kOnline) return "Online";
    if (status == Service::Choice::kOffline) return "Offline";
    return "Unknown";
}

}  // namespace

PxConfigCapture::PxConfigCapture(const ServiceHandle& common, const ServiceHandle& save, const ServiceHandle& hierarchy,
                                 const ServiceHandle& values, const ServiceHandle& ssp)
    : common_(common), save_(save), hierarchy_(hierarchy), values_(values), ssp_(ssp), filter_(hierarchy) {
    filter_.SetControllerCallback(&PxConfigCapture::WriteController);
    filter_.SetArrayCallback(&PxConfigCapture::WriteArray);
    filter_.SetLogicalDriveCallback(&PxConfigCapture::WriteLogicalDrive);
    // These items get no section of their own. The drives of an array are named in its Drive line
    // and the unassigned ones in a comment of the controller.
    filter_.SetArrayDriveCallback(&PxConfigCapture::Skip);
    filter_.SetUnassignedDriveCallback(&PxConfigCapture::Skip);
    filter_.SetTapeDriveCallback(&PxConfigCapture::Skip);
    filter_.SetUnusedSpaceCallback(&PxConfigCapture::Skip);
}

PxConfigCapture::~PxConfigCapture() = default;

bool PxConfigCapture::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(save_) && IsValidService(hierarchy_) &&
           IsValidService(values_) && IsValidService(ssp_) && filter_.IsValid();
}

void PxConfigCapture::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId != kBeginCapture && pageTagId != kCaptureConfig) return;
    writer_ = std::make_unique<PxIniWriter>(out);
    // The writer lives for this tag only, whatever a service throws.
    struct Drop {
        // A reference to the member, so that the destructor empties writer_ itself. The writer
        // points to the caller's output, which need not outlive this call.
        std::unique_ptr<PxIniWriter>& writer;
        ~Drop() { writer.reset(); }
    } drop{writer_};
    if (pageTagId == kBeginCapture)
        WriteHeader();
    else
        WriteSections();
}

void PxConfigCapture::WriteHeader() {
    Key(Cmd::kAction, Word(RVK::Choice::kConfigure));
    Key(Cmd::kMethod, Word(RVK::Choice::kCustom));
    writer_->WriteEmptyLine();
}

void PxConfigCapture::WriteSections() { filter_.Run(*this); }

void PxConfigCapture::WriteController(std::uint16_t, std::string key) {
    FocusValues(key);
    Comment("Controller Specifications");
    Comment("Controller Tarvex " + Word(Int(values_, ValueId::kControllerName)));
    if (values_.Get() != nullptr) Key(Cmd::kController, dictionary_.ScriptName(key, *values_.Get()));
    // One value carries both shares: the low byte is the read cache, the high byte the write
    // cache. For example 0x4B19 gives 0x19 = 25 for read and 0x4B = 75 for write.
    const std::uint16_t ratio = Percent(values_, ValueId::kCacheRatio);
    Key(Cmd::kReadCache, std::uint32_t{ratio & 0xFFu});
    Key(Cmd::kWriteCache, std::uint32_t{static_cast<std::uint32_t>(ratio >> 8)});
    Key(Cmd::kRebuildPriority, Word(Int(values_, ValueId::kRebuildPriority)));
    Key(Cmd::kExpandPriority, Word(Int(values_, ValueId::kExpandPriority)));
    // Only the exact text "0" leaves the line out; an empty text differs from it and is written as
    // an empty value.
    if (const std::string delay = Text(values_, ValueId::kSurfaceScanDelay); delay != kZeroDelay)
        Key(Cmd::kSurfaceScanDelay, delay);
    if (IsYes(values_, ValueId::kHasBoxName)) Key(Cmd::kRaidArrayId, Text(values_, ValueId::kBoxName));
    FocusSsp(key);
    if (IsYes(ssp_, kSupportsController)) Key(Cmd::kSspState, Word(Int(ssp_, ValueId::kSspState)));
    // Kept as the last use of values_ here, since joining drive names moves its focus away from
    // the controller.
    if (const std::vector<std::string> unassigned = Texts(values_, kUnassignedDrives);
        !unassigned.empty() && values_.Get() != nullptr)
        Comment("Unassigned Drives " + dictionary_.JoinScriptNames(unassigned, *values_.Get()));
    writer_->WriteEmptyLine();
}

void PxConfigCapture::WriteArray(std::uint16_t, std::string key) {
    FocusValues(key);
    Comment("Array Specifications");
    Key(Cmd::kArray, Text(values_, ValueId::kArrayId));
    const std::vector<std::string> drives = Texts(values_, ValueId::kPdriveChoices);
    Key(Cmd::kDrive, values_.Get() != nullptr ? dictionary_.JoinScriptNames(drives, *values_.Get()) : "");
    // The drive names moved the focus.
    FocusValues(key);
    if (IsYes(values_, ValueId::kHasSpare) && values_.Get() != nullptr)
        Key(Cmd::kOnlineSpare, dictionary_.JoinScriptNames(Texts(values_, ValueId::kSparePdrives), *values_.Get()));
    else
        Key(Cmd::kOnlineSpare, Word(Service::Choice::kNo));
    writer_->WriteEmptyLine();
}

void PxConfigCapture::WriteLogicalDrive(std::uint16_t, std::string key) {
    FocusValues(key);
    Comment("Logical Drive Specifications");
    Key(Cmd::kLogicalDrive, Text(values_, ValueId::kLogicalDriveNumber));
    Key(Cmd::kRaid, Word(Int(values_, ValueId::kRaid)));
    // Integer division drops the remainder: a drive size of 4194304 is written as 2048, and
    // 4194305 as 2048 too.
    Key(Cmd::kSize, static_cast<std::uint32_t>(Quad(values_, ValueId::kDriveSize) / 2048));
    Key(Cmd::kSectors, Text(values_, ValueId::kSectorPerTrack));
    Key(Cmd::kStripeSize, static_cast<std::uint32_t>(Quad(values_, ValueId::kStripe) / 2));
    Key(Cmd::kArrayAccelerator, Word(Int(values_, ValueId::kCacheStatus)));
    if (Int(values_, ValueId::kLogicalDriveKind) == Service::Choice::kResourceVolume)
        Key(Cmd::kResourceVolumeOwner, Text(values_, ValueId::kSourceVolume));
    // The adapter comment moves the focus.
    FocusSsp(key);
    if (IsYes(ssp_, kSupportsLogicalDrive)) Key(Cmd::kLogicalDriveSspState, Word(Int(ssp_, ValueId::kSspState)));
    if (IsYes(ssp_, kSupportsEither)) {
        WriteAdapterComment();
        // The focus is now on the last adapter listed; the state and the access list read below
        // must be those of the logical drive.
        FocusSsp(key);
    }
    if (IsYes(ssp_, kSupportsEither) && Int(ssp_, ValueId::kSspState) == Service::Choice::kEnable) {
        const std::vector<std::string> withAccess = Texts(ssp_, ValueId::kHbaWwIdsWithAccess);
        // An empty list is written as the word for none, so the setting never has an empty value
        // for that reason.
        Key(Cmd::kSspAdaptersWithAccess,
            withAccess.empty() ? Word(Service::Choice::kNone) : dictionary_.JoinTexts(withAccess));
    }
    writer_->WriteEmptyLine();
}

void PxConfigCapture::WriteAdapterComment() {
    std::string entries;
    // The adapter list is fetched once, before the first change of focus, so the loop is not
    // disturbed by it. Adapters "A" and "B" could give "A (Local,Online), B (Remote,Offline)";
    // with no adapters the comment holds just its leading words.
    for (const std::string& adapter : Texts(ssp_, ValueId::kHbaWwIds)) {
        FocusSsp(adapter);
        if (!entries.empty()) entries += ", ";
        entries += adapter;
        entries += " (";
        entries += LocationWord(Int(ssp_, ValueId::kLocation));
        entries += ",";
        entries += StateWord(Int(ssp_, ValueId::kStatus));
        entries += ")";
    }
    Comment("Available SSP Adapters " + entries);
}

// Has the signature of the other callbacks, so that it can be registered in their place.
void PxConfigCapture::Skip(std::uint16_t, std::string) {}

std::string PxConfigCapture::Keyword(int commandId) const { return dictionary_.GetCommandText(commandId); }

std::string PxConfigCapture::Word(int choiceId) const { return dictionary_.GetChoiceText(choiceId); }

void PxConfigCapture::Key(int commandId, const std::string& value) {
    writer_->WriteKeyValue(Keyword(commandId), value);
}

// Chosen over the text overload by the argument type, which is why callers convert their numbers
// to std::uint32_t first.
void PxConfigCapture::Key(int commandId, std::uint32_t number) { writer_->WriteKeyNumber(Keyword(commandId), number); }

void PxConfigCapture::Comment(const std::string& text) { writer_->WriteComment(text); }

// Does nothing when the service cannot be focused, and the reads that follow then take whatever it
// answers.
void PxConfigCapture::FocusValues(const std::string& key) {
    if (Service::Focussable* focussable = AsFocussable(values_)) focussable->SetFocus(key);
}

// Focusing values_ does not go through here, so a callback that reads ssp_ needs this call as well
// as FocusValues.
void PxConfigCapture::FocusSsp(const std::string& key) {
    if (Service::Focussable* focussable = AsFocussable(ssp_)) focussable->SetFocus(key);
}
