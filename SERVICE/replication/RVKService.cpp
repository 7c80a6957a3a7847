/*
 * Turns the keyword and value pairs of a configuration script into changes on one controller of an
 * image. The set table finds the setter of a command id. Some setters do their work directly,
 * while the array and logical drive items go through RunEntry to a handler table, which
 * SelectHandlers fills from the method, the selected array and drive, and the state of the
 * controller. Until Method has named a known method, those items do nothing. Items for a new
 * logical drive share one creation service, which RunEntry drops before a handler of another kind.
 * ReportError marks the service as failed, which keeps Method and ClearConfiguration from starting
 * an automatic proposal.
 */
#include "replication/RVKService.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "atoms/ControllerFields.h"
#include "base/ErrorConverter.h"
#include "base/JErrorReceiver.h"
#include "common/ChoiceIds.h"
#include "creation/LogicalDriveCreateService.h"
#include "common/ServiceChecks.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "engine/AutoConfigurator.h"
#include "engine/ControllerImageContext.h"
#include "engine/Images.h"
#include "factory/ServiceFactory.h"
#include "focus/FocussableIDGetService.h"
#include "interfaces/ServiceInterfaceVariants.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "values/QError.h"
#include "replication/RVKStringDictionary.h"
#include "settings/ControllerSettingsService.h"

namespace Service {
namespace {

using G = GetMembers<RVKService>;
using S = SetMembers<RVKService>;

// "ACTION_CHOICES", "METHOD_CHOICES".
constexpr ServiceMethodRow<G::IntList> kIntLists[] = {{0, &RVKService::GetActionChoices},
                                                      {2, &RVKService::GetMethodChoices}};
// "FOCUS".
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &RVKService::GetFocus}};
// The position of a row list decides which value type it answers for: the integer lists come first
// and the strings last. NoValueRows holds the place of the types without a command here, so a new
// list must replace the filler at its own position.
const GetServiceMethodTables<RVKService> kGetTables{kIntLists,     NoValueRows{}, NoValueRows{}, NoValueRows{},
                                                    NoValueRows{}, NoValueRows{}, NoValueRows{}, kStrings};

// The scripting keywords, by command id.
constexpr ServiceMethodRow<S::Text> kTexts[] = {
    {0, &RVKService::Action},
    {4, &RVKService::Method},
    {18, &RVKService::ClearConfiguration},
    {38, &RVKService::ExpandPriority},
    {63, &RVKService::RebuildPriority},
    {61, &RVKService::ReadCache},
    {80, &RVKService::WriteCache},
    {15, &RVKService::RaidArrayId},
    {75, &RVKService::SurfaceScanDelay},
    {73, &RVKService::SspState},
    {1, &RVKService::Array},
    {5, &RVKService::Drive},
    {70, &RVKService::OnlineSpare},
    {3, &RVKService::LogicalDrive},
    {57, &RVKService::Sectors},
    {60, &RVKService::Raid},
    {74, &RVKService::StripeSize},
    {54, &RVKService::Size},
    {52, &RVKService::ArrayAccelerator},
    {72, &RVKService::LogicalDriveSspState},
    {7, &RVKService::SspAdaptersWithAccess},
    {69, &RVKService::ResourceVolumeOwner},
};
// The setters here take their value as text, so only the last position has rows and each setter
// parses its own input.
const SetServiceMethodTables<RVKService> kSetTables{NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, NoCommandRows{},
                                                    NoCommandRows{}, NoCommandRows{}, NoCommandRows{}, kTexts};

// Error codes.
constexpr int kInvalidAction = 2817;
constexpr int kInvalidMethod = 2818;
constexpr int kInvalidSurfaceScanDelay = 2857;
constexpr int kNoRaidArrayId = 2850;
constexpr int kInvalidRaidArrayId = 2851;
constexpr int kInvalidClear = 2849;
constexpr int kInvalidExpandPriority = 2824;
constexpr int kInvalidRebuildPriority = 2823;
constexpr int kInvalidCacheRatio = 2822;
constexpr int kArrayNotSpecified = 2826;
constexpr int kLogicalDriveNotSpecified = 2835;

// Raid Array Id characters besides letters, digits and blanks.
constexpr std::string_view kRaidArrayIdMarks = "@!#*(),-_+:./";

