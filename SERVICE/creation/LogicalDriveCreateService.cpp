/*
 * Reads and edits a planned logical drive through a creation aspect, with two tables that tie
 * numbers to its methods. Getters that need the aspect go through WithAspect, which checks
 * validity, activates the controller and lets a lambda read the answer, mostly by way of the
 * shared receivers. Setters go through Edit, which makes one change, applies it and prepares the
 * commit. The path's drive context carries state between calls: once Edit has stored a new drive
 * there, later calls take their aspect from that drive.
 */
#include "creation/LogicalDriveCreateService.h"

#include <algorithm>
#include <optional>

#include "base/JErrorReceiver.h"
#include "base/ServiceErrorReceiver.h"
#include "common/ChoiceIds.h"
#include "common/ChoiceKeyword.h"
#include "common/CreationReceivers.h"
#include "common/ServiceChecks.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "glue/JError.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/planning/CreateLogicalDriveAspect.h"
#include "model/node/planning/FaultReceiver.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/families/RaidLevel.h"
#include "values/QError.h"

namespace Service {
namespace {

using G = GetMembers<LogicalDriveCreateService>;
using S = SetMembers<LogicalDriveCreateService>;
using Svc = LogicalDriveCreateService;

// The choice id of a plain data volume, offered first and answered when the aspect has no source
// volume.
constexpr std::int32_t kDataVolume = 24;
// The one refusal code that counts as the limit being reached; a refusal for another reason
// answers no.
constexpr int kNoLogicalDriveNumber = 283;
// Stands for no source when reading. Writing uses 0 for the same meaning, so the two directions
// differ.
constexpr std::uint64_t kNoSource = 256;

// "RAID_CHOICES", "MAX_BOOT_CHOICES", "LDRIVE_CACHE_CHOICES", "RAID_CHOICES_WITH_MAX_DRIVES",
// "LDRIVE_VOLUME_TYPE_CHOICES".
constexpr ServiceMethodRow<G::IntList> kIntLists[] = {{197, &Svc::GetRaidChoices},
                                                      {174, &Svc::GetMaxBootChoices},
                                                      {148, &Svc::GetCacheChoices},
                                                      {198, &Svc::GetRaidChoicesWithMaxDrives},
                                                      {161, &Svc::GetVolumeTypeChoices}};
// "RAID", "IS_MAX_BOOT", "LDRIVE_CACHE", "IS_LDRIVE_LIMIT_REACHED", "IS_RESOURCE_VOLUME_POSSIBLE",
// "LDRIVE_VOLUME_TYPE".
constexpr ServiceMethodRow<G::Int> kInts[] = {{196, &Svc::GetRaid},
                                              {124, &Svc::IsMaxBoot},
                                              {147, &Svc::GetCache},
                                              {121, &Svc::IsLogicalDriveLimitReached},
                                              {129, &Svc::IsResourceVolumePossible},
                                              {160, &Svc::GetVolumeType}};
// "STRIPE_CHOICES", "LDRIVE_SIZE_CHOICES", "LDRIVE_ADVANCED_ALL_STRIPES".
constexpr ServiceMethodRow<G::QuadList> kQuadLists[] = {
    {226, &Svc::GetStripeChoices}, {157, &Svc::GetSizeChoices}, {140, &Svc::GetAllStripes}};
// "STRIPE", "LDRIVE_SIZE".
constexpr ServiceMethodRow<G::Quad> kQuads[] = {{225, &Svc::GetStripe}, {156, &Svc::GetSize}};
// "LDRIVE_ADVANCED_SIZE_TABLE", "LDRIVE_ADVANCED_DEFAULT_STRIPE_SIZE_TABLE", "SOURCE_VOLUME_CHOICES".
constexpr ServiceMethodRow<G::StringList> kStringLists[] = {
    {144, &Svc::GetSizeTable}, {141, &Svc::GetDefaultStripeSizeTable}, {215, &Svc::GetSourceVolumeChoices}};
// "SOURCE_VOLUME".
constexpr ServiceMethodRow<G::String> kStrings[] = {{214, &Svc::GetSourceVolume}};
// The arguments are matched by position, so the two kinds of value this service lacks still need
// their empty rows.
const GetServiceMethodTables<Svc> kGetTables{kIntLists,     kInts,         kQuadLists,   kQuads,
                                             NoValueRows{}, NoValueRows{}, kStringLists, kStrings};

// "CREATE_LDRIVE"; "RAID", "MAX_BOOT", "LDRIVE_CACHE"; "LDRIVE_SIZE", "STRIPE"; "SOURCE_VOLUME".
constexpr ServiceMethodRow<S::Plain> kPlain[] = {{25, &Svc::CreateLogicalDrive}};
constexpr ServiceMethodRow<S::Choice> kChoices[] = {{60, &Svc::SetRaid}, {57, &Svc::SetMaxBoot}, {52, &Svc::SetCache}};
constexpr ServiceMethodRow<S::Number> kNumbers[] = {{54, &Svc::SetSize}, {74, &Svc::SetStripe}};
constexpr ServiceMethodRow<S::Text> kTexts[] = {{69, &Svc::SetSourceVolume}};
// Choice and number rows come second and third and text rows last; the empty rows between them
// hold the places of command kinds not used here.
const SetServiceMethodTables<Svc> kSetTables{kPlain,          kChoices,        kNumbers,        NoCommandRows{},
                                             NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, kTexts};

// The faults a RAID change does not report: too many drives for a level.
constexpr QFault::EnFaultTypes kLevelFaults[] = {QFault::TooManyDrivesRaid0, QFault::TooManyDrivesRaid1,
                                                 QFault::TooManyDrivesRaid4, QFault::TooManyDrivesRaid5,
                                                 QFault::TooManyDrivesRaidAdg};

using FaultFilter = ServiceErrorReceiver<JErrorReceiver, CreateLogicalDriveAspect, const QFault::EnFaultTypes*>;

// Goes from choice id to RAID code to level object. An id the map does not hold reaches the
// factory as code 0, and the callers test the result for null before using it.
std::unique_ptr<public_RAID::Raid> LevelOfChoice(std::int32_t choice) {
    return CreateRaidLevel(static_cast<unsigned>(ChoiceToRaidCode(choice)));
}

// The cast to signed leaves values up to 9223372036854775807 as they are.
std::string Decimal(std::uint64_t value) { return FormatLongLong(static_cast<long long>(value)); }

// The text with "-" and the field after it.
std::string Dashed(std::string text, const std::string& field) {
    // The text is the function's own copy, so a caller can put several endings on the same head.
    text += '-';
    text += field;
    return text;
}

}  // namespace

// Construction does not fail on an unsuitable path. Each cast that does not fit leaves its pointer
// null, and IsValid reports that later. The casts use path_, because the argument has already been
// moved from.
LogicalDriveCreateService::LogicalDriveCreateService(std::unique_ptr<ContextCapsule> path)
    : path_(std::move(path)),
      capabilities_(std::make_unique<ServiceCapabilityReceiver>()),
      parameters_(std::make_unique<ServiceParameterReceiver>()) {
    if (const auto* context = dynamic_cast<const ScsiControllerContext*>(path_.get()))
        controller_ = context->GetController();
    // HasArray is asked first, since a context of the right type may still name no array.
    if (const auto* context = dynamic_cast<const ArrayContext*>(path_.get()); context && context->HasArray())
        array_ = context->GetArray();
    // This points into path_, so it lives as long as the service. It is not const because Edit
    // stores a newly made drive in it.
    drive_ = dynamic_cast<LogicalDriveContext*>(path_.get());
}

// Defined here because the header only declares the two receiver types, and unique_ptr needs them
// complete to delete them. Members go in reverse order of declaration, so the kept aspect is
// released before the path.
LogicalDriveCreateService::~LogicalDriveCreateService() {
    drive_ = nullptr;
    array_ = nullptr;
    controller_ = nullptr;
}

// Each pointer is tested before it is used. The drive context only has to exist, not to name a
// drive: an array without a chosen drive is the normal start of a creation.
bool LogicalDriveCreateService::IsValid() const {
    return marker_.IsValid() && controller_ != nullptr && controller_->IsValid() && array_ != nullptr &&
           array_->IsValid() && drive_ != nullptr && capabilities_->IsValid() && parameters_->IsValid();
}

// Uses drive_ and array_ without a test, so IsValid must have been checked; WithAspect and Edit
// both do that first.
AspectHandle<CreateLogicalDriveAspect> LogicalDriveCreateService::FreshAspect() {
    if (drive_->HasLogicalDrive()) return drive_->GetLogicalDrive()->GetCreateLogicalDriveAspect();
    return array_->GetCreateLogicalDriveAspect();
}

// Without holding, or while no drive is named yet, each call gets a new aspect. Keeping therefore
// starts only after the first Edit has stored the drive.
AspectHandle<CreateLogicalDriveAspect> LogicalDriveCreateService::GetAspect() {
    if (!holds_ || !drive_->HasLogicalDrive()) return FreshAspect();
    // The kept aspect is replaced when the path has come to name another drive, told by its
    // address; otherwise later calls would edit the former one.
    if (kept_.Get() == nullptr || keptFor_ != drive_->GetLogicalDrive()) {
        kept_ = FreshAspect();
        keptFor_ = drive_->GetLogicalDrive();
    }
    return kept_;
}

template <class Read>
auto LogicalDriveCreateService::WithFreshAspect(Read read) {
    // True asks for a fresh aspect even while one is held, so that values only tried out never
    // reach the kept one.
    return WithAspect(read, true);
}

// The return type is deduced from the body, so this definition has to stand above the getters that
// call it.
template <class Read>
auto LogicalDriveCreateService::WithAspect(Read read, bool changes) {
    // The braces give the empty value of whatever read returns: an empty list, 0 or an empty text.
    // On a service that is not valid GetSourceVolume thus answers an empty text, not "256".
    decltype(read(std::declval<CreateLogicalDriveAspect&>())) answer{};
    if (!IsValid()) return answer;
    // Declared before the activation and the handle, so it is destroyed after the handle, and read
    // runs wholly within its scope.
    ActiveControllerGuard guard;
    ActivateController(*controller_);
    const AspectHandle<CreateLogicalDriveAspect> aspect = changes ? FreshAspect() : GetAspect();
    if (aspect.Get() != nullptr && aspect->IsValid()) answer = read(*aspect.Get());
    return answer;
}

// The receiver is shared by all calls, so a getter runs this before it reads a capability;
// otherwise it would see what an earlier call left there.
void LogicalDriveCreateService::Describe(CreateLogicalDriveAspect& aspect) { aspect.Describe(*capabilities_); }

// Attaching delivers the current values, and the getters read them from the receiver afterwards.
// It is detached at once because the aspect may end with the call while the receiver lives on.
void LogicalDriveCreateService::ReadParameters(CreateLogicalDriveAspect& aspect) {
    parameters_->AttachTo(aspect);
    parameters_->DetachFrom(aspect);
}

std::vector<std::int32_t> LogicalDriveCreateService::GetRaidChoices() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        Describe(aspect);
        return capabilities_->GetRaidChoices();
    });
}

