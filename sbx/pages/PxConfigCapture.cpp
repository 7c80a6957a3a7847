/*
 * Writes a controller's configuration as script text made of keys, values and comments. WriteTagId
 * creates the writer for one tag, then either writes the short header or runs filter_, which walks
 * the hierarchy and calls back into this object with the key of each item. The section writers
 * share writer_ and two services whose answers depend on the focused item, so each sets the focus
 * before it reads and sets it again after a step that moved it. Keywords and choice words come
 * from dictionary_, not from literals here.
 */
#include "pages/PxConfigCapture.h"

#include <string_view>
#include <vector>

#include "base/Focussable.h"
#include "dialog/PresentationWriter.h"

namespace {

namespace Cmd = RVK::Command;

// Values of the focused value service.
constexpr int kLogicalDriveNumber = 1;
constexpr int kArrayId = 13;
constexpr int kBoxName = 33;
constexpr int kCacheRatio = 36;
constexpr int kAccelerator = 38;
constexpr int kControllerModel = 49;
constexpr int kDriveSize = 65;
constexpr int kExpandPriority = 72;
constexpr int kHasBoxName = 83;
constexpr int kHasSpare = 95;
constexpr int kLogicalDriveKind = 160;
constexpr int kArrayDrives = 187;
constexpr int kRaid = 196;
constexpr int kRebuildPriority = 202;
constexpr int kSectorsPerTrack = 211;
constexpr int kSourceVolume = 214;
constexpr int kSpares = 219;
constexpr int kStripe = 225;
constexpr int kSurfaceScanDelay = 227;
constexpr int kUnassignedDrives = 242;

// Values of the SSP service.
constexpr int kSupportsEither = 96;
constexpr int kSupportsLogicalDrive = 97;
constexpr int kSupportsController = 98;
constexpr int kAdapters = 107;
constexpr int kAdaptersWithAccess = 108;
constexpr int kLocation = 172;
constexpr int kSspState = 223;
constexpr int kAdapterStatus = 224;

// Choice ids.
constexpr int kConfigure = 17;
constexpr int kCustom = 23;
constexpr int kEnable = 35;
constexpr int kLocal = 71;
constexpr int kNo = 85;
constexpr int kNone = 87;
constexpr int kOnline = 92;
constexpr int kOffline = 93;
constexpr int kRemote = 131;
constexpr int kResourceVolume = 139;

constexpr std::string_view kZeroDelay = "0";

// This reader and those below accept a handle that holds no service: numbers come back as 0, texts
// and lists as empty. Callers need their own test only where they dereference the service to pass
// it on.
std::int32_t Int(const ServiceHandle& service, int id) { return service.Get() ? service.Get()->GetInt(id) : 0; }
std::uint64_t Quad(const ServiceHandle& service, int id) { return service.Get() ? service.Get()->GetQuad(id) : 0; }
std::uint16_t Percent(const ServiceHandle& service, int id) {
    return service.Get() ? service.Get()->GetPercent(id) : 0;
}
std::string Text(const ServiceHandle& service, int id) { return service.Get() ? service.Get()->GetString(id) : ""; }
std::vector<std::string> Texts(const ServiceHandle& service, int id) {
    return service.Get() ? service.Get()->GetStringList(id) : std::vector<std::string>{};
}
bool IsYes(const ServiceHandle& service, int id) { return Int(service, id) == kChoiceYes; }

// Ids other than the two known ones read as Unknown, and so does the 0 that Int returns when there
// is no service.
std::string_view LocationWord(std::int32_t location) {
    if (location == kRemote) return "Remote";
    if (location == kLocal) return "Local";
    return "Unknown";
}

std::string_view StateWord(std::int32_t status) {
    if (status == kOnline) return "Online";
    if (status == kOffline) return "Offline";
    return "Unknown";
}

}  // namespace