bool IsOneOf(int value, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), value) != set.end();
}

}  // namespace

RVKService::RVKService(std::unique_ptr<ContextCapsule> context)
    : context_(std::move(context)),
      action_(RVK::Choice::kUnknown),
      method_(RVK::Choice::kUnknown),
      sspState_(RVK::Choice::kUnknown) {
    // A context of another type, or one without an image, leaves image_ null. The object can still
    // be built and called, but its setters return at their IsValid() test.
    if (const auto* image = dynamic_cast<const ControllerImageContext*>(context_.get()); image && image->HasImage()) {
        image_ = image->GetImage();
        controller_ = image_->GetController();
        configurator_ = image_->GetAutoConfigurator();
    }
    // An image without a controller counts as no image, so that a non-null image_ implies a
    // non-null controller_.
    if (controller_ == nullptr) image_ = nullptr;
    // Runs last because it reads the pointers set above. The method is still unknown here, so the
    // table starts out with DoNothing in each entry.
    SelectHandlers();
}

// The creation service goes first, while the image and controller that its path was made from are
// still set.
RVKService::~RVKService() {
    creation_.reset();
    logicalDrive_ = nullptr;
    array_ = nullptr;
    configurator_ = nullptr;
    controller_ = nullptr;
    image_ = nullptr;
}

// The image test has to come before the controller is used: the constructor clears image_ when
// there is no controller, so passing it makes the dereference valid.
bool RVKService::IsValid() const { return marker_.IsValid() && image_ != nullptr && controller_->IsValid(); }

// Action checks its input against a list of its own with the same two values, so a new choice has
// to be added in both places. GetMethodChoices and Method are paired in the same way.
std::vector<std::int32_t> RVKService::GetActionChoices() {
    return {RVK::Choice::kConfigure, RVK::Choice::kReconfigure};
}

std::vector<std::int32_t> RVKService::GetMethodChoices() { return {RVK::Choice::kAuto, RVK::Choice::kCustom}; }

// FocusKey dereferences the controller when nothing narrower is selected, so an invalid service
// has to answer with the empty string before that call.
std::string RVKService::GetFocus() { return IsValid() ? FocusKey() : ""; }

// The narrowest selection wins: the logical drive, then the array, then the controller. After
// ClearConfiguration has nulled the first two, the key is that of the controller again.
std::string RVKService::FocusKey() const {
    if (logicalDrive_ != nullptr) return Glue::GetFocusKey(*logicalDrive_);
    if (array_ != nullptr) return Glue::GetFocusKey(*array_);
    return Glue::GetFocusKey(*controller_);
}

// The focus key is worked out anew on each call, so a service built from this path addresses what
// is selected at that moment and does not follow a later selection.
std::unique_ptr<ContextCapsule> RVKService::NewPath() const {
    const ControllerImageContext context(image_);
    return MakeFocusPathArgument(context, Glue::Focus(FocusKey()));
}

std::string RVKService::NameOf(const std::string& focusKey) const {
    const ControllerImageContext context(image_);
    GetFocussableServiceInterface<FocussableIDGetService> names(
        std::make_unique<FocussableIDGetService>(MakeFocusPathArgument(context, Glue::Focus(focusKey))));
    return RVK::ScriptingDictionary().ScriptName(focusKey, names);
}

// Keywords of all kinds go through one dictionary, so the result can be compared with RVK::Choice
// values, with the general Choice values and with the plain ids used for RAID levels and sizes.
int RVKService::ChoiceOf(const std::string& value) { return RVK::ScriptingDictionary().GetChoiceId(value); }

// Needs a controller, which the setters ensure by testing IsValid() first. The error carries the
// keys of the controller and of whichever array and logical drive are selected, so the selection
// must still be in place when this is called. One code can convert into several errors, and each
// is passed on. Nothing in the code below sets failed_ back to false.
void RVKService::ReportError(int code, JErrorReceiver& receiver) {
    failed_ = true;
    QError error(code);
    error.AddControllerKey(controller_->GetKeyValue());
    if (array_ != nullptr) error.AddArrayKey(array_->GetNumber());
    if (logicalDrive_ != nullptr) error.AddLogicalDriveKey(logicalDrive_->GetNumber());
    const TypeConversion::ErrorConverter converter(*controller_, error);
    for (auto it = converter.Begin(); it != converter.End(); ++it) receiver.ReceiveError(*it);
}