std::vector<std::int32_t> LogicalDriveCreateService::GetMaxBootChoices() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        Describe(aspect);
        return capabilities_->GetMaxBootChoices();
    });
}

std::vector<std::int32_t> LogicalDriveCreateService::GetCacheChoices() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        Describe(aspect);
        return capabilities_->GetAcceleratorChoices();
    });
}

std::vector<std::int32_t> LogicalDriveCreateService::GetRaidChoicesWithMaxDrives() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        Describe(aspect);
        std::vector<std::int32_t> tooMany;
        for (const std::int32_t choice : capabilities_->GetRaidChoices()) {
            const std::unique_ptr<public_RAID::Raid> level = LevelOfChoice(choice);
            // The check wants an error object, but only its yes or no is used here.
            QError ignored;
            if (level && level->ExceedsMaximumDrives(array_->GetDataDriveCount(), ignored)) tooMany.push_back(choice);
        }
        return tooMany;
    });
}

// Has its own validity check, since the data volume is put in without asking an aspect and would
// otherwise be offered by a service that is not valid.
std::vector<std::int32_t> LogicalDriveCreateService::GetVolumeTypeChoices() {
    if (!IsValid()) return {};
    std::vector<std::int32_t> types{kDataVolume};
    if (IsResourceVolumePossible() == Choice::kYes) types.push_back(Service::Choice::kResourceVolume);
    return types;
}

