/*
 * Reads a controller's redundancy parameters and uses them to find the two members of each
 * redundant pair, so that one stays in the caller's containers and a copy of the other is set
 * aside. The data access class maps cached or freshly read fields, the aspect turns them into
 * answers about one controller, and the predicate decides whether a second controller is its
 * partner. The extractor queues candidate pointers, matches them through the predicate, then
 * changes both containers by key. The copies set aside persist between calls, so a later
 * extraction first puts back what it is about to pair again.
 */
#include "model/node/controller/RedundantController.h"

#include <algorithm>

#include "atoms/PhysicalDriveFields.h"
#include "atoms/RedundancyAccessFields.h"
#include "commands/cache/QCache.h"
#include "model/node/controller/QScsiController.h"
#include "model/parts/ValueHolders.h"

namespace {

template <int offset>
using ParameterByte = QCachedNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, offset>;
template <int offset, int bit>
using ParameterBit = QCachedBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, offset, bit, 1>;
using ParameterText = QCachedStringDataAtom<STRING, 32, QCmdSenseRedCtlrParameters, 80>;

constexpr int kRedundancyFaultIndex = 0;  // 298, not editable
constexpr unsigned short kIdentifierLength = 32;

// Bytes 112 and 113 name 5 and 4 by 0 and 0x80.
uint8_t MapUnitByte(uint8_t value) {
    // Other values pass through unchanged, so a raw 3 stays 3, and a raw 5 or 4 cannot be told
    // apart from a mapped 0 or 0x80.
    if (value == 0) return 5;
    if (value == 0x80) return 4;
    return value;
}

uint8_t SlotOf(QScsiController& controller) {
    WordValue slot;
    controller.GetSlotNumber(slot);
    // The slot is narrowed to one byte to compare with the byte-sized slot fields of the
    // parameters; a value such as 259 would become 3.
    return static_cast<uint8_t>(slot.Get());
}

STRUCT Identifier(const STRUCT& value) {
    // Both the pair and the partner identifier are built through this helper, so the predicate
    // compares values made the same way.
    STRUCT sized(kIdentifierLength);
    sized = value;
    return sized;
}

bool IsPrimary(QScsiController& controller) { return RedundantControllerAspect(&controller).IsPairPrimary(); }

}  // namespace

// The parameters.

bool RedundantControllerDataAccessAspect::IsValid() const { return cache_ != nullptr && cache_->IsValid(); }

bool RedundantControllerDataAccessAspect::GetCapabilityA() const {
    return RedundancyModeSupportedAtom<0>(cache_).Value() != 0;
}
bool RedundantControllerDataAccessAspect::GetCapabilityB() const {
    return RedundancyModeSupportedAtom<1>(cache_).Value() != 0;
}
uint8_t RedundantControllerDataAccessAspect::GetMode() const { return ParameterByte<1>(cache_).Value(); }
bool RedundantControllerDataAccessAspect::GetSlotMatching() const { return RedundancyLinkedAtom(cache_).Value() != 0; }
bool RedundantControllerDataAccessAspect::GetRedundancyFlag() const {
    return RedundancyActiveAtom(cache_).Value() != 0;
}
bool RedundantControllerDataAccessAspect::GetPrimaryFlag() const {
    return RedundancyActiveControllerAtom(cache_).Value() != 0;
}
int RedundantControllerDataAccessAspect::GetStatusCode() const {
    // The raw reason byte is translated here, so callers compare the result with codes such as 293
    // and 302, and 0 means no error.
    return RedundancyFailureCode(RedundancyFailureReasonAtom(cache_).Value());
}
bool RedundantControllerDataAccessAspect::GetByte4Bit0() const { return ParameterBit<4, 0>(cache_).Value() != 0; }
bool RedundantControllerDataAccessAspect::GetByte4Bit1() const { return ParameterBit<4, 1>(cache_).Value() != 0; }
bool RedundantControllerDataAccessAspect::GetByte8Bit0() const { return ParameterBit<8, 0>(cache_).Value() == 0; }
bool RedundantControllerDataAccessAspect::GetByte8Bit1() const { return ParameterBit<8, 1>(cache_).Value() == 0; }
STRUCT RedundantControllerDataAccessAspect::GetPairIdentifier() const {
    return Identifier(RedundancyIdentityAtom(cache_).Value());
}
STRUCT RedundantControllerDataAccessAspect::GetPartnerIdentifier() const {
    return Identifier(RedundancyPartnerIdentityAtom(cache_).Value());
}
STRING RedundantControllerDataAccessAspect::GetText() const { return ParameterText(cache_).Value(); }
uint8_t RedundantControllerDataAccessAspect::GetByte112() const {
    return MapUnitByte(ParameterByte<112>(cache_).Value());
}
uint8_t RedundantControllerDataAccessAspect::GetByte113() const {
    return MapUnitByte(ParameterByte<113>(cache_).Value());
}
uint8_t RedundantControllerDataAccessAspect::GetFirstSlot() const { return RedundancyFirstSlotAtom(cache_).Value(); }
uint8_t RedundantControllerDataAccessAspect::GetSecondSlot() const { return RedundancySecondSlotAtom(cache_).Value(); }
uint8_t RedundantControllerDataAccessAspect::GetByte122() const { return ParameterByte<122>(cache_).Value(); }
uint8_t RedundantControllerDataAccessAspect::GetByte123() const { return ParameterByte<123>(cache_).Value(); }