bool RVKService::RequireArray(JErrorReceiver& receiver) {
    if (array_ != nullptr) return true;
    ReportError(kArrayNotSpecified, receiver);
    return false;
}

// The array is tested first, so when both are absent only the array error is reported, not two
// errors for one item.
bool RVKService::RequireLogicalDrive(JErrorReceiver& receiver) {
    if (!RequireArray(receiver)) return false;
    if (logicalDrive_ != nullptr) return true;
    ReportError(kLogicalDriveNotSpecified, receiver);
    return false;
}

// Rebuilds the whole table from method_, array_, logicalDrive_ and the state of the controller. It
// has to run again after one of these changes, as Method and ClearConfiguration do, or items would
// run handlers chosen for the earlier state. Filling with DoNothing first means an entry that is
// not assigned below ignores its item without an error.
void RVKService::SelectHandlers() {
    handlers_.fill(&RVKService::DoNothing);
    if (!IsValid()) return;
    if (method_ == RVK::Choice::kAuto) {
        ActiveControllerGuard guard;
        ActivateController(*controller_);
        // On a configured controller only the automatic entry gets a handler, so the spare and
        // RAID items are ignored there. On an unconfigured one they adjust the proposal that
        // AutoRaidType starts.
        if (IsConfiguredCheck(*controller_)) {
            handlers_[kAutoConfigurationEntry] = &RVKService::AutoPolicy;
        } else {
            handlers_[kAutoConfigurationEntry] = &RVKService::AutoRaidType;
            handlers_[kOnlineSpareEntry] = &RVKService::AutoSpare;
            handlers_[kRaidEntry] = &RVKService::AutoRaid;
        }
        return;
    }
    if (method_ != RVK::Choice::kCustom) return;
    handlers_[kArrayEntry] = &RVKService::CustomArray;
    handlers_[kDriveEntry] = &RVKService::NewArrayDrives;
    handlers_[kOnlineSpareEntry] = &RVKService::CustomSpares;
    handlers_[kLogicalDriveEntry] = &RVKService::CustomLogicalDrive;
    handlers_[kSectorsEntry] = &RVKService::NewSectors;
    handlers_[kRaidEntry] = &RVKService::NewRaid;
    handlers_[kStripeSizeEntry] = &RVKService::NewStripeSize;
    handlers_[kSizeEntry] = &RVKService::NewSize;
    handlers_[kArrayAcceleratorEntry] = &RVKService::CustomAccelerator;
    handlers_[kLogicalDriveSspStateEntry] = &RVKService::CustomLogicalDriveSsp;
    handlers_[kSspStateEntry] = &RVKService::CustomSsp;
    handlers_[kSspAdaptersEntry] = &RVKService::CustomSspAdapters;
    handlers_[kResourceVolumeOwnerEntry] = &RVKService::NewResourceVolumeOwner;
    ActiveControllerGuard guard;
    ActivateController(*controller_);
    // The assignments above assume a new array and a new logical drive. From here on they are
    // replaced where the selected object already exists, so these tests must stay after them.
    if (array_ != nullptr && CompareControllerDriveSets(*array_)) handlers_[kDriveEntry] = &RVKService::ExpandArray;
    // Only the five items that differ for an existing drive are replaced. The accelerator and SSP
    // items keep the same handler in both cases.
    if (logicalDrive_ != nullptr && GetLogicalDriveFlag(*logicalDrive_)) {
        handlers_[kSectorsEntry] = &RVKService::ExistingSectors;
        handlers_[kRaidEntry] = &RVKService::MigrateRaid;
        handlers_[kStripeSizeEntry] = &RVKService::MigrateStripeSize;
        handlers_[kSizeEntry] = &RVKService::ExtendSize;
        handlers_[kResourceVolumeOwnerEntry] = &RVKService::ExistingResourceVolumeOwner;
    }
}