std::int32_t LogicalDriveCreateService::GetRaid() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        ReadParameters(aspect);
        return parameters_->GetRaid();
    });
}

std::int32_t LogicalDriveCreateService::IsMaxBoot() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        ReadParameters(aspect);
        return parameters_->IsMaxBoot();
    });
}

std::int32_t LogicalDriveCreateService::GetCache() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        ReadParameters(aspect);
        return parameters_->GetAccelerator();
    });
}

// CanCreateLogicalDrive is static and is handed no controller, hence the activation before it. The
// answer 0 means the service is not valid and is distinct from no.
std::int32_t LogicalDriveCreateService::IsLogicalDriveLimitReached() {
    if (!IsValid()) return 0;
    ActiveControllerGuard guard;
    ActivateController(*controller_);
    QError error;
    // The code is looked at only after a refusal.
    const bool refused = !QLogicalDrive::CanCreateLogicalDrive(error) && error.GetCode() == kNoLogicalDriveNumber;
    return BoolToYesNo(refused);
}

// Possible means that at least one drive is on offer as a source. The explicit check keeps 0 for a
// service that is not valid, where an empty list alone would answer no.
std::int32_t LogicalDriveCreateService::IsResourceVolumePossible() {
    if (!IsValid()) return 0;
    return BoolToYesNo(!GetSourceVolumeChoices().empty());
}