RedundantControllerDataAccessAspect::Fresh<uint8_t> RedundantControllerDataAccessAspect::ReadMode() const {
    const auto fresh = ReadFresh<FreshRedundancyModeAtom>(cache_);
    // A reported mode of 0 and a failed read give the same value; only the read flag tells them
    // apart.
    return {fresh.read ? fresh.value : uint8_t(0), fresh.read};
}
RedundantControllerDataAccessAspect::Fresh<int> RedundantControllerDataAccessAspect::ReadStatusCode() const {
    const auto fresh = ReadFresh<FreshRedundancyFailureReasonAtom>(cache_);
    // The reason is translated only after a successful read, so a failed read gives a plain 0 and
    // not the code of some default reason.
    return {fresh.read ? RedundancyFailureCode(fresh.value) : 0, fresh.read};
}
RedundantControllerDataAccessAspect::Fresh<bool> RedundantControllerDataAccessAspect::ReadSlotMatching() const {
    const auto fresh = ReadFresh<FreshRedundancyStatusBitAtom<0>>(cache_);
    // False with read set means the bit is clear; false with read unset means its state is
    // unknown. The two reads below follow the same rule.
    return {fresh.read && fresh.value != 0, fresh.read};
}
RedundantControllerDataAccessAspect::Fresh<bool> RedundantControllerDataAccessAspect::ReadRedundancyFlag() const {
    const auto fresh = ReadFresh<FreshRedundancyStatusBitAtom<1>>(cache_);
    return {fresh.read && fresh.value != 0, fresh.read};
}
RedundantControllerDataAccessAspect::Fresh<bool> RedundantControllerDataAccessAspect::ReadPrimaryFlag() const {
    const auto fresh = ReadFresh<FreshRedundancyStatusBitAtom<2>>(cache_);
    return {fresh.read && fresh.value != 0, fresh.read};
}

// One controller's redundancy.

bool RedundantControllerAspect::IsValid() const { return controller_ != nullptr && controller_->IsValid(); }

// Builds a new accessor over the controller's cache on each call. The controller pointer is used
// unchecked, so it must not be null for any method that comes through here.
RedundantControllerDataAccessAspect RedundantControllerAspect::Access() const {
    return RedundantControllerDataAccessAspect(controller_->GetCache());
}