// Common path of the table's items: check validity, decide whether the creation service survives,
// activate the controller, then call the handler. A handler may therefore rely on controller_
// being set and activated.
void RVKService::RunEntry(Entry entry, const std::string& value, JErrorReceiver& receiver) {
    if (!IsValid()) return;
    // The test is on the handler and not on the entry, because one entry can mean either case. The
    // size item keeps the creation service while its handler is NewSize, but drops it once the
    // handler is ExtendSize. DoNothing is not in the list either, so an ignored item drops the
    // service too.
    static constexpr Handler kCreationItems[] = {&RVKService::NewSectors,        &RVKService::NewRaid,
                                                 &RVKService::NewStripeSize,     &RVKService::NewSize,
                                                 &RVKService::CustomAccelerator, &RVKService::NewResourceVolumeOwner};
    if (std::find(std::begin(kCreationItems), std::end(kCreationItems), handlers_[entry]) == std::end(kCreationItems))
        creation_.reset();
    ActiveControllerGuard guard;
    ActivateController(*controller_);
    (this->*handlers_[entry])(value, receiver);
}

// Made on first use and then kept, so that the sectors, RAID, stripe size and size items of one
// new drive can add to the same service. Its path is taken from the focus at that moment; after a
// reset the next call builds one from the current focus.
LogicalDriveCreateService& RVKService::Creation() {
    if (!creation_) {
        creation_ = std::make_unique<LogicalDriveCreateService>(NewPath());
        creation_->HoldAspect();
    }
    return *creation_;
}

void RVKService::DoNothing(const std::string&, JErrorReceiver&) {}

// Action and method.

void RVKService::Action(const std::string& value, JErrorReceiver& receiver) {
    if (!IsValid()) return;
    ActiveControllerGuard guard;
    ActivateController(*controller_);
    // Stored even when it is refused. AutoPolicy reads action_ as soon as Method selects the
    // automatic method, so the action has to be given before the method to influence that
    // proposal.
    action_ = ChoiceOf(value);
    if (!IsOneOf(action_, {RVK::Choice::kConfigure, RVK::Choice::kReconfigure})) ReportError(kInvalidAction, receiver);
}

// Besides storing the choice, this rebuilds the handler table and, for the automatic method, makes
// the first proposal at once. An unknown method leaves the table full of DoNothing. The inner
// block ends its guard before SelectHandlers and RunEntry take guards of their own.
void RVKService::Method(const std::string& value, JErrorReceiver& receiver) {
    if (!IsValid()) return;
    {
        ActiveControllerGuard guard;
        ActivateController(*controller_);
        method_ = ChoiceOf(value);
        if (!IsOneOf(method_, {RVK::Choice::kAuto, RVK::Choice::kCustom})) ReportError(kInvalidMethod, receiver);
    }
    SelectHandlers();
    if (!failed_ && method_ == RVK::Choice::kAuto) RunEntry(kAutoConfigurationEntry, "", receiver);
}

// Automatic configuration.

void RVKService::AutoPolicy(const std::string&, JErrorReceiver&) {
    // A missing configurator, or a controller that fails the check, ends this without an error and
    // without a new proposal.
    if (failed_ || configurator_ == nullptr || !CanExpressConfigureCheck(*controller_)) return;
    int ignored = 0;
    const std::vector<int> policies = configurator_->GetPolicyChoices(ignored);
    const auto offered = [&](int policy) {
        return std::find(policies.begin(), policies.end(), policy) != policies.end();
    };
    int policy = 0;
    // Policy 1 is taken only for a reconfigure action, and policy 2 is the fallback for either
    // action. With 1 and 2 offered, reconfigure gives 1 and configure gives 2; with only 2 offered
    // both give 2; with only 1 offered, configure leaves 0 and nothing is built.
    if (action_ == RVK::Choice::kReconfigure && offered(1))
        policy = 1;
    else if (offered(2))
        policy = 2;
    if (policy == 0) return;
    configurator_->SetPolicy(policy);
    configurator_->BuildProposal();
}

// Writes the configurator's own current RAID type back to it and builds the proposal from that,
// provided the type is among those offered. AutoSpare and AutoRaid can change the result
// afterwards, each building the proposal again.
void RVKService::AutoRaidType(const std::string&, JErrorReceiver&) {
    if (failed_ || configurator_ == nullptr) return;
    const std::vector<int> types = configurator_->GetRaidTypeChoices();
    const int type = configurator_->GetRaidType();
    if (std::find(types.begin(), types.end(), type) == types.end()) return;
    configurator_->SetRaidType(type);
    configurator_->BuildProposal();
}