std::int32_t LogicalDriveCreateService::GetVolumeType() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        ReadParameters(aspect);
        return parameters_->HasSourceVolume() ? Service::Choice::kResourceVolume : kDataVolume;
    });
}

std::vector<std::uint64_t> LogicalDriveCreateService::GetStripeChoices() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        Describe(aspect);
        ReadParameters(aspect);
        // The type is spelled out because both returns of the lambda must have the same one. When
        // stripes cannot be chosen the list is empty, even if the parameters hold sizes.
        if (capabilities_->GetStripeSizeSelectable() != Choice::kYes) return std::vector<std::uint64_t>{};
        return parameters_->GetStripeSizeChoices();
    });
}

std::vector<std::uint64_t> LogicalDriveCreateService::GetSizeChoices() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        ReadParameters(aspect);
        return parameters_->GetSizeChoices();
    });
}

// Reads the controller's own RAID table and no aspect, so the list does not depend on the level or
// drive chosen. That is why it checks and activates for itself.
std::vector<std::uint64_t> LogicalDriveCreateService::GetAllStripes() {
    if (!IsValid()) return {};
    ActiveControllerGuard guard;
    ActivateController(*controller_);
    const std::unique_ptr<ControllerRaidTable> table = controller_->GetRaidTable();
    if (!table) return {};
    const ControllerRaidTable::StripeSizes sizes = table->GetStripeSizes(0);
    return std::vector<std::uint64_t>(sizes.begin(), sizes.end());
}

std::uint64_t LogicalDriveCreateService::GetStripe() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        ReadParameters(aspect);
        return parameters_->GetStripeSize();
    });
}

std::uint64_t LogicalDriveCreateService::GetSize() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        ReadParameters(aspect);
        return parameters_->GetSize();
    });
}

// Makes one row for each level, stripe size and max boot setting, with the sizes possible under
// it. For a level keyword L, stripe 128 and sizes 1000 and 2000 a row reads L-128-K-1000-2000,
// where K is the keyword for enable or disable.
std::vector<std::string> LogicalDriveCreateService::GetSizeTable() {
    return WithFreshAspect([](CreateLogicalDriveAspect& aspect) {
        // Local receivers keep the trial values out of the service's shared ones.
        ServiceCapabilityReceiver capabilities;
        ServiceParameterReceiver parameters;
        aspect.Describe(capabilities);
        // Stays attached through the loops, because the stripe and size lists are read again after
        // each change to the aspect.
        parameters.AttachTo(aspect);
        const bool stripes = capabilities.GetStripeSizeSelectable() == Choice::kYes;
        std::vector<std::int32_t> maxBoot = capabilities.GetMaxBootChoices();
        // Sorting by id gives the rows a fixed order, whatever order the aspect reports.
        std::sort(maxBoot.begin(), maxBoot.end());
        std::vector<std::string> rows;
        const auto addRows = [&](const std::string& head) {
            for (const std::int32_t choice : maxBoot) {
                const bool enable = choice == Choice::kEnable;
                if (enable)
                    aspect.EnableMaxBoot();
                else
                    aspect.DisableMaxBoot();
                std::string row = Dashed(head, ChoiceKeyword(enable ? Choice::kEnable : Choice::kDisable));
                // The sizes are read only after max boot is set, as they belong to that setting.
                // With no sizes the row ends at the keyword.
                for (const std::uint64_t size : parameters.GetSizeChoices()) row = Dashed(row, Decimal(size));
                rows.push_back(row);
            }
        };
        for (const std::int32_t choice : capabilities.GetRaidChoices()) {
            const std::unique_ptr<public_RAID::Raid> level = LevelOfChoice(choice);
            if (!level) continue;
            // The level has to be set before the stripe sizes are read, since the list is the one
            // for the current level.
            aspect.SetRaid(*level);
            const std::string keyword = ChoiceKeyword(choice);
            // When stripes cannot be chosen the row has no stripe field, so the max boot keyword
            // comes second instead of third.
            if (!stripes) {
                addRows(keyword);
                continue;
            }
            for (const std::uint64_t stripe : parameters.GetStripeSizeChoices()) {
                aspect.SetStripeSize(static_cast<std::uint16_t>(stripe));
                addRows(Dashed(keyword, Decimal(stripe)));
            }
        }
        // The receiver is a local and must leave the aspect before it goes out of scope.
        parameters.DetachFrom(aspect);
        return rows;
    });
}