bool RedundantControllerAspect::GetCapabilityA() const { return Access().GetCapabilityA(); }
bool RedundantControllerAspect::GetCapabilityB() const { return Access().GetCapabilityB(); }
bool RedundantControllerAspect::IsRedundant() const { return Access().GetRedundancyFlag(); }
bool RedundantControllerAspect::IsPairPrimary() const { return Access().GetPrimaryFlag(); }
bool RedundantControllerAspect::HasModeByte() const { return Access().GetMode() != 0; }
bool RedundantControllerAspect::GetSlotMatching() const { return Access().GetSlotMatching(); }

bool RedundantControllerAspect::IsDriveFailed(const QPhysicalDrive& drive) {
    // Both conditions are needed: a drive that is unhealthy for some other reason does not count
    // as failed.
    return !drive.IsHealthy() && drive.GetFaultList().Contains(kFaultDriveFailed);
}

bool RedundantControllerAspect::CheckRedundancy(QError& error) const {
    // Whatever the caller's error held before is overwritten, also when the status is 0.
    error = QError(Access().GetStatusCode());
    if (error.GetCode() == kFaultRedundancyInvalidDrive) {
        bool named = false;
        const QContainer<QPhysicalDrive>& drives = controller_->GetPhysicalDrives();
        // The index runs over the capacity, not the number of drives present, so empty positions
        // come back null and are skipped.
        for (uint16_t index = 0; index < drives.GetCapacity(); ++index) {
            const QPhysicalDrive* drive = drives.Get(index);
            // Failed drives are left out even if flagged, while an unhealthy drive without the
            // drive-failed fault can still be named.
            if (drive == nullptr || IsDriveFailed(*drive)) continue;
            if (DriveRedundancyFailureFlagAtom(drive->GetBus(), drive->GetTarget(), controller_->GetCache()).Value() ==
                0)
                continue;
            error.AddPhysicalDriveKey(drive->GetDeviceIndex());
            named = true;
        }
        // The controller key follows the drive keys and is added only if some drive was named;
        // otherwise the error carries the code alone.
        if (named) error.AddControllerKey(controller_->GetKeyValue());
    }
    return error.GetCode() != 0;
}

void RedundantControllerAspect::ReportPartnerIdentity(IControllerIdentityReceiver& receiver) const {
    controller_->DescribeStoredLocation(receiver);
}

bool IsRedundantPairCandidate(QScsiController& controller) {
    // The order matters: validity comes first, then the presence of the data, and only then are
    // parameter fields read.
    if (!controller.IsValid() || !controller.HasRedundancyData()) return false;
    const RedundantControllerAspect aspect(&controller);
    return (aspect.GetCapabilityA() || aspect.GetCapabilityB()) && aspect.IsRedundant();
}

// Matching partners.

uint8_t RedundantPredicate::PartnerSlotOf(uint8_t ownSlot, uint8_t firstSlot, uint8_t secondSlot) {
    // With slots 1 and 2, own slot 1 gives 2, own slot 2 gives 1 and own slot 5 gives 0, which the
    // predicate takes as no partner slot.
    if (ownSlot == firstSlot) return secondSlot;
    if (ownSlot == secondSlot) return firstSlot;
    return 0;
}

bool RedundantPredicate::IsEmptyIdentifier(const STRUCT& identifier) {
    // A buffer of length zero also counts as empty, because all_of is true for an empty range.
    return std::all_of(identifier.begin(), identifier.end(), [](unsigned char b) { return b == 0; });
}

// Everything needed from the first controller is copied here, so matching does not go back to it.
// Only the candidate's cache and slot are read later.
RedundantPredicate::RedundantPredicate(QScsiController& controller) {
    const RedundantControllerDataAccessAspect access(controller.GetCache());
    identifier_ = access.GetPairIdentifier();
    slotMatching_ = access.GetSlotMatching();
    partnerSlot_ = PartnerSlotOf(SlotOf(controller), access.GetFirstSlot(), access.GetSecondSlot());
}