void RVKService::AutoSpare(const std::string& value, JErrorReceiver&) {
    if (configurator_ == nullptr) return;
    const int choice = ChoiceOf(value);
    // A value other than yes or no, or a configurator without an available spare, leaves the
    // proposal as it is and reports nothing.
    if (!IsOneOf(choice, {Choice::kYes, Choice::kNo}) || !configurator_->IsSpareAvailable()) return;
    configurator_->SetSpare(choice == Choice::kYes ? 1 : 0);
    configurator_->BuildProposal();
}

void RVKService::AutoRaid(const std::string& value, JErrorReceiver& receiver) {
    if (failed_ || configurator_ == nullptr) return;
    const int choice = ParseRaid(value);
    // Two kinds of mismatch are kept apart: a value outside this list is an error, while a known
    // level that the configurator does not offer leaves the proposal unchanged. For example, 125
    // becomes type 1, which must then be found among the offered types.
    if (!IsOneOf(choice, {122, 124, 123, 125, 126, 127})) {
        ReportError(2842, receiver);
        return;
    }
    const int type = ToRaidType(choice);
    const std::vector<int> types = configurator_->GetRaidTypeChoices();
    if (std::find(types.begin(), types.end(), type) == types.end()) return;
    configurator_->SetRaidType(type);
    configurator_->BuildProposal();
}

// Controller items.

void RVKService::ClearConfiguration(const std::string& value, JErrorReceiver& receiver) {
    if (!IsValid()) return;
    // Dropped even when the answer turns out to be no, as this item ends a run of items for a new
    // logical drive.
    creation_.reset();
    {
        ActiveControllerGuard guard;
        ActivateController(*controller_);
        const int choice = ChoiceOf(value);
        // A plain no leaves here, before the proposal and the handler table are touched.
        if (choice == Choice::kNo) return;
        if (choice != Choice::kYes) {
            ReportError(kInvalidClear, receiver);
            return;
        }
        ControllerSettingsService(NewPath()).Clear(receiver);
        // The arrays and logical drives are gone with the configuration.
        logicalDrive_ = nullptr;
        array_ = nullptr;
    }
    // The clear wiped the proposal that "Method" built: build it again, from
    // the cleared controller.
    if (!failed_ && method_ == RVK::Choice::kAuto && configurator_ != nullptr) {
        // The pointer is fetched from the image again after the bind, so that the following steps
        // use the configurator the image now holds.
        configurator_->Bind(controller_);
        configurator_ = image_->GetAutoConfigurator();
    }
    // Must come before RunEntry: the table was chosen for the controller as it was before the
    // clear, and a controller that is no longer configured needs AutoRaidType in place of
    // AutoPolicy.
    SelectHandlers();
    if (!failed_ && method_ == RVK::Choice::kAuto) RunEntry(kAutoConfigurationEntry, "", receiver);
}

// A priority item of the controller settings service: its current value, its
// levels, its setter and the code of a value it does not offer. The levels
// and the setter hold on a controller without logical drives too: the input
// makes them later, and the save refuses a priority it would not write.
struct RVKService::PriorityItem {
    // The pointers to members are called on a settings service that SetPriority creates for each
    // item, which lets both priorities share one order of checks.
    std::int32_t (ControllerSettingsService::*current)();
    std::vector<std::int32_t> (ControllerSettingsService::*choices)();
    void (ControllerSettingsService::*set)(std::int32_t);
    int refused;
};

// A priority equal to the current one is nothing to change.
void RVKService::SetPriority(const PriorityItem& item, const std::string& value, JErrorReceiver& receiver) {
    if (!IsValid()) return;
    creation_.reset();
    ActiveControllerGuard guard;
    ActivateController(*controller_);
    ControllerSettingsService settings(NewPath());
    const int choice = ChoiceOf(value);
    // Compared before the offered levels are read, so a script that repeats the present priority
    // is accepted even if that level is not on offer.
    if (choice == (settings.*item.current)()) return;
    const std::vector<std::int32_t> offered = (settings.*item.choices)();
    if (std::find(offered.begin(), offered.end(), choice) == offered.end()) {
        ReportError(item.refused, receiver);
        return;
    }
    (settings.*item.set)(choice);
}

void RVKService::ExpandPriority(const std::string& value, JErrorReceiver& receiver) {
    static constexpr PriorityItem kExpand{&ControllerSettingsService::GetExpandPriority,
                                          &ControllerSettingsService::GetExpandPriorityLevels,
                                          &ControllerSettingsService::WriteExpandPriority, kInvalidExpandPriority};
    SetPriority(kExpand, value, receiver);
}