std::vector<std::string> LogicalDriveCreateService::GetDefaultStripeSizeTable() {
    return WithFreshAspect([](CreateLogicalDriveAspect& aspect) {
        ServiceCapabilityReceiver capabilities;
        ServiceParameterReceiver parameters;
        aspect.Describe(capabilities);
        parameters.AttachTo(aspect);
        std::vector<std::string> rows;
        for (const std::int32_t choice : capabilities.GetRaidChoices()) {
            const std::unique_ptr<public_RAID::Raid> level = LevelOfChoice(choice);
            if (!level) continue;
            aspect.SetRaid(*level);
            // No stripe size is set in this loop, so the value read is the one the aspect holds
            // after the change of level. A level keyword L with 128 gives L-128.
            rows.push_back(Dashed(ChoiceKeyword(choice), Decimal(parameters.GetStripeSize())));
        }
        parameters.DetachFrom(aspect);
        return rows;
    });
}

std::vector<std::string> LogicalDriveCreateService::GetSourceVolumeChoices() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        Describe(aspect);
        std::vector<std::string> texts;
        // Drive numbers start at 0 and are shown one higher, so drive 0 reads "1" and 0 stays free
        // to mean no source in SetSourceVolume.
        for (const std::uint64_t drive : capabilities_->GetSourceVolumeChoices()) texts.push_back(Decimal(drive + 1));
        return texts;
    });
}

std::string LogicalDriveCreateService::GetSourceVolume() {
    return WithAspect([this](CreateLogicalDriveAspect& aspect) {
        ReadParameters(aspect);
        return Decimal(parameters_->HasSourceVolume() ? parameters_->GetSourceVolume() + 1 : kNoSource);
    });
}

// Runs every setter in one order: refuse, activate, change, apply, remember a new drive, prepare
// the commit. A service or aspect that is not valid ends it without a report.
template <class Change>
void LogicalDriveCreateService::Edit(JErrorReceiver& receiver, bool filtered, bool excludeLevels, Change change) {
    if (!IsValid()) return;
    // A drive the controller holds is changed by the migration and extension
    // services; a creation aspect would lay it out anew and lose its data.
    if (drive_->HasLogicalDrive() && GetLogicalDriveFlag(*drive_->GetLogicalDrive())) {
        JError refusal(RequestErrorCode::kCommandNotInTable);
        // The focus tells the receiver which drive the refusal is about.
        refusal.SetLogicalDriveFocus(Glue::GetFocusKey(*drive_->GetLogicalDrive()));
        receiver.ReceiveError(refusal);
        return;
    }
    ActiveControllerGuard guard;
    ActivateController(*controller_);
    const AspectHandle<CreateLogicalDriveAspect> handle = GetAspect();
    CreateLogicalDriveAspect* aspect = handle.Get();
    if (aspect == nullptr || !aspect->IsValid()) return;
    {
        // The inner scope ends the filter before the new drive is stored and the commit prepared.
        // It is optional because an unfiltered edit must not set one up at all.
        std::optional<FaultFilter> filter;
        // Without exclusions this is a null pointer with count 0, which makes an empty range.
        const QFault::EnFaultTypes* excluded = excludeLevels ? kLevelFaults : nullptr;
        const std::size_t count = excludeLevels ? std::size(kLevelFaults) : 0;
        // Set up before the change, so that faults from the change and from Apply both pass
        // through it.
        if (filtered) filter.emplace(receiver, *aspect, nullptr, nullptr, excluded, excluded + count);
        // A refused value leaves here, before Apply and PrepareCommit, so the image stays as it
        // was. A reported fault does not stop the edit; only this false does.
        if (!change(*aspect)) return;
        aspect->Apply();
    }
    // A new drive is the one the next commands of this service edit.
    if (!drive_->HasLogicalDrive())
        drive_->SetLogicalDrive(array_->GetLogicalDrives().Get(aspect->GetLogicalDriveNumber()));
    controller_->PrepareCommit();
}

