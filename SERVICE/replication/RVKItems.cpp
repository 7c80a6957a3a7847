// The array, logical-drive and selective-storage-presentation items of the
// replication service.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

#include "arrays/ArrayCreateService.h"
#include "arrays/ArrayExpandService.h"
#include "base/JErrorReceiver.h"
#include "common/ChoiceIds.h"
#include "common/ServiceChecks.h"
#include "common/ServiceIds.h"
#include "common/ServiceMaps.h"
#include "creation/LogicalDriveCreateService.h"
#include "glue/Focus.h"
#include "engine/ControllerImageContext.h"
#include "factory/ServiceFactory.h"
#include "focus/FocussableIDGetService.h"
#include "interfaces/ServiceInterfaceVariants.h"
#include "ldrive/LogicalDriveExtendService.h"
#include "ldrive/LogicalDriveMigrateService.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/keys/QNumberSource.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "replication/RVKService.h"
#include "replication/RVKStringDictionary.h"
#include "settings/ControllerSettingsService.h"
#include "ssp/FocussableSspService.h"

namespace Service {
namespace {

constexpr int kMaxBootOn = Choice::kEnable;    // "63" sectors
constexpr int kMaxBootOff = Choice::kDisable;  // "32" sectors

// The snapshot resource volume capability.
constexpr uint16_t kResourceVolumeFeature = 9;

// A linear search by equality. T is deduced from both arguments, so they must agree exactly; that
// is why callers write std::int32_t{choice}.
template <class T>
bool Holds(const std::vector<T>& list, const T& value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

// A whole decimal number without sign; false when it is none or overflows.
bool ReadNumber(const std::string& text, std::uint64_t& number) {
    // The digit test comes first because strtoull itself would skip leading blanks and accept a
    // sign, turning "-1" into a huge number.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return false;
    // strtoull sets errno on overflow but does not clear it on success, so an old ERANGE would
    // look like a failure. 18446744073709551615 is the largest value accepted.
    errno = 0;
    number = std::strtoull(text.c_str(), nullptr, 10);
    return errno != ERANGE;
}

std::string KeyOf(const QArray& array) { return Glue::GetFocusKey(array); }

}  // namespace

// The focused-item service on one focus key.
class RVKValues {
public:
    // The key is given twice: once in the path the service is built on and once as its focus.
    RVKValues(Images::ControllerImage* image, const std::string& key)
        : values_(std::make_unique<FocussableIDGetService>(
              MakeFocusPathArgument(ControllerImageContext(image), Glue::Focus(key)))) {
        values_.SetFocus(key);
    }
    // The reference is into this object, so callers keep the RVKValues in a local while they read.
    GetService& Get() { return values_; }

private:
    GetFocussableServiceInterface<FocussableIDGetService> values_;
};

// Compares the name of each key, not the key itself, and takes the first match. The key is
// returned as a copy because callers pass temporary lists that are gone after the statement.
std::optional<std::string> RVKService::KeyNamed(const std::vector<std::string>& keys, const std::string& name) const {
    const auto key = std::find_if(keys.begin(), keys.end(), [&](const std::string& k) { return NameOf(k) == name; });
    if (key == keys.end()) return std::nullopt;
    return *key;
}

// The drive is not made, so its error names it by the number it asked for.
void RVKService::ReportNumberRefused(uint8_t number, JErrorReceiver& receiver) {
    // Set here because the error goes straight to the receiver; later items test this flag and
    // skip their work.
    failed_ = true;
    Glue::Focus focus(KeyOf(*array_));
    // Extends the array's key with the zero-based drive number, which gives a key for a drive that
    // does not exist. array_ must be set.
    focus.SetLogicalDrive(number);
    JError error(RVK::kLogicalDriveNumberRefused);
    error.SetLogicalDriveFocus(focus.GetKey());
    receiver.ReceiveError(error);
}

// Selects the array with the given name, or creates one and selects it if it turned out to have
// that name. Both selections are cleared first, so a failure cannot leave the previous array or
// drive selected.
void RVKService::CustomArray(const std::string& value, JErrorReceiver& receiver) {
    logicalDrive_ = nullptr;
    array_ = nullptr;
    auto& arrays = controller_->GetArrays();
    QArray* found = nullptr;
    for (uint16_t n = 0; n < kContainerCapacity<QArray> && found == nullptr; ++n)
        if (QArray* array = arrays.Get(n); array != nullptr && NameOf(KeyOf(*array)) == value) found = array;
    if (found != nullptr) {
        array_ = found;
        // The array stays selected even when the action does not permit an existing one; only the
        // error is recorded.
        if (action_ != RVK::Choice::kReconfigure) ReportError(2828, receiver);
    } else if (CanCreateArrayCheck(*controller_)) {
        ArrayCreateService creation(NewPath());
        creation.CreateArray(receiver);
        // The creation service holds the array it made.
        const std::string key = creation.GetFocus();
        // The creation service picks the array, so its name is compared with the wanted one. On a
        // mismatch array_ stays null and 2827 is reported.
        if (!key.empty() && NameOf(key) == value) {
            Glue::Focus focus;
            // The sign is tested before the cast, since a negative number would become a large
            // unsigned slot.
            if (focus.Parse(key) && focus.HasArray() && focus.GetArray() >= 0)
                array_ = arrays.Get(static_cast<uint16_t>(focus.GetArray()));
        }
        if (array_ == nullptr) ReportError(2827, receiver);
    } else {
        ReportError(2829, receiver);
    }
    // Runs after success and failure alike, once the selection is settled. CustomLogicalDrive
    // keeps the same rule on its early returns.
    SelectHandlers();
}

// Works like CustomArray, one level down: it finds the named drive in the selected array or
// creates it. After an earlier failure, or without an array, no drive is selected.
void RVKService::CustomLogicalDrive(const std::string& value, JErrorReceiver& receiver) {
    logicalDrive_ = nullptr;
    if (failed_) {
        SelectHandlers();
        return;
    }
    if (!RequireArray(receiver)) {
        SelectHandlers();
        return;
    }
    auto& drives = array_->GetLogicalDrives();
    QLogicalDrive* found = nullptr;
    for (uint16_t n = 0; n < kContainerCapacity<QLogicalDrive> && found == nullptr; ++n)
        if (QLogicalDrive* drive = drives.Get(n); drive != nullptr && NameOf(Glue::GetFocusKey(*drive)) == value)
            found = drive;
    if (found != nullptr) {
        logicalDrive_ = found;
        if (action_ != RVK::Choice::kReconfigure) ReportError(2837, receiver);
    } else if (CanCreateLogicalDrive(*array_)) {
        // The new drive takes the number the value names when nobody holds it.
        std::uint64_t named = 0;
        // Names count from 1 and drive numbers from 0, so "3" asks for number 2. The upper bound
        // keeps named - 1 below kNoFreeNumber, so a real request cannot be mistaken for "no
        // number".
        const bool numbered = ReadNumber(value, named) && named >= 1 && named <= kNoFreeNumber;
        // Not used by name again, but it must exist while the creation service below makes the
        // drive, so do not remove it as unused.
        const QLogicalDrive::NumberRequest request(numbered ? static_cast<uint8_t>(named - 1) : kNoFreeNumber);
        LogicalDriveCreateService creation(NewPath());
        creation.CreateLogicalDrive(receiver);
        // The new drive is the array's one drive not yet configured.
        QLogicalDrive* made = nullptr;
        for (uint16_t n = 0; n < kContainerCapacity<QLogicalDrive>; ++n)
            if (QLogicalDrive* drive = drives.Get(n); drive != nullptr && !GetLogicalDriveFlag(*drive)) made = drive;
        // A drive that came out under another name is not selected, and that leads to the refusal
        // below.
        if (made != nullptr && NameOf(Glue::GetFocusKey(*made)) == value) logicalDrive_ = made;
        // With a usable number the error can name the drive that was asked for. Other text, such
        // as "abc", gets the same code without that focus.
        if (logicalDrive_ == nullptr && numbered)
            ReportNumberRefused(static_cast<uint8_t>(named - 1), receiver);
        else if (logicalDrive_ == nullptr)
            ReportError(RVK::kLogicalDriveNumberRefused, receiver);
    } else {
        ReportError(2838, receiver);
    }
    SelectHandlers();
}

// Without an array "Drive" reports so also after an error: the follow-on of a
// refused "Array".
void RVKService::NewArrayDrives(const std::string& value, JErrorReceiver& receiver) {
    if (!RequireArray(receiver) || failed_) return;
    ArrayCreateService creation(NewPath());
    for (const std::string& name : RVK::RVKStringDictionary::SplitList(value)) {
        // Tested for each name, so a failure recorded while one drive is added stops the rest.
        if (failed_) break;
        // The choices are fetched again for each name, because the previous AddDrive may have
        // changed them.
        const std::optional<std::string> drive = KeyNamed(creation.GetDriveAddChoices(), name);
        if (!drive) {
            ReportError(2832, receiver);
            break;
        }
        creation.AddDrive(*drive, receiver);
    }
}

// The value lists the whole membership wanted, not just the new drives. With members A and B, the
// list A, B, C adds C, the list A, C is refused with 1053 for leaving out B, and A, B changes
// nothing.
void RVKService::ExpandArray(const std::string& value, JErrorReceiver& receiver) {
    if (!RequireArray(receiver) || failed_) return;
    const std::vector<std::string> names = RVK::RVKStringDictionary::SplitList(value);
    auto& members = array_->GetDrives();
    std::vector<std::string> present;
    for (uint16_t n = 0; n < members.GetCapacity(); ++n)
        if (const QPhysicalDrive* drive = members.Get(n)) present.push_back(NameOf(Glue::GetFocusKey(*drive)));
    for (const std::string& name : present)
        if (!Holds(names, name)) {
            ReportError(1053, receiver);
            return;
        }
    std::vector<std::string> additions;
    // Skips present members and repeated names, so each new drive is added once.
    for (const std::string& name : names)
        if (!Holds(present, name) && !Holds(additions, name)) additions.push_back(name);
    // Comes before the capability check, so an unchanged list is accepted even on an array that
    // cannot expand.
    if (additions.empty()) return;
    if (!CanExpandArray(*array_)) {
        ReportError(2830, receiver);
        return;
    }
    ArrayExpandService expansion(NewPath());
    for (const std::string& name : additions) {
        const std::optional<std::string> drive = KeyNamed(expansion.GetAddChoices(), name);
        if (!drive) {
            ReportError(2832, receiver);
            return;
        }
        expansion.AddDrive(*drive, receiver);
    }
    // The drives now need a RAID migration (RAID 1 over an odd count).
    if (expansion.IsOddDriveCount() != Choice::kYes) return;
    const std::vector<std::int32_t> migrations = expansion.GetMigrationChoices();
    if (migrations.empty()) {
        ReportError(1052, receiver);
        return;
    }
    // The item's value names only drives, so there is no preference to follow and the first
    // migration offered is taken.
    expansion.SetMigrationOption(Option::EnChoice{migrations.front()}, receiver);
}

// Brings the spares in line with the list: drops those not named, then adds those missing. With
// spares S1 and S2 and the list S2, S3, it drops S1 and adds S3. The "no" choice drops all of them
// instead.
void RVKService::CustomSpares(const std::string& value, JErrorReceiver& receiver) {
    if (!RequireArray(receiver) || failed_) return;
    ArrayCreateService spares(NewPath());
    // A lambda rather than a stored list, so each use sees the spares after the drops and
    // additions so far.
    const auto currentSpares = [&] { return spares.GetSpareDropChoices(); };
    if (ChoiceOf(value) == Choice::kNo) {
        // With no spares there is nothing to drop, so the permission check and its error are
        // skipped.
        if (!HasSparesCheck(*array_)) return;
        if (!CanManageSpares(*array_)) {
            ReportError(2831, receiver);
            return;
        }
        spares.DropAllSpares(receiver);
        return;
    }
    const std::vector<std::string> names = RVK::RVKStringDictionary::SplitList(value);
    // The loop runs over the list as it was at the start, so dropping a spare does not disturb the
    // iteration.
    for (const std::string& key : currentSpares()) {
        if (failed_) break;
        if (Holds(names, NameOf(key))) continue;
        // Asked only once a spare really has to go; a list that keeps them all needs no permission
        // here.
        if (!CanManageSpares(*array_)) {
            ReportError(2831, receiver);
            break;
        }
        spares.DropSpare(key, receiver);
    }
    for (const std::string& name : names) {
        if (failed_) break;
        // The list is read again for each name, so a spare added earlier in this loop counts as
        // present and a repeated name is skipped.
        if (KeyNamed(currentSpares(), name)) continue;
        const std::optional<std::string> drive = KeyNamed(spares.GetSpareAddChoices(), name);
        if (!drive) {
            ReportError(2833, receiver);
            break;
        }
        // Adding uses a different check from dropping, and it runs after the lookup, so an unknown
        // drive is reported as 2833 first.
        if (!CanChangeSpares(*array_)) {
            ReportError(2831, receiver);
            break;
        }
        spares.AddSpare(*drive, receiver);
    }
}

void RVKService::NewSectors(const std::string& value, JErrorReceiver& receiver) {
    if (failed_ || !RequireLogicalDrive(receiver)) return;
    // Any other text becomes kUnknown and is left to the test against the offered choices.
    const int choice = value == "63" ? kMaxBootOn : value == "32" ? kMaxBootOff : RVK::Choice::kUnknown;
    LogicalDriveCreateService& creation = Creation();
    if (!Holds(creation.GetMaxBootChoices(), std::int32_t{choice})) {
        ReportError(2845, receiver);
        return;
    }
    creation.SetMaxBoot(Option::EnChoice{choice}, receiver);
}

void RVKService::ExistingSectors(const std::string& value, JErrorReceiver& receiver) {
    if (failed_ || !RequireLogicalDrive(receiver)) return;
    RVKValues values(image_, FocusKey());
    // An existing drive is only compared, never changed. The comparison is on text, so "063" does
    // not match "63".
    if (value != values.Get().GetString(ValueId::kSectorPerTrack)) ReportError(2846, receiver);
}

void RVKService::NewRaid(const std::string& value, JErrorReceiver& receiver) {
    if (failed_ || !RequireLogicalDrive(receiver)) return;
    const int choice = ParseRaid(value);
    LogicalDriveCreateService& creation = Creation();
    // A level that is not offered is refused here with 2842, before it reaches the creation
    // service.
    if (!Holds(creation.GetRaidChoices(), std::int32_t{choice})) {
        ReportError(2842, receiver);
        return;
    }
    creation.SetRaid(Option::EnChoice{choice}, receiver);
}

void RVKService::MigrateRaid(const std::string& value, JErrorReceiver& receiver) {
    if (failed_ || !RequireLogicalDrive(receiver)) return;
    const int choice = ParseRaid(value);
    RVKValues values(image_, FocusKey());
    // Asking for the level the drive already has succeeds at once, before the permission check, so
    // repeating a configuration works on a drive that cannot migrate.
    if (choice == values.Get().GetInt(ValueId::kRaid)) return;
    if (!CanMigrateLogicalDrive(*logicalDrive_)) {
        ReportError(2839, receiver);
        return;
    }
    LogicalDriveMigrateService migration(NewPath());
    // SetRaid makes the same test and would report its own error. Testing first gives this
    // service's code 2842 instead.
    if (!Holds(migration.GetRaidChoices(), std::int32_t{choice})) {
        ReportError(2842, receiver);
        return;
    }
    migration.SetRaid(Option::EnChoice{choice}, receiver);
}

void RVKService::NewStripeSize(const std::string& value, JErrorReceiver& receiver) {
    if (failed_ || !RequireLogicalDrive(receiver)) return;
    std::uint64_t kilobytes = 0;
    LogicalDriveCreateService& creation = Creation();
    // The value is in kilobytes and the service counts 512-byte sectors, so "128" is looked up as
    // 256. ReadNumber must come first because it fills kilobytes, and the bound keeps the doubling
    // from wrapping around.
    if (!ReadNumber(value, kilobytes) || kilobytes > UINT64_MAX / 2 ||
        !Holds(creation.GetStripeChoices(), kilobytes * 2)) {
        ReportError(2844, receiver);
        return;
    }
    creation.SetStripe(kilobytes * 2, receiver);
}

void RVKService::MigrateStripeSize(const std::string& value, JErrorReceiver& receiver) {
    if (failed_ || !RequireLogicalDrive(receiver)) return;
    std::uint64_t kilobytes = 0;
    // Unlike the RAID item, the text is checked before the comparison with the present size, since
    // there is no number to compare until it parses.
    if (!ReadNumber(value, kilobytes) || kilobytes > UINT64_MAX / 2) {
        ReportError(2844, receiver);
        return;
    }
    RVKValues values(image_, FocusKey());
    // Compared in sectors: "128" equals a stored stripe of 256, and then there is nothing to
    // migrate.
    if (kilobytes * 2 == values.Get().GetQuad(ValueId::kStripe)) return;
    if (!CanMigrateLogicalDrive(*logicalDrive_)) {
        ReportError(2840, receiver);
        return;
    }
    LogicalDriveMigrateService migration(NewPath());
    if (!Holds(migration.GetStripeChoices(), kilobytes * 2)) {
        ReportError(2844, receiver);
        return;
    }
    migration.SetStripe(kilobytes * 2, receiver);
}

void RVKService::NewSize(const std::string& value, JErrorReceiver& receiver) {
    if (failed_ || !RequireLogicalDrive(receiver)) return;
    LogicalDriveCreateService& creation = Creation();
    const std::vector<std::uint64_t> range = creation.GetSizeChoices();
    std::uint64_t sectors = 0;
    // The size test comes first because front() and back() need a filled list. The two ends are
    // the limits ParseSize works within, and it delivers the size in sectors.
    if (range.size() < 2 || !ParseSize(value, range.front(), range.back(), sectors)) {
        ReportError(2843, receiver);
        return;
    }
    creation.SetSize(sectors, receiver);
}

void RVKService::ExtendSize(const std::string& value, JErrorReceiver& receiver) {
    if (failed_ || !RequireLogicalDrive(receiver)) return;
    RVKValues values(image_, FocusKey());
    std::uint64_t megabytes = 0;
    // 2048 sectors of 512 bytes make one megabyte, and the division drops the rest: a drive of
    // 4097 sectors matches "2". Text that is not a plain number skips this shortcut and goes on to
    // ParseSize.
    if (ReadNumber(value, megabytes) && megabytes == values.Get().GetQuad(ValueId::kDriveSize) / 2048) return;
    if (!CanExtendLogicalDrive(*logicalDrive_)) {
        ReportError(2841, receiver);
        return;
    }
    LogicalDriveExtendService extension(NewPath());
    // The range runs from the current size to the largest the drive can grow to, so it leaves no
    // room for shrinking.
    const std::vector<std::uint64_t> range = extension.GetSizeChoices();
    std::uint64_t sectors = 0;
    if (range.size() < 2 || !ParseSize(value, range.front(), range.back(), sectors)) {
        ReportError(2843, receiver);
        return;
    }
    extension.SetSize(sectors, receiver);
}

void RVKService::CustomAccelerator(const std::string& value, JErrorReceiver& receiver) {
    if (failed_ || !RequireLogicalDrive(receiver)) return;
    const int choice = ChoiceOf(value);
    RVKValues values(image_, FocusKey());
    // An unchanged setting returns before the permission check, so it raises no error on a drive
    // whose settings are locked.
    if (choice == values.Get().GetInt(ValueId::kCacheStatus)) return;
    if (!CheckLogicalDriveSettings(*logicalDrive_)) {
        ReportError(2848, receiver);
        return;
    }
    if (choice != Choice::kEnable && choice != Choice::kDisable) {
        ReportError(2847, receiver);
        return;
    }
    // A configured drive is changed through the controller settings; one still being created takes
    // the value through its creation service below.
    if (GetLogicalDriveFlag(*logicalDrive_)) {
        // Released first, so this object holds no creation service while the settings service
        // changes the drive.
        creation_.reset();
        ControllerSettingsService settings(NewPath());
        if (choice == Choice::kEnable)
            settings.EnableLogicalDriveCache(FocusKey(), receiver);
        else
            settings.DisableLogicalDriveCache(FocusKey(), receiver);
        return;
    }
    // A new drive takes it from the creation service.
    LogicalDriveCreateService& creation = Creation();
    creation.SetCache(Option::EnChoice{choice}, receiver);
}

void RVKService::NewResourceVolumeOwner(const std::string& value, JErrorReceiver& receiver) {
    if (failed_) return;
    // Checked before the drive is required, so a controller without the feature is reported as
    // 2858 even when no drive is selected.
    if (!controller_->IsFeatureEnabled(kResourceVolumeFeature)) {
        ReportError(2858, receiver);
        return;
    }
    if (!RequireLogicalDrive(receiver)) return;
    LogicalDriveCreateService& creation = Creation();
    if (!Holds(creation.GetSourceVolumeChoices(), value)) {
        ReportError(2859, receiver);
        return;
    }
    creation.SetSourceVolume(value, receiver);
}

void RVKService::ExistingResourceVolumeOwner(const std::string& value, JErrorReceiver& receiver) {
    if (failed_) return;
    if (!controller_->IsFeatureEnabled(kResourceVolumeFeature)) {
        ReportError(2858, receiver);
        return;
    }
    if (!RequireLogicalDrive(receiver)) return;
    RVKValues values(image_, FocusKey());
    // Nothing is changed here: the drive must already be a resource volume and its source must
    // equal the value, or 2860 is reported.
    if (values.Get().GetInt(ValueId::kLogicalDriveKind) != Service::Choice::kResourceVolume ||
        values.Get().GetString(ValueId::kSourceVolume) != value)
        ReportError(2860, receiver);
}

void RVKService::CustomLogicalDriveSsp(const std::string& value, JErrorReceiver& receiver) {
    if (failed_ || !RequireLogicalDrive(receiver)) return;
    if (!IsSspUsable(*controller_)) {
        ReportError(1091, receiver);
        return;
    }
    if (!IsSsp1Usable(*controller_)) {
        ReportError(2855, receiver);
        return;
    }
    // Kept in the member even if the value is refused further down, because CustomSspAdapters
    // reads it to decide whether adapters matter.
    sspState_ = ChoiceOf(value);
    FocussableSspService ssp(NewPath());
    ssp.SetFocus(FocusKey());
    // The comparison comes before both the permission and the value check, so a state already in
    // force raises neither error.
    if (sspState_ == ssp.GetSspState()) return;
    if (!CanUseLogicalDriveFeature(*logicalDrive_)) {
        ReportError(2853, receiver);
        return;
    }
    if (sspState_ != Choice::kEnable && sspState_ != Choice::kDisable) {
        ReportError(2852, receiver);
        return;
    }
    ssp.SetSspState(Option::EnChoice{sspState_}, receiver);
}

// Works on the whole controller, so unlike the drive items it neither requires a selected drive
// nor stops for an earlier failure.
void RVKService::CustomSsp(const std::string& value, JErrorReceiver& receiver) {
    if (!IsSspUsable(*controller_)) {
        ReportError(1091, receiver);
        return;
    }
    if (!IsSsp2Usable(*controller_)) {
        ReportError(2856, receiver);
        return;
    }
    sspState_ = ChoiceOf(value);
    // The controller-wide state is read and set through any of its logical drives.
    QLogicalDrive* drive = logicalDrive_;
    // Used only when no drive is selected. Both loops stop at the first drive found, and any one
    // will do.
    for (uint16_t a = 0; a < kContainerCapacity<QArray> && drive == nullptr; ++a)
        if (QArray* array = controller_->GetArrays().Get(a))
            for (uint16_t n = 0; n < kContainerCapacity<QLogicalDrive> && drive == nullptr; ++n)
                drive = array->GetLogicalDrives().Get(n);
    // With no drive on the controller the current focus key is used instead.
    const std::string key = drive != nullptr ? Glue::GetFocusKey(*drive) : FocusKey();
    // The path is built from this key rather than with NewPath(), because the drive found may not
    // be the selected one.
    FocussableSspService ssp(MakeFocusPathArgument(ControllerImageContext(image_), Glue::Focus(key)));
    ssp.SetFocus(key);
    if (sspState_ == ssp.GetSspState()) return;
    if (sspState_ != Choice::kEnable && sspState_ != Choice::kDisable) {
        ReportError(2852, receiver);
        return;
    }
    ssp.SetSspState(Option::EnChoice{sspState_}, receiver);
}

void RVKService::CustomSspAdapters(const std::string& value, JErrorReceiver& receiver) {
    if (failed_ || !RequireLogicalDrive(receiver)) return;
    if (!IsSspUsable(*controller_)) {
        ReportError(1091, receiver);
        return;
    }
    // Reported only when both tests fail; host adapter access alone is enough to go on.
    if (!CanUseLogicalDriveFeature(*logicalDrive_) && !HostAdapterHasAccess(*logicalDrive_)) {
        ReportError(2853, receiver);
        return;
    }
    // Adapters matter only while the state last requested is enabled. Otherwise the item is passed
    // over without an error.
    if (sspState_ != Choice::kEnable) return;
    std::vector<std::string> requested;
    // The "none" choice leaves the list empty, and the empty list is still passed to
    // GrantAccessTo.
    if (ChoiceOf(value) != Choice::kNone) requested = RVK::RVKStringDictionary::SplitList(value);
    FocussableSspService ssp(NewPath());
    ssp.SetFocus(FocusKey());
    const std::vector<std::string> known = ssp.GetAdapterIds();
    // All ids are checked before any access is granted, so one unknown id leaves the adapters as
    // they were.
    for (const std::string& id : requested)
        if (!Holds(known, id)) {
            ReportError(2854, receiver);
            return;
        }
    ssp.GrantAccessTo(requested, receiver);
}

}  // namespace Service