void RVKService::RebuildPriority(const std::string& value, JErrorReceiver& receiver) {
    static constexpr PriorityItem kRebuild{&ControllerSettingsService::GetRebuildPriority,
                                           &ControllerSettingsService::GetRebuildPriorityLevels,
                                           &ControllerSettingsService::WriteRebuildPriority, kInvalidRebuildPriority};
    SetPriority(kRebuild, value, receiver);
}

// A percentage outside 0 to 100 is kept as 255, which no ratio holds.
static std::uint8_t ToPercent(long long value) {
    return value < 0 || value > 100 ? 0xFF : static_cast<std::uint8_t>(value);
}

void RVKService::ReadCache(const std::string& value, JErrorReceiver& receiver) {
    if (!IsValid()) return;
    // The two halves may come in either order, and whichever comes second applies the pair. Both
    // flags stay set, so a later single value is applied at once together with the remembered
    // other half.
    readCacheGiven_ = true;
    readCache_ = ToPercent(ParseLongLong(value));
    if (writeCacheGiven_) SetCacheRatio(receiver);
}

void RVKService::WriteCache(const std::string& value, JErrorReceiver& receiver) {
    if (!IsValid()) return;
    writeCacheGiven_ = true;
    writeCache_ = ToPercent(ParseLongLong(value));
    if (readCacheGiven_) SetCacheRatio(receiver);
}

// The pair equal to the current ratio changes nothing. Besides the ratios
// offered now, any preset is taken when the controller has its accelerator.
// A family that offers one preset only (a cache it does not split) still
// reports the split its hardware holds, and a capture writes that split: on
// such a controller any pair is taken that it reads back as given, within
// an allocation it accepts.
void RVKService::SetCacheRatio(JErrorReceiver& receiver) {
    creation_.reset();
    ActiveControllerGuard guard;
    ActivateController(*controller_);
    ControllerSettingsService settings(NewPath());
    // Either half may be 255 from ToPercent. The test guards the comparison below, so an invalid
    // pair cannot count as unchanged and goes on to the error.
    const bool valid = readCache_ <= 100 && writeCache_ <= 100;
    // Read share in the low byte, write share in the high byte, the form in which the settings
    // service lists its ratios. Read 25 and write 75 give 25 + 75 * 256 = 19225.
    const auto pair = static_cast<std::uint16_t>(readCache_ | (writeCache_ << 8));
    if (valid && pair == settings.GetCacheRatio()) return;
    const auto holds = [pair](const std::vector<std::uint16_t>& ratios) {
        return std::find(ratios.begin(), ratios.end(), pair) != ratios.end();
    };
    const bool accelerator = CachePresenceAtom().Value() != 0;
    const std::vector<std::uint16_t> presets = settings.GetCacheRatioPresets();
    const bool offered = holds(settings.GetCacheRatioChoices()) || (accelerator && holds(presets));
    // Set only for a pair that no list holds, on a controller with an accelerator and at most one
    // preset. Such a pair is written on trial and has to pass the stricter test at the end.
    const bool reported = !offered && accelerator && presets.size() <= 1;
    if (!valid || (!offered && !reported)) {
        ReportError(kInvalidCacheRatio, receiver);
        return;
    }
    settings.WriteCacheRatio(Unit::Percent{readCache_, writeCache_});
    // The setter reports nothing: a controller whose cache cannot hold the
    // ratio keeps its own.
    const std::uint32_t total = CacheTotalSizeAtom().Value();
    const std::uint32_t write = CacheWriteSizeAtom().Value();
    // Read and write sizes must fit the total together, and the write part must also fit what the
    // reserved size leaves. The minimum keeps the unsigned subtraction from wrapping: with a total
    // of 48 and 64 reserved it gives 48 - 48 = 0, not a huge number.
    const bool fits = CacheReadSizeAtom().Value() + write <= total &&
                      write <= total - std::min<std::uint32_t>(total, CacheReservedSizeAtom().Value());
    // Reading the ratio back is what shows whether the write took effect. The size test counts
    // only for a pair that was accepted without being in a list.
    if (settings.GetCacheRatio() != pair || (reported && !fits)) ReportError(kInvalidCacheRatio, receiver);
}

