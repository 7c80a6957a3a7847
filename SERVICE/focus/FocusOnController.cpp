// The values of a focus that ends at the controller.
#include <map>
#include <memory>

#include "atoms/ControllerFields.h"
#include "base/FocusKeys.h"
#include "base/ValueConversions.h"
#include "commands/controller/IControllerIdentityReceiver.h"
#include "common/ControllerValues.h"
#include "common/ServiceChecks.h"
#include "focus/FocussableIDGetService.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/arrays/QArray.h"
#include "model/parts/QCacheRatio.h"
#include "model/devices/QHostController.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/controller/RedundantController.h"
#include "values/QError.h"

namespace Service {
namespace {

// This is the level code dpsStatus passes to the controller's raid table. It belongs to that
// table's numbering, so it must change only together with the table.
constexpr int kDualParityCode = 5;

// The three texts of an identity's Fibre Channel address.
class LocalAlpaHelper : public IControllerIdentityReceiver {
public:
    void ReceiveSlotNumber(const std::string&) override {}
    void ReceivePciLocation(const std::string& domain, const std::string& area, const std::string& port) override {
        // The three parts always arrive in one call. If the call never comes, all three stay
        // empty, and the values built on them are empty texts.
        domain_ = domain;
        area_ = area;
        port_ = port;
    }
    void ReceiveOther(const std::string&) override {}

    std::string domain_;
    std::string area_;
    std::string port_;
};

// The slot text of the host adapter's identity, appended.
class HostSlotReceiver : public IControllerIdentityReceiver {
public:
    explicit HostSlotReceiver(std::string& slot) : slot_(slot) {}
    // Appends instead of assigning, unlike LocalSlotReceiver: if the description sent "1" and then
    // "2", the text here would end as "12", there as "2".
    void ReceiveSlotNumber(const std::string& slot) override { slot_ += slot; }
    void ReceivePciLocation(const std::string&, const std::string&, const std::string&) override {}
    void ReceiveOther(const std::string&) override {}

private:
    // Refers to a string of the caller, which must outlive the receiver; hbaSlot therefore
    // declares the string first.
    std::string& slot_;
};

// The world-wide-name text of the host adapter's identity.
class HostWorldWideNameReceiver : public IControllerIdentityReceiver {
public:
    explicit HostWorldWideNameReceiver(std::string& name) : name_(name) {}
    void ReceiveSlotNumber(const std::string&) override {}
    void ReceivePciLocation(const std::string&, const std::string&, const std::string&) override {}
    void ReceiveOther(const std::string&) override {}
    // This callback has a default in the interface, as the other receivers here do not override
    // it. A new receiver that needs the identity text must override it explicitly or it will
    // silently get nothing.
    void ReceiveIdentityText(const std::string& name) override { name_ = name; }

private:
    std::string& name_;
};

// Whether the partner's identity carries a whole address.
class LocalALPAReceiver : public IControllerIdentityReceiver {
public:
    void ReceiveSlotNumber(const std::string&) override {}
    void ReceivePciLocation(const std::string& domain, const std::string& area, const std::string& port) override {
        // One empty part is enough to make the address incomplete: domain "1", area "2" and an
        // empty port give false. Each call overwrites the previous result.
        complete_ = !domain.empty() && !area.empty() && !port.empty();
    }
    void ReceiveOther(const std::string&) override {}

    // Starts as false, so a partner that reports no location counts as having no whole address.
    bool complete_ = false;
};

// The partner's slot text.
class LocalSlotReceiver : public IControllerIdentityReceiver {
public:
    // Assigns, so the last slot text reported is the one kept.
    void ReceiveSlotNumber(const std::string& slot) override { slot_ = slot; }
    void ReceivePciLocation(const std::string&, const std::string&, const std::string&) override {}
    void ReceiveOther(const std::string&) override {}