PxConfigCapture::PxConfigCapture(const ServiceHandle& common, const ServiceHandle& save,
                                 const ServiceHandle& hierarchy, const ServiceHandle& values,
                                 const ServiceHandle& ssp)
    : common_(common), save_(save), hierarchy_(hierarchy), values_(values), ssp_(ssp), filter_(hierarchy) {
    // The callbacks are member pointers, called on the object that WriteSections hands to Run.
    // Controllers, arrays and logical drives get a section; the other kinds go to Skip, which
    // leaves no trace in the script.
    filter_.SetControllerCallback(&PxConfigCapture::WriteController);
    filter_.SetArrayCallback(&PxConfigCapture::WriteArray);
    filter_.SetLogicalDriveCallback(&PxConfigCapture::WriteLogicalDrive);
    filter_.SetArrayDriveCallback(&PxConfigCapture::Skip);
    filter_.SetUnassignedDriveCallback(&PxConfigCapture::Skip);
    filter_.SetTapeDriveCallback(&PxConfigCapture::Skip);
    filter_.SetUnusedSpaceCallback(&PxConfigCapture::Skip);
}

PxConfigCapture::~PxConfigCapture() = default;

bool PxConfigCapture::IsValid() const {
    return Presentation::IsValid() && IsValidService(common_) && IsValidService(save_) &&
           IsValidService(hierarchy_) && IsValidService(values_) && IsValidService(ssp_) && filter_.IsValid();
}

// Other ids return before a writer exists. Key and Comment use writer_ without a test, so the
// section writers may run only from within this method.
void PxConfigCapture::WriteTagId(int pageTagId, OutputCallback& out) {
    if (pageTagId != kBeginCapture && pageTagId != kCaptureConfig) return;
    writer_ = std::make_unique<PxIniWriter>(out);
    // The writer lives for this tag only, whatever a service throws.
    struct Drop {
        // A reference to the member itself, so the destructor empties writer_ on a normal return
        // and on an exception alike.
        std::unique_ptr<PxIniWriter>& writer;
        ~Drop() { writer.reset(); }
    } drop{writer_};
    if (pageTagId == kBeginCapture)
        WriteHeader();
    else
        WriteSections();
}

void PxConfigCapture::WriteHeader() {
    Key(Cmd::kAction, Word(kConfigure));
    Key(Cmd::kMethod, Word(kCustom));
    writer_->WriteEmptyLine();
}

void PxConfigCapture::WriteSections() { filter_.Run(*this); }

void PxConfigCapture::WriteController(std::uint16_t, std::string key) {
    FocusValues(key);
    Comment("Controller Specifications");
    Comment("Controller Tarvex " + Word(Int(values_, kControllerModel)));
    if (values_.Get() != nullptr) Key(Cmd::kController, dictionary_.ScriptName(key, *values_.Get()));
    // One 16-bit value carries both shares: 0x4B19 gives 0x19 = 25 for the read cache and 0x4B =
    // 75 for the write cache.
    const std::uint16_t ratio = Percent(values_, kCacheRatio);
    Key(Cmd::kReadCache, std::uint32_t{ratio & 0xFFu});
    // The shift promotes to int, which the braces would refuse to narrow without the cast.
    Key(Cmd::kWriteCache, std::uint32_t{static_cast<std::uint32_t>(ratio >> 8)});
    Key(Cmd::kRebuildPriority, Word(Int(values_, kRebuildPriority)));
    Key(Cmd::kExpandPriority, Word(Int(values_, kExpandPriority)));
    // The comparison is on text, so only an exact "0" leaves the line out.
    if (const std::string delay = Text(values_, kSurfaceScanDelay); delay != kZeroDelay)
        Key(Cmd::kSurfaceScanDelay, delay);
    if (IsYes(values_, kHasBoxName)) Key(Cmd::kRaidArrayId, Text(values_, kBoxName));
    FocusSsp(key);
    if (IsYes(ssp_, kSupportsController)) Key(Cmd::kSspState, Word(Int(ssp_, kSspState)));
    // Kept as the last use of values_ because joining the script names moves its focus away from
    // the controller.
    if (const std::vector<std::string> unassigned = Texts(values_, kUnassignedDrives);
        !unassigned.empty() && values_.Get() != nullptr)
        Comment("Unassigned Drives " + dictionary_.JoinScriptNames(unassigned, *values_.Get()));
    writer_->WriteEmptyLine();
}

void PxConfigCapture::WriteArray(std::uint16_t, std::string key) {
    FocusValues(key);
    Comment("Array Specifications");
    Key(Cmd::kArray, Text(values_, kArrayId));
    const std::vector<std::string> drives = Texts(values_, kArrayDrives);
    Key(Cmd::kDrive, values_.Get() != nullptr ? dictionary_.JoinScriptNames(drives, *values_.Get()) : "");
    // The drive names moved the focus.
    FocusValues(key);
    // The spare key is written either way; an array without spares gets the word for No, so the
    // script states it outright.
    if (IsYes(values_, kHasSpare) && values_.Get() != nullptr)
        Key(Cmd::kOnlineSpare, dictionary_.JoinScriptNames(Texts(values_, kSpares), *values_.Get()));
    else
        Key(Cmd::kOnlineSpare, Word(kNo));
    writer_->WriteEmptyLine();
}