void RVKService::RaidArrayId(const std::string& value, JErrorReceiver& receiver) {
    if (!IsValid()) return;
    creation_.reset();
    ActiveControllerGuard guard;
    ActivateController(*controller_);
    std::string id = value;
    // Takes off one pair of enclosing quotes, so the seven characters of "BOX 1" with its quotes
    // become the five of BOX 1. The length test keeps a single quote from serving as both ends; it
    // stays in the text and is refused by the character check.
    if (id.size() >= 2 && id.front() == '"' && id.back() == '"') id = id.substr(1, id.size() - 2);
    const ControllerImageContext context(image_);
    // Focused on the controller itself and not through NewPath(), which would name the selected
    // array or logical drive.
    FocussableIDGetService identifier(MakeFocusPathArgument(context, Glue::Focus(Glue::GetFocusKey(*controller_))));
    // Tested before the value is looked at, so on a controller without a box name even an empty
    // value is an error.
    if (identifier.hasBoxname() != Choice::kYes) {
        ReportError(kNoRaidArrayId, receiver);
        return;
    }
    // A capture writes the line empty for a controller whose box name is empty:
    // that leaves the box name as it is.
    if (id.empty()) return;
    // The character is made unsigned because isalnum is undefined for negative values, and the
    // 0x80 bound keeps the current locale from admitting letters beyond ASCII.
    const bool charactersValid = std::all_of(id.begin(), id.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x80 && std::isalnum(u)) || c == ' ' || kRaidArrayIdMarks.find(c) != std::string_view::npos;
    });
    const std::size_t limit = controller_->GetMaxBoxNameLength();
    // The text is known to be non-empty here, which front() requires. A blank is refused only in
    // first place, and the length is counted in bytes without the enclosing quotes.
    if (id.front() == ' ' || !charactersValid || id.size() > limit) {
        ReportError(kInvalidRaidArrayId, receiver);
        return;
    }
    ControllerSettingsService settings(NewPath());
    // The input makes its logical drives later; the save refuses a name it would not write.
    settings.WriteBoxName(id);
}

void RVKService::SurfaceScanDelay(const std::string& value, JErrorReceiver& receiver) {
    if (!IsValid()) return;
    creation_.reset();
    ActiveControllerGuard guard;
    ActivateController(*controller_);
    const long long delay = ParseLongLong(value);
    // Formatting the number back and comparing it with the input refuses other spellings of a
    // valid number, such as 05 for 5. The range of 1 to 30 also means that the cast below loses
    // nothing.
    if (delay < 1 || delay > 30 || FormatLongLong(delay) != value) {
        ReportError(kInvalidSurfaceScanDelay, receiver);
        return;
    }
    controller_->SetSurfaceAnalysisDelay(static_cast<std::uint16_t>(delay));
    controller_->PrepareCommit();
}

// The table's items.

void RVKService::Array(const std::string& value, JErrorReceiver& receiver) { RunEntry(kArrayEntry, value, receiver); }
void RVKService::Drive(const std::string& value, JErrorReceiver& receiver) { RunEntry(kDriveEntry, value, receiver); }
void RVKService::OnlineSpare(const std::string& value, JErrorReceiver& receiver) {
    RunEntry(kOnlineSpareEntry, value, receiver);
}
void RVKService::LogicalDrive(const std::string& value, JErrorReceiver& receiver) {
    RunEntry(kLogicalDriveEntry, value, receiver);
}
void RVKService::Sectors(const std::string& value, JErrorReceiver& receiver) {
    RunEntry(kSectorsEntry, value, receiver);
}
void RVKService::Raid(const std::string& value, JErrorReceiver& receiver) { RunEntry(kRaidEntry, value, receiver); }
void RVKService::StripeSize(const std::string& value, JErrorReceiver& receiver) {
    RunEntry(kStripeSizeEntry, value, receiver);
}
void RVKService::Size(const std::string& value, JErrorReceiver& receiver) { RunEntry(kSizeEntry, value, receiver); }
void RVKService::ArrayAccelerator(const std::string& value, JErrorReceiver& receiver) {
    RunEntry(kArrayAcceleratorEntry, value, receiver);
}
void RVKService::LogicalDriveSspState(const std::string& value, JErrorReceiver& receiver) {
    RunEntry(kLogicalDriveSspStateEntry, value, receiver);
}
void RVKService::SspState(const std::string& value, JErrorReceiver& receiver) {
    RunEntry(kSspStateEntry, value, receiver);
}
void RVKService::SspAdaptersWithAccess(const std::string& value, JErrorReceiver& receiver) {
    RunEntry(kSspAdaptersEntry, value, receiver);
}
void RVKService::ResourceVolumeOwner(const std::string& value, JErrorReceiver& receiver) {
    RunEntry(kResourceVolumeOwnerEntry, value, receiver);
}