void LogicalDriveCreateService::CreateLogicalDrive(JErrorReceiver& receiver) {
    // Changes nothing and accepts, so Edit applies the aspect just as it stands.
    Edit(receiver, true, false, [](CreateLogicalDriveAspect&) { return true; });
}

void LogicalDriveCreateService::SetRaid(const Option::EnChoice& choice, JErrorReceiver& receiver) {
    // Levels with too many drives are left out of the reports here; GetRaidChoicesWithMaxDrives
    // lists them instead.
    Edit(receiver, true, true, [&](CreateLogicalDriveAspect& aspect) {
        const std::unique_ptr<public_RAID::Raid> level = LevelOfChoice(choice.id);
        if (level) aspect.SetRaid(*level);
        return true;
    });
}

void LogicalDriveCreateService::SetMaxBoot(const Option::EnChoice& choice, JErrorReceiver& receiver) {
    Edit(receiver, true, false, [&](CreateLogicalDriveAspect& aspect) {
        // Only the enable id switches it on; every other id switches it off.
        if (choice.id == Choice::kEnable)
            aspect.EnableMaxBoot();
        else
            aspect.DisableMaxBoot();
        return true;
    });
}

void LogicalDriveCreateService::SetCache(const Option::EnChoice& choice, JErrorReceiver& receiver) {
    Edit(receiver, true, false, [&](CreateLogicalDriveAspect& aspect) {
        aspect.SetArrayAccelerator(choice.id == Choice::kEnable ? 1 : 0);
        return true;
    });
}

void LogicalDriveCreateService::SetSize(const unsigned long long& sectors, JErrorReceiver& receiver) {
    // Unfiltered, so size faults do not reach the receiver. The refusal for a drive the controller
    // already holds still does.
    Edit(receiver, false, false, [&](CreateLogicalDriveAspect& aspect) {
        aspect.SetSize(sectors);
        return true;
    });
}

void LogicalDriveCreateService::SetStripe(const unsigned long long& sectors, JErrorReceiver& receiver) {
    // The aspect takes 16 bits, so without this test 65664 would be cut to 128 and set as a
    // valid-looking size.
    if (sectors > 0xFFFF) return;
    Edit(receiver, true, false, [&](CreateLogicalDriveAspect& aspect) {
        aspect.SetStripeSize(static_cast<std::uint16_t>(sectors));
        return true;
    });
}

void LogicalDriveCreateService::SetSourceVolume(const std::string& text, JErrorReceiver& receiver) {
    // Text without digits parses to 0 and so clears the source just as "0" does.
    const long long number = ParseLongLong(text);
    Edit(receiver, true, false, [&](CreateLogicalDriveAspect& aspect) {
        if (number == 0) {
            aspect.ClearOwner();
            return true;
        }
        // The candidates are read from the very aspect about to be changed, so the check matches
        // what SetOwner will meet.
        Describe(aspect);
        const std::vector<std::uint64_t> candidates = capabilities_->GetSourceVolumeChoices();
        // The sign is tested first: -1 would otherwise become a huge unsigned number in the
        // search. Text "3" looks for drive 2.
        const bool candidate = number > 0 && std::find(candidates.begin(), candidates.end(),
                                                       static_cast<std::uint64_t>(number - 1)) != candidates.end();
        if (!candidate) return false;
        aspect.SetOwner(static_cast<std::uint8_t>(number - 1));
        return true;
    });
}

// The tables are constants of this file, shared by all instances and not tied to the state of one
// service.
const GetServiceMethodTables<LogicalDriveCreateService>& LogicalDriveCreateService::GetMethodTables() const {
    return kGetTables;
}

const SetServiceMethodTables<LogicalDriveCreateService>& LogicalDriveCreateService::SetMethodTables() const {
    return kSetTables;
}

}  // namespace Service
