// The controller summary: what a node recorded of its controller at its last
// rebuild, compared with a fresh copy to say what changed since.
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QControllerSummary.h"

#include <cstring>

#include "atoms/ControllerFields.h"
#include "atoms/LogicalDriveConfigFields.h"
#include "atoms/LogicalDriveStatusFields.h"
#include "atoms/RedundancyAccessFields.h"
#include "model/node/access/AccessControlList.h"
#include "model/node/controller/QScsiController.h"
#include "model/parts/ValueHolders.h"

namespace {

// Compares the objects as they lie in memory, so T should be a flat record: padding counts, and a
// pointer inside would be compared by address.
template <class T>
bool SameBytes(const T& a, const T& b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// The lengths are compared first, which keeps memcmp from reading past the end of the shorter
// text.
bool SameText(const STRING& a, const STRING& b) {
    return a.GetLength() == b.GetLength() && std::memcmp(a.GetBuffer(), b.GetBuffer(), size_t(a.GetLength())) == 0;
}

}  // namespace

QControllerSummary::QControllerSummary() = default;

QControllerSummary::QControllerSummary(QScsiController& controller) {
    // Read builds its atoms without naming a cache, so the controller has to be the current one
    // before Read runs.
    ActiveControllerGuard guard(controller);
    Read(controller, recorded_);
    summaryKey_ = controller.GetKey();
    ForEachArray(
        controller,
        [this](QArray& array) {
            // Drives are recorded in one container for the whole controller, not per array, which
            // lets CompareLogicalDrives look them up by number alone.
            ForEachLogicalDrive(
                array, [this](const QLogicalDrive& drive) { recordedDrives_.Add(QLogicalDriveSummary(drive)); });
            recordedArrays_.Add(QArraySummary(array));
        },
        WalkOrder::kByLabel);
}

QControllerSummary::QControllerSummary(const QControllerSummary& other) = default;

QControllerSummary& QControllerSummary::operator=(const QControllerSummary& other) = default;

QControllerSummary::~QControllerSummary() = default;

// Only the key counts: two summaries of the same controller are equal even when their readings
// differ.
bool QControllerSummary::operator==(const QControllerSummary& other) const { return summaryKey_ == other.summaryKey_; }

// Fills one reading from the current controller. The constructor and Refresh both use it, so the
// recorded and the fresh values are gathered by the same steps and can be compared field by field.
void QControllerSummary::Read(QScsiController& controller, Reading& out) {
    out.key = controller.GetKey();
    WordValue type;
    LongValue readSize, writeSize;
    ByteValue external;
    controller.GetControllerType(type).GetReadCacheSize(readSize).GetWriteCacheSize(writeSize).GetIsExternal(external);
    out.type = type.Get();
    out.identifyByte = IdIdentityByteAtom().Value();
    out.cacheStatusWord = static_cast<uint32_t>(CacheDisableMaskAtom().Value());
    out.parameter15 = ExpandPriorityAtom().Value();
    out.parameter14 = RebuildPriorityAtom().Value();
    out.readCacheSize = readSize.Get();
    out.writeCacheSize = writeSize.Get();
    out.cachePresent = CachePresenceAtom().Value() != 0;
    out.external = external.Get() != 0;
    out.parameterBit = controller.GetHasParameterBit125() && controller.ReadParameterBit125() ? 1 : 0;
    // The name is read for external controllers only; otherwise it keeps its default, and two such
    // readings compare as equal.
    if (out.external) {
        StringValue name;
        controller.GetModelName(name);
        out.modelName = name.Get();
    }
    const ContextHandle context = controller.GetContextHandle();
    if (context.Get() != nullptr && QACLFactory(*context.Get()).IsSspSupported()) {
        out.connectionNames = ConnectionNamesAtom().Value();
        // The access list needs more than SSP support, so its presence is noted separately. The
        // error is dropped because a refusal here just means there is no list to record.
        QError ignored;
        if (controller.CanUseSsp2(ignored)) {
            out.accessList = Ssp2AccessListAtom().Value();
            out.accessListPresent = 1;
        }
    }
    out.surfaceDelay = controller.GetSurfaceAnalysisDelay();
    if (controller.SupportsHostModes()) out.hostAttributes = HostAttributesAtom().Value();
}

// Compares the present state with the recorded one and rebuilds the flags. The recorded values are
// left untouched, so a second call measures from the same starting point, not from the previous
// refresh.
void QControllerSummary::Refresh(QScsiController& controller) {
    // Declared before the copy, the guard is destroyed after it, so it outlasts all use of the
    // activated copy.
    ActiveControllerGuard guard;
    QScsiController copy(controller);
    copy.Activate();
    Reading fresh;
    Read(copy, fresh);

    flags_ = 0;
    // Tells of the recorded reading, not the fresh one: a cache that has since gone still sets
    // this flag.
    if (recorded_.cachePresent) SetFlag(CacheRecorded, 1);
    if (fresh.key == recorded_.key && fresh.type == recorded_.type && fresh.identifyByte == recorded_.identifyByte &&
        fresh.cachePresent == recorded_.cachePresent && fresh.external == recorded_.external)
        SetFlag(SameController, 1);

    const Reading& was = recorded_;
    // Gathers the differences that count as a changed setting. The finer flags below repeat some
    // of these tests, so each of them comes with SettingsChanged; a changed parameterBit has no
    // finer flag.
    const bool settingChanged = fresh.parameter15 != was.parameter15 || fresh.parameter14 != was.parameter14 ||
                                fresh.readCacheSize != was.readCacheSize ||
                                fresh.writeCacheSize != was.writeCacheSize ||
                                !SameText(fresh.modelName, was.modelName) || fresh.parameterBit != was.parameterBit ||
                                !SameBytes(fresh.connectionNames, was.connectionNames);
    if (settingChanged) SetFlag(SettingsChanged, 1);
    if (fresh.parameter14 != was.parameter14) SetFlag(RebuildPriorityChanged, 1);
    if (fresh.parameter15 != was.parameter15) SetFlag(ExpandPriorityChanged, 1);
    if (fresh.readCacheSize != was.readCacheSize || fresh.writeCacheSize != was.writeCacheSize)
        SetFlag(CacheRatioChanged, 1);
    if (!SameText(fresh.modelName, was.modelName)) SetFlag(BoxNameChanged, 1);
    if (!SameBytes(fresh.connectionNames, was.connectionNames)) SetFlag(ConnectionNamesChanged, 1);
    // Compared only when the fresh reading obtained a list; otherwise a default-filled list could
    // pass for a change.
    if (fresh.accessListPresent != 0 && !SameBytes(fresh.accessList, recorded_.accessList)) {
        SetFlag(AccessListChanged, 1);
        SetFlag(SettingsChanged, 1);
    }
    if (copy.SupportsHostModes() && !SameBytes(fresh.hostAttributes, recorded_.hostAttributes)) {
        SetFlag(HostAttributesChanged, 1);
        SetFlag(SettingsChanged, 1);
    }
    if (fresh.surfaceDelay != recorded_.surfaceDelay) {
        SetFlag(SurfaceDelayChanged, 1);
        SetFlag(SettingsChanged, 1);
    }
    if (fresh.cacheStatusWord != recorded_.cacheStatusWord) SetFlag(ConfigurationChanged, 1);

    CompareLogicalDrives(copy);
    // Arrays are compared only for the same controller; otherwise ArrayChanged and ArrayRemoved
    // stay clear.
    if (GetFlag(SameController)) CompareArrays(copy);

    QError ignored;
    if (copy.CheckLogicalDriveReorder(ignored)) {
        // The order is held against the slot numbers themselves, not against the recorded state.
        // Bytes 0, 1, 2 are the natural order; with 0, 2, 1 the loop stops at index 1. At most 32
        // entries are looked at, fewer when the data is shorter.
        const STRUCT order = DriveOrderAtom().Value();
        for (unsigned i = 0; i < 32 && i < order.GetLength(); ++i) {
            if (order.GetData()[i] != i) {
                SetFlag(OrderChanged, 1);
                SetFlag(ConfigurationChanged, 1);
                break;
            }
        }
    }
}

// Starts from a working copy of the recorded drives and takes out each one found again; what
// remains has gone. With 0, 1, 2 recorded and 0, 2, 3 found, 0 and 2 are refreshed from their
// records, 3 starts from an empty summary and 1 is marked deleted.
void QControllerSummary::CompareLogicalDrives(QScsiController& controller) {
    QSortedContainer<QLogicalDriveSummary> working(recordedDrives_);
    QSortedContainer<QLogicalDriveSummary> result;
    auto handle = [this, &result](const QLogicalDriveSummary& summary) {
        if (!summary.HasStatusBit(QLogicalDriveSummary::kExists)) return;
        result.Add(summary);
        // The mask leaves out bit 0: status 0x01 gives 0 and is no change, while 0x03 gives 2 and
        // sets the flag.
        if ((summary.GetStatus() & 0xFE) != 0) SetFlag(ConfigurationChanged, 1);
    };
    ForEachArray(
        controller,
        [&](QArray& array) {
            if (array.GetLogicalDrives().GetCount() != 0) SetFlag(HasLogicalDrives, 1);
            ForEachLogicalDrive(array, [&](const QLogicalDrive& drive) {
                QLogicalDriveSummary summary;
                if (working.Contains(drive.GetNumber())) {
                    summary = working.GetCopy(drive.GetNumber());
                    working.RemoveAt(drive.GetNumber());
                }
                summary.Refresh(drive);
                handle(summary);
            });
        },
        WalkOrder::kByLabel);
    // Must run after the walk, since until then the working copy still holds drives that have not
    // been visited.
    for (uint16_t number = 0; number < kContainerCapacity<QLogicalDriveSummary>; ++number) {
        if (!working.Contains(number)) continue;
        QLogicalDriveSummary gone = working.GetCopy(number);
        gone.MarkDeleted();
        handle(gone);
    }
    changedDrives_ = result;
    for (uint16_t number = 0; number < kContainerCapacity<QLogicalDriveSummary>; ++number) {
        const QLogicalDriveSummary* summary = changedDrives_.Get(number);
        if (summary == nullptr || !summary->HasStatusBit(QLogicalDriveSummary::kExists)) continue;
        if (summary->HasStatusBit(QLogicalDriveSummary::kDeleted)) SetFlag(LogicalDriveRemoved, 1);
        if (summary->HasStatusBit(QLogicalDriveSummary::kRecreate)) SetFlag(LogicalDriveReconfigured, 1);
    }
}

// Works as CompareLogicalDrives does, matching by array number: arrays left in the working copy
// after the walk are marked removed.
void QControllerSummary::CompareArrays(QScsiController& controller) {
    QSortedContainer<QArraySummary> working(recordedArrays_);
    QSortedContainer<QArraySummary> result;
    auto handle = [this, &result](const QArraySummary& summary) {
        // Summaries that were not compared are dropped and so cannot raise a flag.
        if (!summary.IsCompared()) return;
        result.Add(summary);
        if (summary.HasNoDrives() || summary.DrivesAdded() || summary.DrivesRemoved()) {
            SetFlag(ArrayChanged, 1);
            SetFlag(ConfigurationChanged, 1);
        }
    };
    ForEachArray(
        controller,
        [&](QArray& array) {
            QArraySummary summary;
            if (working.Contains(array.GetNumber())) {
                summary = working.GetCopy(array.GetNumber());
                working.RemoveAt(array.GetNumber());
            }
            summary.Compare(array);
            handle(summary);
        },
        WalkOrder::kByLabel);
    for (uint16_t number = 0; number < kContainerCapacity<QArraySummary>; ++number) {
        if (!working.Contains(number)) continue;
        QArraySummary gone = working.GetCopy(number);
        gone.MarkRemoved();
        handle(gone);
    }
    changedArrays_ = result;
    for (uint16_t number = 0; number < kContainerCapacity<QArraySummary>; ++number) {
        const QArraySummary* summary = changedArrays_.Get(number);
        if (summary != nullptr && summary->IsCompared() && summary->IsRemoved()) SetFlag(ArrayRemoved, 1);
    }
}

// Hands out the list from the recorded reading; Refresh does not replace it.
Ssp2ACLEntriesData QControllerSummary::GetAccessList() const { return recorded_.accessList; }

// A flag is a bit position, not a mask: a flag of value 3 is read from the bit worth 8.
bool QControllerSummary::GetFlag(Flag flag) const { return (flags_ >> flag) & 1; }

void QControllerSummary::SetFlag(Flag flag, int value) {
    if (value != 0)
        flags_ |= 1u << flag;
    else
        flags_ &= ~(1u << flag);
}

// Priority, cache ratio, name, host attribute and surface delay changes need no test of their own,
// because Refresh sets SettingsChanged with each. ConfigurationChanged is not tested, since a
// changed order sets it too.
bool QControllerSummary::IsOnlyOrderChanged() const {
    return GetFlag(OrderChanged) && !GetFlag(LogicalDriveRemoved) && !GetFlag(LogicalDriveReconfigured) &&
           !GetFlag(SettingsChanged) && !GetFlag(ArrayChanged) && !GetFlag(ArrayRemoved) && !GetFlag(AccessListChanged);
}

DKey QControllerSummary::GetKey() const { return summaryKey_; }
// Changes the key used for equality and lookup, but not the one inside the recorded reading, which
// Refresh uses to decide SameController.
void QControllerSummary::SetKey(const DKey& key) { summaryKey_ = key; }