bool RedundantPredicate::operator()(QScsiController& other) const {
    const RedundantControllerDataAccessAspect access(other.GetCache());
    const STRUCT partner = access.GetPartnerIdentifier();
    // The candidate's partner identifier is compared with the first controller's own pair
    // identifier. Without the empty check, two controllers that both report zeros would match.
    if (!IsEmptyIdentifier(partner) && partner == identifier_) return true;
    // The slot route needs slot matching on both sides. For example, a first controller in slot 1
    // of the pair 1 and 2 expects its partner in slot 2; a partner slot of 0 never matches.
    return slotMatching_ && access.GetSlotMatching() && partnerSlot_ != 0 && partnerSlot_ == SlotOf(other);
}

// The extractor.

RedundantPairExtractor::RedundantPairExtractor() { Reset(); }
RedundantPairExtractor::~RedundantPairExtractor() = default;

void RedundantPairExtractor::Reset() {
    // Replacing the lists drops all copies set aside earlier; they are not put back into any
    // container.
    queue_ = std::make_unique<std::list<QScsiController*>>();
    kept_ = std::make_unique<std::list<QScsiController>>();
}

void RedundantPairExtractor::PairQueue(Controllers& first, Controllers& second) {
    while (!queue_->empty()) {
        QScsiController* x = queue_->front();
        // Taking x off before the search keeps it from matching itself, and as each round removes
        // at least one entry, the loop ends.
        queue_->pop_front();
        const RedundantPredicate matches(*x);
        const auto y =
            std::find_if(queue_->begin(), queue_->end(), [&matches](QScsiController* c) { return matches(*c); });
        if (y == queue_->end()) {
            TreatAsLone(*x, first, second);
            continue;
        }
        // The pointer is saved before the erase makes the iterator invalid. The partner leaves the
        // queue so that it is not handled again as a lone controller, and before Pair can remove
        // it from the containers.
        QScsiController* partner = *y;
        queue_->erase(y);
        Pair(*x, *partner, first, second);
    }
}

void RedundantPairExtractor::Pair(QScsiController& x, QScsiController& y, Controllers& first, Controllers& second) {
    QScsiController* primary = &x;
    QScsiController* secondary = &y;
    const bool xPrimary = IsPrimary(x);
    const bool yPrimary = IsPrimary(y);
    if (!xPrimary && yPrimary) std::swap(primary, secondary);
    // Both or neither claiming to be primary leaves the roles open, and the lower key then wins:
    // keys 7 and 4 make 4 the primary. One clear claim decides regardless of the keys.
    const bool undecided = xPrimary == yPrimary;
    if (undecided && secondary->GetKeyValue() < primary->GetKeyValue()) std::swap(primary, secondary);
    // Both keys are read now because the secondary may no longer exist once the containers have
    // been changed.
    const uint16_t primaryKey = primary->GetKeyValue();
    const uint16_t secondaryKey = secondary->GetKeyValue();
    // Each container has its own entry for the primary, so the fault and the partner link are
    // recorded on each entry found. A container without the primary is skipped, but the secondary
    // is still removed from it below.
    for (Controllers* container : {&first, &second}) {
        if (!container->Contains(primaryKey)) continue;
        QScsiController* entry = container->At(primaryKey);
        if (undecided) entry->AddRedundancyFault(kRedundancyFaultIndex);
        // This must come before the copy into the kept list, so that the copy carries the partner
        // record.
        secondary->RecordAsPartnerOf(*entry);
        entry->RecordAsPartnerOf(*secondary);
    }
    // The secondary may live in one of the containers: copy it before it goes.
    kept_->push_back(*secondary);
    // If the secondary pointer led into a container, it must not be used from here on.
    first.Remove(secondaryKey);
    second.Remove(secondaryKey);
}

void RedundantPairExtractor::TreatAsLone(QScsiController& x, Controllers& first, Controllers& second) {
    const RedundantControllerAspect aspect(&x);
    // A lone controller gets the fault if it is not the primary. A primary gets it only when its
    // status is 293 and slot matching is off; with any other status it stays unmarked.
    bool notEditable = !aspect.IsPairPrimary();
    if (!notEditable) {
        QError status;
        aspect.CheckRedundancy(status);
        notEditable = status.GetCode() == kFaultRedundancyIclNotEstablished && !aspect.GetSlotMatching();
    }
    if (!notEditable) return;
    const uint16_t key = x.GetKeyValue();
    for (Controllers* container : {&first, &second})
        if (container->Contains(key)) container->At(key)->AddRedundancyFault(kRedundancyFaultIndex);
}