// Choice 124 becomes 123 only when a logical drive is selected and its array has exactly two data
// drives; otherwise the choice is returned as it was read. ToRaidType maps both to type 2, so
// AutoRaid gets the same type either way.
int RVKService::ParseRaid(const std::string& value) const {
    const int choice = ChoiceOf(value);
    if (choice == 124 && logicalDrive_ != nullptr && array_ != nullptr && IsTwoDriveMirror(*array_)) return 123;
    return choice;
}

// Converts a size in megabytes to sectors and checks it against both limits, which are inclusive.
// On a false result the output must not be used: it is either untouched or out of range.
bool RVKService::ParseSize(const std::string& value, std::uint64_t minimum, std::uint64_t maximum,
                           std::uint64_t& sectors) {
    // This keyword stands for the maximum itself, so it skips the number parsing and the range
    // check.
    if (ChoiceOf(value) == 74) {
        sectors = maximum;
        return true;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long megabytes = std::strtoull(value.c_str(), &end, 10);
    constexpr std::uint64_t kTolerance = 8 * 2048 + 2047;
    // strtoull accepts a minus sign and returns the negated value as a large unsigned number,
    // hence the search for one. The last bound keeps the multiplication and addition below from
    // overflowing 64 bits.
    if (end == value.c_str() || errno == ERANGE || value.find('-') != std::string::npos ||
        megabytes > (UINT64_MAX - 2047) / 2048)
        return false;
    // One megabyte is 2048 sectors, and adding 2047 takes the last sector count before the next
    // megabyte, so a size that was rounded down to megabytes is not cut short. An input of 100
    // gives 204800 + 2047 = 206847.
    sectors = megabytes * 2048 + 2047;
    // A request slightly above the maximum is lowered to it. The tolerance is 8 * 2048 + 2047 =
    // 18431 sectors: with a maximum of 200000, the 206847 sectors of an input of 100 exceed it by
    // 6847 and become 200000, while 120 gives 247807 and is refused.
    if (sectors > maximum && sectors - maximum <= kTolerance) sectors = maximum;
    return sectors >= minimum && sectors <= maximum;
}

// The checks that only these items use.

bool CompareControllerDriveSets(const QArray& array) {
    // Walks the slots up to the container's capacity, skipping empty ones, as a null slot does not
    // mean that no drives follow. One drive with the flag set is enough for true, and an array
    // without drives gives false.
    for (uint16_t n = 0; n < kContainerCapacity<QLogicalDrive>; ++n)
        if (const QLogicalDrive* drive = array.GetLogicalDrives().Get(n); drive && GetLogicalDriveFlag(*drive))
            return true;
    return false;
}

bool CanChangeSpares(const QArray& array) { return AllowsSpareForLogicalDrives(array) && HasSeveralDataDrives(array); }

// Maps the dictionary's RAID choices to the configurator's type numbers. Choices 123 and 124 share
// type 2, so the mapping cannot be reversed. The -1 marks a choice without a type; AutoRaid
// filters its input first and does not reach it.
int ToRaidType(int choice) {
    switch (choice) {
        case 122: return 0;
        case 123:
        case 124: return 2;
        case 125: return 1;
        case 126: return 3;
        case 127: return 5;
        default: return -1;
    }
}

// Looks at the number of data drives only, not at the RAID level. In ParseRaid the level comes
// from the choice tested beside it.
bool IsTwoDriveMirror(const QArray& array) { return array.GetDataDriveCount() == 2; }

const GetServiceMethodTables<RVKService>& RVKService::GetMethodTables() const { return kGetTables; }

const SetServiceMethodTables<RVKService>& RVKService::SetMethodTables() const { return kSetTables; }

}  // namespace Service