void PxConfigCapture::WriteLogicalDrive(std::uint16_t, std::string key) {
    FocusValues(key);
    Comment("Logical Drive Specifications");
    Key(Cmd::kLogicalDrive, Text(values_, kLogicalDriveNumber));
    Key(Cmd::kRaid, Word(Int(values_, kRaid)));
    // Sectors to megabytes. The division is done in 64 bits before the cast, so a count too large
    // for 32 bits still fits afterwards: 8589934592 sectors become 4194304.
    Key(Cmd::kSize, static_cast<std::uint32_t>(Quad(values_, kDriveSize) / 2048));
    Key(Cmd::kSectors, Text(values_, kSectorsPerTrack));
    // Sectors to kilobytes, two sectors to one: a stripe of 256 is written as 128.
    Key(Cmd::kStripeSize, static_cast<std::uint32_t>(Quad(values_, kStripe) / 2));
    Key(Cmd::kArrayAccelerator, Word(Int(values_, kAccelerator)));
    if (Int(values_, kLogicalDriveKind) == kResourceVolume) Key(Cmd::kResourceVolumeOwner, Text(values_, kSourceVolume));
    // The adapter comment moves the focus.
    FocusSsp(key);
    if (IsYes(ssp_, kSupportsLogicalDrive)) Key(Cmd::kLogicalDriveSspState, Word(Int(ssp_, kSspState)));
    if (IsYes(ssp_, kSupportsEither)) {
        WriteAdapterComment();
        // The adapter loop leaves ssp_ on the last adapter, so without this the checks below would
        // be answered for that adapter and not for the logical drive.
        FocusSsp(key);
    }
    if (IsYes(ssp_, kSupportsEither) && Int(ssp_, kSspState) == kEnable) {
        const std::vector<std::string> withAccess = Texts(ssp_, kAdaptersWithAccess);
        // With the state enabled, an empty access list is written as the word for None, which
        // keeps the key in the script.
        Key(Cmd::kSspAdaptersWithAccess, withAccess.empty() ? Word(kNone) : dictionary_.JoinTexts(withAccess));
    }
    writer_->WriteEmptyLine();
}

// Builds one line such as "Available SSP Adapters A (Local,Online), B (Remote,Unknown)". The list
// of adapters is fetched once, before the first change of focus, so moving the focus inside the
// loop does not change what is looped over. The caller has to restore the focus.
void PxConfigCapture::WriteAdapterComment() {
    std::string entries;
    for (const std::string& adapter : Texts(ssp_, kAdapters)) {
        FocusSsp(adapter);
        if (!entries.empty()) entries += ", ";
        entries += adapter;
        entries += " (";
        entries += LocationWord(Int(ssp_, kLocation));
        entries += ",";
        entries += StateWord(Int(ssp_, kAdapterStatus));
        entries += ")";
    }
    Comment("Available SSP Adapters " + entries);
}

void PxConfigCapture::Skip(std::uint16_t, std::string) {}

std::string PxConfigCapture::Keyword(int commandId) const { return dictionary_.GetCommandText(commandId); }

std::string PxConfigCapture::Word(int choiceId) const { return dictionary_.GetChoiceText(choiceId); }

void PxConfigCapture::Key(int commandId, const std::string& value) { writer_->WriteKeyValue(Keyword(commandId), value); }

void PxConfigCapture::Key(int commandId, std::uint32_t number) { writer_->WriteKeyNumber(Keyword(commandId), number); }

void PxConfigCapture::Comment(const std::string& text) { writer_->WriteComment(text); }

// A service that cannot be focused is left as it is, and the reads that follow take whatever it
// answers.
void PxConfigCapture::FocusValues(const std::string& key) {
    if (Service::Focussable* focussable = AsFocussable(values_)) focussable->SetFocus(key);
}

void PxConfigCapture::FocusSsp(const std::string& key) {
    if (Service::Focussable* focussable = AsFocussable(ssp_)) focussable->SetFocus(key);
}