void RedundantPairExtractor::ExtractAll(Controllers& first, Controllers& second) {
    // Secondaries from an earlier run go back first, so pairing starts from the full set and the
    // roles can change. The kept list is cleared only after both containers have them.
    for (const QScsiController& kept : *kept_) {
        first.Add(kept);
        second.Add(kept);
    }
    kept_->clear();
    queue_->clear();
    // Candidates come from the second container alone; the first is only updated by key.
    for (auto& [key, controller] : second.GetEntries()) {
        QScsiController* candidate = second.At(key);
        if (IsRedundantPairCandidate(*candidate)) queue_->push_back(candidate);
    }
    // Pairing waits until the loop is done, since it removes entries from the container being
    // walked.
    PairQueue(first, second);
    queue_->clear();
}

void RedundantPairExtractor::ExtractPair(QScsiController& a, QScsiController& b, Controllers& first,
                                         Controllers& second) {
    const auto keptWith = [this](uint16_t key) {
        return std::find_if(kept_->begin(), kept_->end(),
                            [key](const QScsiController& c) { return c.GetKeyValue() == key; });
    };
    // At most one of the two is put back, b being tried first. The stale copy is dropped and the
    // caller's object goes into the containers in its place.
    if (const auto kept = keptWith(b.GetKeyValue()); kept != kept_->end()) {
        kept_->erase(kept);
        first.Add(b);
        second.Add(b);
    } else if (const auto keptA = keptWith(a.GetKeyValue()); keptA != kept_->end()) {
        kept_->erase(keptA);
        first.Add(a);
        second.Add(a);
    }
    queue_->clear();
    // The queue points at the caller's objects, so a partner record on the secondary also changes
    // the object passed in. If neither is a candidate, nothing is paired.
    if (IsRedundantPairCandidate(a)) queue_->push_back(&a);
    if (IsRedundantPairCandidate(b)) queue_->push_back(&b);
    PairQueue(first, second);
    queue_->clear();
}

void RedundantPairExtractor::ExtractOne(QScsiController& a, Controllers& first, Controllers& second) {
    if (!IsRedundantPairCandidate(a)) return;
    queue_->clear();
    // With a single entry no partner can be found, so this always ends in TreatAsLone; the kept
    // list is not searched.
    queue_->push_back(&a);
    PairQueue(first, second);
}

void RedundantPairExtractor::CopyExtracted(Controllers& container) const {
    // The kept list stays as it is, so the controllers remain set aside.
    for (const QScsiController& kept : *kept_) container.Add(kept);
}

bool RedundantPairExtractor::HasPartner(QScsiController& controller) const {
    if (!IsRedundantPairCandidate(controller)) return false;
    const RedundantPredicate matches(controller);
    // Only the controllers set aside are searched, so a primary finds its secondary here. The cast
    // is there because the predicate takes a non-const reference.
    return std::any_of(kept_->begin(), kept_->end(),
                       [&matches](const QScsiController& c) { return matches(const_cast<QScsiController&>(c)); });
}

QScsiController RedundantPairExtractor::GetPartner(QScsiController& controller) const {
    const RedundantPredicate matches(controller);
    for (QScsiController& kept : *kept_)
        if (matches(kept)) return kept;
    // No match gives a default-constructed controller. Unlike HasPartner, this method does not
    // check that the argument is a candidate.
    return QScsiController();
}

void RedundantPairExtractor::RemoveExtracted(uint16_t key) {
    // Drops the copy without returning it to a container; an unknown key changes nothing.
    kept_->remove_if([key](const QScsiController& c) { return c.GetKeyValue() == key; });
}