    std::string slot_;
};

// Precondition for the values below that use it: the focus must lead to a controller, as the
// pointer is dereferenced directly. The reference is not const because the physical drives are
// walked through a non-const container.
QScsiController& Controller(const FocussableIDGetServiceImpl& service) { return *service.GetController(); }

// Asks the controller to describe its own location and returns the three parts by value. Port,
// area and domain each call it separately, so every one of them repeats the description.
LocalAlpaHelper OwnAddress(const FocussableIDGetServiceImpl& service) {
    LocalAlpaHelper address;
    Controller(service).DescribeLocation(address);
    return address;
}

// The counterpart of OwnAddress for the host adapter: the same receiver, filled by
// DescribeHostLocation. Swapping the two calls would compile and show the wrong side's address.
LocalAlpaHelper HostAddress(const FocussableIDGetServiceImpl& service) {
    LocalAlpaHelper address;
    Controller(service).DescribeHostLocation(address);
    return address;
}

// Runs fn on the controller's redundant-controller aspect; the empty answer
// when there is none.
template <class Fn>
auto WithRedundantAspect(const FocussableIDGetServiceImpl& service, Fn fn) {
    // The handle must live until fn has returned, because the next line takes a plain pointer out
    // of it.
    const AspectHandle<RedundantControllerAspect> held = Controller(service).GetRedundantControllerAspect();
    const RedundantControllerAspect* aspect = held.Get();
    // The call inside decltype is never executed; it only gives the type, so a null aspect does no
    // harm here. The braces then set the empty answer: false for a bool, zero for a number, an
    // empty string for a text.
    decltype(fn(*aspect)) answer{};
    if (aspect != nullptr) answer = fn(*aspect);
    return answer;
}

// A field without a buffer becomes an empty text. The test is needed because a std::string must
// not be built from a null pointer.
std::string FieldText(const STRING& text) { return text.GetBuffer() ? std::string(text.GetBuffer()) : ""; }

// Adapts the check, which takes a reference, to the drive pointers that AnyOf and the key
// collector pass in. The pointers must not be null.
bool IsUnassigned(const QPhysicalDrive* drive) { return IsUnassignedPhysicalDrive(*drive); }

template <class Drives>
auto PhysicalDrivesBegin(Drives& drives) {
    return QContainerIterator<QPhysicalDrive>::Begin(drives);
}
template <class Drives>
auto PhysicalDrivesEnd(Drives& drives) {
    return QContainerIterator<QPhysicalDrive>::End(drives);
}

}  // namespace

// Gives three answers: None when the controller cannot do this raid level at all, otherwise Enable
// or Disable from the support value. A caller should not read None as Disable.
FocusInt FocusOnController::dpsStatus(const Impl& service) const {
    QScsiController& controller = Controller(service);
    // The table is created for this call and owned here, so it is freed on each return path.
    const std::unique_ptr<ControllerRaidTable> family = controller.CreateRaidTable();
    // The pointer is tested first, because a controller may come without a table. The support
    // value is not read unless the level is there.
    if (!family || !family->HasLevel(kDualParityCode)) return Choice::kNone;
    return ExtractValue(controller, DoubleParityShieldSupportValue{}) != 0 ? Choice::kEnable : Choice::kDisable;
}

FocusText FocusOnController::alpaPort(const Impl& service) const { return OwnAddress(service).port_; }
FocusText FocusOnController::area(const Impl& service) const { return OwnAddress(service).area_; }
FocusText FocusOnController::domain(const Impl& service) const { return OwnAddress(service).domain_; }

FocusText FocusOnController::arrayCount(const Impl& service) const {
    return ExtractDecimalText(Controller(service), ArrayCountValue{});
}

FocusText FocusOnController::batteryPackCount(const Impl&) const {
    return std::to_string(CacheModuleBitCountAtom().Value());
}

// The answer rests on the cache module's presence value alone: zero gives Failed, any other value
// Normal.
FocusInt FocusOnController::batteryStatus(const Impl& service) const {
    return ExtractValue(Controller(service), CacheModulePresentValue{}) != 0 ? Choice::kNormal : Choice::kFailed;
}

FocusText FocusOnController::boxname(const Impl& service) const { return ModelNameText(Controller(service)); }

FocusInt FocusOnController::busInterface(const Impl& service) const {
    // The type codes are not grouped in order: 10 and 12 are Pci64, yet 11 between them is Secz,
    // and 16 is Fcal in the middle of more Pci64 codes. A new code needs its own case; it cannot
    // be judged by its neighbours.
    switch (ExtractValue(Controller(service), ControllerTypeValue{})) {
        case 2: return Choice::kEisa;
        case 3:
        case 6:
        case 7:
        case 8:
        case 9: return Choice::kPci32;
        case 10:
        case 12:
        case 13:
        case 14:
        case 15:
        case 17:
        case 18:
        case 19:
        case 20: return Choice::kPci64;
        case 4:
        case 11: return Choice::kSecz;
        case 5:
        case 16: return Choice::kFcal;
        // A type without a case, such as 21, is not given up at once: if isFcal says yes the bus
        // is Fcal, otherwise it is unknown. For the listed types isFcal is not asked.
        default: return isFcal(service) == Choice::kYes ? Choice::kFcal : Choice::kUnknownChoice;
    }
}

FocusPercent FocusOnController::cacheRatio(const Impl& service) const {
    QCacheRatio ratio;
    Controller(service).GetCacheRatio(ratio);
    // Both percentages travel in one number, read in the low byte and write in the next. For 25
    // read and 75 write this gives 25 + 75 * 256 = 19225. The masks keep a read value above 255
    // from spilling into the write byte.
    return FocusPercent((ratio.GetReadPercent() & 0xFF) | ((ratio.GetWritePercent() & 0xFF) << 8));
}

FocusInt FocusOnController::cacheStatus(const Impl&) const {
    return CacheStatusToChoice(CacheStatusBitsAtom().Value());
}

FocusInt FocusOnController::cacheSizesReported(const Impl& service) const {
    return BoolToYesNo(Controller(service).GetInformationFlag());
}

FocusText FocusOnController::raidArraySerialNumber(const Impl&) const {
    return FieldText(SubsystemModelNameAtom().Value());
}

FocusInt FocusOnController::controllerName(const Impl& service) const {
    return ControllerNameChoice(Controller(service));
}

FocusInt FocusOnController::expandPriority(const Impl&) const { return PriorityToChoice(ExpandPriorityAtom().Value()); }
FocusInt FocusOnController::rebuildPriority(const Impl&) const {
    return PriorityToChoice(RebuildPriorityAtom().Value());
}

FocusText FocusOnController::fwVer(const Impl&) const { return FieldText(IdFirmwareRevisionAtom().Value()); }

FocusInt FocusOnController::hasBoxname(const Impl& service) const { return IsExternalChoice(Controller(service)); }

FocusInt FocusOnController::hasLdrives(const Impl& service) const {
    return BoolToYesNo(HasLogicalDriveCheck(Controller(service)));
}

FocusInt FocusOnController::hasNoticeableChange(const Impl& service) const {
    return HasAnyStateOf(Controller(service));
}

FocusInt FocusOnController::hasValidPartition(const Impl& service) const {
    return BoolToYesNo(HasValidPartitionCheck(Controller(service)));
}

FocusInt FocusOnController::hasRemoteDeviceBus(const Impl& service) const {
    return RemoteDeviceBusChoice(Controller(service));
}

FocusInt FocusOnController::hasSlot(const Impl& service) const { return HasSlotChoice(Controller(service)); }

FocusInt FocusOnController::hasSwvrSectors(const Impl& service) const {
    return BoolToYesNo(HasSwvrSectorsCheck(Controller(service)));
}

FocusText FocusOnController::hwRev(const Impl& service) const {
    // AppendCharacter adds to an existing string, so the revision starts empty and ends up with
    // only what is appended.
    std::string revision;
    return AppendCharacter(revision, ExtractValue(Controller(service), IdentifyByte40Value{}));
}

FocusText FocusOnController::hbaAlpaPort(const Impl& service) const { return HostAddress(service).port_; }
FocusText FocusOnController::hbaArea(const Impl& service) const { return HostAddress(service).area_; }
FocusText FocusOnController::hbaDomain(const Impl& service) const { return HostAddress(service).domain_; }

// A host controller of the system board kind is reported as None, while any other kind keeps its
// converted choice.
FocusInt FocusOnController::hbaName(const Impl& service) const {
    const FocusInt choice = HostAdapterKindToChoice(Controller(service).GetHostController().GetType());
    return choice == Choice::kSystemBoard ? Choice::kNone : choice;
}

FocusText FocusOnController::hbaSlot(const Impl& service) const {
    std::string slot;
    // The receiver writes straight into the local string, so the text is ready once
    // DescribeHostLocation returns. Without a slot report it stays empty.
    HostSlotReceiver receiver(slot);
    Controller(service).DescribeHostLocation(receiver);
    return slot;
}

FocusText FocusOnController::hbaWwId(const Impl& service) const {
    std::string name;
    HostWorldWideNameReceiver receiver(name);
    Controller(service).DescribeHostLocation(receiver);
    return name;
}

// The question is turned round: it looks for a drive that is unassigned, and a single one makes
// the answer No.
FocusInt FocusOnController::ifAllDrivesAssigned(const Impl& service) const {
    QContainer<QPhysicalDrive>& drives = Controller(service).GetPhysicalDrives();
    return BoolToYesNo(!AnyOf(PhysicalDrivesBegin(drives), PhysicalDrivesEnd(drives), IsUnassigned));
}

FocusInt FocusOnController::ifArrayAccPresent(const Impl&) const {
    return BoolToYesNo(CachePresenceAtom().Value() != 0);
}

FocusInt FocusOnController::isConfigured(const Impl& service) const {
    return BoolToYesNo(IsConfiguredCheck(Controller(service)));
}

FocusInt FocusOnController::isFcal(const Impl& service) const { return IsFibreAttachedChoice(Controller(service)); }
FocusInt FocusOnController::isRedundant(const Impl& service) const { return RedundantChoice(Controller(service)); }
FocusInt FocusOnController::isSlotEmbedded(const Impl& service) const { return IsEmbeddedChoice(Controller(service)); }
FocusInt FocusOnController::isSlotUnknown(const Impl& service) const {
    return IsLocationUnknownChoice(Controller(service));
}

FocusText FocusOnController::ldriveCount(const Impl& service) const {
    return ExtractDecimalText(Controller(service), LogicalDriveCountValue{});
}

// Builds one flat list in which drive number and name alternate, so callers must read it in pairs.
// The names are first gathered from all arrays and then written out in a second pass.
FocusTextList FocusOnController::ldriveOsMap(const Impl& service) const {
    // The map sorts by drive number, so the order of the list does not depend on which array holds
    // a drive.
    std::map<int, std::string> names;
    const QScsiController::Arrays& arrays = Controller(service).GetArrays();
    // The loop runs over the capacity, not over a count of arrays, because slots can be empty; the
    // null test below skips those.
    for (std::uint16_t slot = 0; slot < arrays.GetCapacity(); ++slot) {
        const QArray* array = arrays.Get(slot);
        if (array == nullptr) continue;
        const QArray::LogicalDrives& drives = array->GetLogicalDrives();
        const auto& labels = drives.GetLabels();
        for (std::uint16_t i = 0; i < labels.GetCount(); ++i) {
            // The labels, not the loop index, address the drives: i counts through the labels, and
            // each label is the key to look up.
            const QLogicalDrive* drive = drives.Get(labels.GetLabel(i));
            // The null test must come first, as it protects the call after it. Drives that are not
            // configured get no entry.
            if (drive == nullptr || !drive->IsConfigured()) continue;
            std::string name = GetLogicalDriveStructureText(*drive);
            // Drives without a name are left out, so the list holds no pair with an empty name.
            // Should two drives carry the same number, the later one replaces the earlier.
            if (!name.empty()) names[drive->GetNumber()] = std::move(name);
        }
    }
    FocusTextList map;
    for (auto& [number, name] : names) {
        // Numbers are stored from zero and shown from one. Drive 2 named "B" found before drive 0
        // named "A" gives the list "1", "A", "3", "B".
        map.push_back(std::to_string(number + 1));
        // Moving the name out is fine because the map is local and not read again; this is why the
        // loop binds non-const references.
        map.push_back(std::move(name));
    }
    return map;
}

// Both slot texts are empty whatever the controller is; slot() delivers the slot number.
FocusText FocusOnController::slotText(const Impl&) const { return ""; }
FocusText FocusOnController::slotTextAlt(const Impl&) const { return ""; }

FocusText FocusOnController::pdriveCount(const Impl& service) const {
    return ExtractDecimalText(Controller(service), PhysicalDriveCountValue{});
}

FocusTextList FocusOnController::pdriveChoices(const Impl& service) const {
    QContainer<QPhysicalDrive>& drives = Controller(service).GetPhysicalDrives();
    return CollectFocusKeys(PhysicalDrivesBegin(drives), PhysicalDrivesEnd(drives));
}

FocusTextList FocusOnController::unassignedPdrives(const Impl& service) const {
    QContainer<QPhysicalDrive>& drives = Controller(service).GetPhysicalDrives();
    FocusKeyList keys;
    // The collector fills keys during the walk and takes only the drives IsUnassigned accepts,
    // whereas pdriveChoices lists the same range without a filter.
    WalkFocusKeys(PhysicalDrivesBegin(drives), PhysicalDrivesEnd(drives), MakeFocusKeyCollector(keys, IsUnassigned));
    return keys;
}

FocusQuad FocusOnController::readCacheSize(const Impl& service) const {
    return ExtractValue(Controller(service), ReadCacheSizeValue{});
}
FocusQuad FocusOnController::writeCacheSize(const Impl& service) const {
    return ExtractValue(Controller(service), WriteCacheSizeValue{});
}
FocusQuad FocusOnController::totalMemorySize(const Impl& service) const {
    return ExtractValue(Controller(service), CacheSize222Value{});
}

// Without a redundant aspect the answer is the zero of the empty answer, not Normal; Normal needs
// an aspect whose check finds nothing.
FocusInt FocusOnController::redundancyStatus(const Impl& service) const {
    return WithRedundantAspect(service, [](const RedundantControllerAspect& aspect) {
        QError error;
        // A false result means there is nothing to report, so error is read only after true.
        if (!aspect.CheckRedundancy(error)) return Choice::kNormal;
        const FocusInt choice = ErrorCodeToChoice(error.GetCode());
        // The general conversion can yield Expanding; for redundancy this is shown as temporarily
        // disabled, and all other choices pass unchanged.
        return choice == Choice::kExpanding ? Choice::kTempDisable : choice;
    });
}

// A missing aspect gives false from WithRedundantAspect and so ends as Failed, the same answer as
// a partner with an incomplete address.
FocusInt FocusOnController::redundantPath(const Impl& service) const {
    const bool complete = WithRedundantAspect(service, [](const RedundantControllerAspect& aspect) {
        LocalALPAReceiver receiver;
        aspect.ReportPartnerIdentity(receiver);
        return receiver.complete_;
    });
    return complete ? Choice::kNormal : Choice::kFailed;
}

FocusText FocusOnController::redundantSlot(const Impl& service) const {
    return WithRedundantAspect(service, [](const RedundantControllerAspect& aspect) {
        LocalSlotReceiver receiver;
        aspect.ReportPartnerIdentity(receiver);
        // The text is returned by value, since the receiver ends with the lambda. A controller
        // without the aspect gives an empty text, just like a partner that reports no slot.
        return receiver.slot_;
    });
}

FocusInt FocusOnController::redundantType(const Impl& service) const {
    return RedundantTypeChoice(Controller(service));
}

FocusText FocusOnController::serialNumber(const Impl&) const { return SubsystemSerialText(); }
FocusText FocusOnController::slot(const Impl& service) const { return SlotNumberText(Controller(service)); }

FocusText FocusOnController::surfaceScanDelay(const Impl& service) const {
    return FormatLongLong(Controller(service).GetSurfaceAnalysisDelay());
}

FocusText FocusOnController::wwId(const Impl& service) const { return WorldWideNameText(Controller(service)); }

}  // namespace Service
