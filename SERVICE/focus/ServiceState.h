// The states of the focused-item service: one operation per value it
// answers, in the order of its value table. The plain state answers the
// empty value of each kind; each focused kind overrides what applies to it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "values/QSignature.h"

namespace Service {

// A forward declaration is enough because the operations take the service by reference. The
// service's header includes this one and holds the states by value, so including it here would
// make a cycle.
class FocussableIDGetServiceImpl;

using FocusInt = std::int32_t;
using FocusQuad = std::uint64_t;
using FocusPercent = std::uint16_t;
using FocusTextList = std::vector<std::string>;
using FocusText = std::string;

// X(kind type, operation), in table order; an operation that answers two
// value ids stands once.
// clang-format off
#define VLM_FOCUS_OPERATIONS(X)                                                                              \
    X(FocusInt, actualWidth) X(FocusInt, dpsStatus) X(FocusText, alpaPort) X(FocusText, area)               \
    X(FocusText, arrayId) X(FocusText, arrayCount) X(FocusText, batteryPackCount) X(FocusInt, batteryStatus) \
    X(FocusText, bay) X(FocusText, box) X(FocusText, boxname) X(FocusText, bus) X(FocusInt, busInterface)    \
    X(FocusPercent, cacheRatio) X(FocusInt, cacheStatus) X(FocusInt, cacheSizesReported)                    \
    X(FocusText, raidArraySerialNumber) X(FocusInt, controllerName) X(FocusText, vlmProductId)              \
    X(FocusText, vlmVendorId) X(FocusText, cylinder) X(FocusText, domain) X(FocusQuad, driveSize)           \
    X(FocusPercent, expandPercentage) X(FocusInt, expandPriority) X(FocusTextList, failedPdrives)           \
    X(FocusText, fwVer) X(FocusText, ldriveNumber) X(FocusInt, hasBox) X(FocusInt, hasBoxname)              \
    X(FocusInt, hasLdrives) X(FocusInt, hasNoticeableChange) X(FocusInt, hasValidPartition)                 \
    X(FocusInt, hasRemoteDeviceBus) X(FocusInt, hasSlot) X(FocusInt, hasSpare) X(FocusInt, hasSwvrSectors)  \
    X(FocusText, head) X(FocusText, hwRev) X(FocusText, hbaAlpaPort) X(FocusText, hbaArea)                  \
    X(FocusText, hbaDomain) X(FocusInt, hbaName) X(FocusText, hbaSlot) X(FocusText, hbaWwId)                \
    X(FocusInt, ifAllDrivesAssigned) X(FocusInt, ifArrayAccPresent) X(FocusInt, isConfigured)               \
    X(FocusInt, isExpanding) X(FocusInt, isFcal) X(FocusInt, isRebuilding) X(FocusInt, isRedundant)         \
    X(FocusInt, isResourceVolume) X(FocusInt, isSlotEmbedded) X(FocusInt, isSlotUnknown)                    \
    X(FocusInt, isSourceVolume) X(FocusInt, isSpare) X(FocusInt, hasNoFailedPdrive) X(FocusText, ldriveId)  \
    X(FocusText, ldriveCount) X(FocusTextList, ldriveOsMap) X(FocusInt, ldriveVolumeType)                   \
    X(FocusInt, location) X(FocusInt, negotiatedWidth) X(FocusInt, osStatus) X(FocusText, slotText)         \
    X(FocusText, pdriveModel) X(FocusText, pdriveCount) X(FocusTextList, pdriveChoices)                     \
    X(FocusText, slotTextAlt) X(FocusInt, raid) X(FocusPercent, rebuildPercentage)                          \
    X(FocusQuad, readCacheSize) X(FocusInt, rebuildPriority) X(FocusInt, redundancyStatus)                  \
    X(FocusInt, redundantPath) X(FocusText, redundantSlot) X(FocusInt, redundantType) X(FocusText, scsiId)  \
    X(FocusText, sectorPerTrack) X(FocusText, serialNumber) X(FocusText, slot) X(FocusText, sourceVolume)   \
    X(FocusInt, replicaState) X(FocusTextList, sparePdrives) X(FocusInt, status) X(FocusQuad, stripe)       \
    X(FocusText, surfaceScanDelay) X(FocusQuad, totalMemorySize) X(FocusInt, transferSpeed)                 \
    X(FocusTextList, unassignedPdrives) X(FocusQuad, unusedSpaceSize) X(FocusQuad, writeCacheSize)          \
    X(FocusText, wwId)
// clang-format on

class ServiceState : public CSignature {
public:
    ServiceState() = default;
    // The service refers to its states by address through a ServiceState pointer, and a copy made
    // through that base type would lose the overrides of the focused kind.
    ServiceState(const ServiceState&) = delete;
    ServiceState& operator=(const ServiceState&) = delete;
    virtual ~ServiceState();

    // Forwards to the signature. The service's own IsValid asks this of the state currently
    // selected, not of all the states it holds.
    bool IsValid() const { return CSignature::IsValid(); }

// The service comes in as an argument, so a state need not store the focused object: it fetches it
// from the service on each call and follows a change of focus without being told.
#define VLM_STATE_OPERATION(Type, name) virtual Type name(const FocussableIDGetServiceImpl& service) const;
    // The same list also generates the base bodies and the forwarding methods of both service
    // classes. A new entry therefore appears in all of them, but it can be asked for by id only
    // after a row has been added to the method tables by hand.
    VLM_FOCUS_OPERATIONS(VLM_STATE_OPERATION)
#undef VLM_STATE_OPERATION
};

// The state of a focus that ends at the controller.
class FocusOnController : public ServiceState {
public:
    using Impl = FocussableIDGetServiceImpl;

    // The states derive from ServiceState and not from one another, so there is no fallback to a
    // higher level. With an array or a drive focused, this value is the plain 0 even though the
    // controller is known.
    FocusInt dpsStatus(const Impl& service) const override;
    FocusText alpaPort(const Impl& service) const override;
    FocusText area(const Impl& service) const override;
    FocusText domain(const Impl& service) const override;
    FocusText arrayCount(const Impl& service) const override;
    FocusText batteryPackCount(const Impl& service) const override;
    FocusInt batteryStatus(const Impl& service) const override;
    FocusText boxname(const Impl& service) const override;
    FocusInt busInterface(const Impl& service) const override;
    FocusPercent cacheRatio(const Impl& service) const override;
    // Answered here and in FocusOnLdrive under one value id, 38, so the focus decides whether the
    // controller's or the logical drive's cache is meant.
    FocusInt cacheStatus(const Impl& service) const override;
    FocusInt cacheSizesReported(const Impl& service) const override;
    FocusText raidArraySerialNumber(const Impl& service) const override;
    // An integer in spite of its name, and so listed with the integer rows; hbaName is the same.
    // Changing the return type would mean changing the operation list and the table as well.
    FocusInt controllerName(const Impl& service) const override;
    FocusInt expandPriority(const Impl& service) const override;
    // Shares value id 80 with the physical drive state, so the same question gives another
    // device's firmware once the focus moves down to a drive.
    FocusText fwVer(const Impl& service) const override;
    FocusInt hasBoxname(const Impl& service) const override;
    // This value and hasNoticeableChange, hasValidPartition and hasSwvrSectors are overridden in
    // all five focused states. A new focused state needs them too, or it will answer the plain 0
    // in place of a yes or no choice.
    FocusInt hasLdrives(const Impl& service) const override;
    FocusInt hasNoticeableChange(const Impl& service) const override;
    FocusInt hasValidPartition(const Impl& service) const override;
    FocusInt hasRemoteDeviceBus(const Impl& service) const override;
    FocusInt hasSlot(const Impl& service) const override;
    FocusInt hasSwvrSectors(const Impl& service) const override;
    FocusText hwRev(const Impl& service) const override;
    // The operations beginning with hba have value ids of their own, 101 for this one against 7
    // for alpaPort, so the two sets are separate questions and cannot stand in for each other.
    FocusText hbaAlpaPort(const Impl& service) const override;
    FocusText hbaArea(const Impl& service) const override;
    FocusText hbaDomain(const Impl& service) const override;
    FocusInt hbaName(const Impl& service) const override;
    FocusText hbaSlot(const Impl& service) const override;
    FocusText hbaWwId(const Impl& service) const override;
    FocusInt ifAllDrivesAssigned(const Impl& service) const override;
    FocusInt ifArrayAccPresent(const Impl& service) const override;
    // Also answered for an array and a logical drive, but not for a physical drive or a tape,
    // where the plain 0 comes back.
    FocusInt isConfigured(const Impl& service) const override;
    FocusInt isFcal(const Impl& service) const override;
    FocusInt isRedundant(const Impl& service) const override;
    FocusInt isSlotEmbedded(const Impl& service) const override;
    FocusInt isSlotUnknown(const Impl& service) const override;
    FocusText ldriveCount(const Impl& service) const override;
    FocusTextList ldriveOsMap(const Impl& service) const override;
    // slotText, slotTextAlt and slot are three operations with the ids 185, 195 and 213, so a
    // change to one does not carry over to the others.
    FocusText slotText(const Impl& service) const override;
    FocusText pdriveCount(const Impl& service) const override;
    // The array state overrides this as well, so the list depends on the focus; the drive and tape
    // states leave it empty.
    FocusTextList pdriveChoices(const Impl& service) const override;
    FocusText slotTextAlt(const Impl& service) const override;
    FocusQuad readCacheSize(const Impl& service) const override;
    FocusInt rebuildPriority(const Impl& service) const override;
    FocusInt redundancyStatus(const Impl& service) const override;
    FocusInt redundantPath(const Impl& service) const override;
    FocusText redundantSlot(const Impl& service) const override;
    FocusInt redundantType(const Impl& service) const override;
    // Of the other states only the tape's answers this, so a focused physical drive gives an empty
    // text.
    FocusText serialNumber(const Impl& service) const override;
    FocusText slot(const Impl& service) const override;
    FocusText surfaceScanDelay(const Impl& service) const override;
    FocusQuad totalMemorySize(const Impl& service) const override;
    FocusTextList unassignedPdrives(const Impl& service) const override;
    FocusQuad writeCacheSize(const Impl& service) const override;
    FocusText wwId(const Impl& service) const override;
};

// The state of a focus that ends at an array.
class FocusOnArray : public ServiceState {
public:
    using Impl = FocussableIDGetServiceImpl;

    // Answers two value ids, 13 and 246, so a change to its format shows under both.
    FocusText arrayId(const Impl& service) const override;
    FocusInt hasLdrives(const Impl& service) const override;
    FocusInt hasNoticeableChange(const Impl& service) const override;
    FocusInt hasSpare(const Impl& service) const override;
    FocusInt hasSwvrSectors(const Impl& service) const override;
    FocusInt hasValidPartition(const Impl& service) const override;
    FocusInt isConfigured(const Impl& service) const override;
    // Only this state overrides it. Under any other focus the answer is the plain 0, which says
    // nothing about failed drives.
    FocusInt hasNoFailedPdrive(const Impl& service) const override;
    FocusText ldriveCount(const Impl& service) const override;
    FocusTextList pdriveChoices(const Impl& service) const override;
    FocusTextList sparePdrives(const Impl& service) const override;
    // The controller state has no override, so status is the plain 0 with the controller focused
    // and a choice from the array level down.
    FocusInt status(const Impl& service) const override;
    FocusQuad unusedSpaceSize(const Impl& service) const override;
};

// The state of a focus that ends at a logical drive.
class FocusOnLdrive : public ServiceState {
public:
    using Impl = FocussableIDGetServiceImpl;

    // Counts from 0 and serves as the source of ldriveId, which parses this text back into a
    // number. It must therefore stay a plain decimal number.
    FocusText ldriveNumber(const Impl& service) const override;
    FocusText ldriveId(const Impl& service) const override;
    // Value id 65 is shared with the physical drive state. This state passes the drive's size on
    // without a status check, whereas a failed physical drive answers 0.
    FocusQuad driveSize(const Impl& service) const override;
    FocusText head(const Impl& service) const override;
    FocusText sectorPerTrack(const Impl& service) const override;
    FocusText cylinder(const Impl& service) const override;
    FocusQuad stripe(const Impl& service) const override;
    FocusInt raid(const Impl& service) const override;
    FocusInt cacheStatus(const Impl& service) const override;
    FocusInt status(const Impl& service) const override;
    // Holds focus keys, which can be given back to SetFocus to look at the failed drives one by
    // one.
    FocusTextList failedPdrives(const Impl& service) const override;
    // Like rebuildPercentage, carries two percentages in its 16 bits: the low byte is done and the
    // high byte is still to do.
    FocusPercent expandPercentage(const Impl& service) const override;
    FocusPercent rebuildPercentage(const Impl& service) const override;
    FocusInt isConfigured(const Impl& service) const override;
    FocusInt isExpanding(const Impl& service) const override;
    FocusInt isRebuilding(const Impl& service) const override;
    FocusInt hasValidPartition(const Impl& service) const override;
    FocusInt hasSwvrSectors(const Impl& service) const override;
    FocusInt hasNoticeableChange(const Impl& service) const override;
    FocusInt hasLdrives(const Impl& service) const override;
    // isResourceVolume and isSourceVolume call this and compare the choice, so a change to the
    // mapping changes their answers as well.
    FocusInt ldriveVolumeType(const Impl& service) const override;
    FocusInt isResourceVolume(const Impl& service) const override;
    FocusInt isSourceVolume(const Impl& service) const override;
    FocusText sourceVolume(const Impl& service) const override;
    FocusInt replicaState(const Impl& service) const override;
    FocusInt osStatus(const Impl& service) const override;
};

// The state of a focus that ends at a physical drive.
class FocusOnPdrive : public ServiceState {
public:
    using Impl = FocussableIDGetServiceImpl;

    // A failed drive answers kUnknownChoice here and for location, negotiatedWidth and
    // transferSpeed.
    FocusInt actualWidth(const Impl& service) const override;
    FocusText bay(const Impl& service) const override;
    FocusText box(const Impl& service) const override;
    FocusText bus(const Impl& service) const override;
    // Depends on status: whatever makes status answer kFailed also makes the size 0.
    FocusQuad driveSize(const Impl& service) const override;
    FocusText fwVer(const Impl& service) const override;
    FocusInt hasBox(const Impl& service) const override;
    FocusInt hasLdrives(const Impl& service) const override;
    FocusInt hasNoticeableChange(const Impl& service) const override;
    FocusInt hasValidPartition(const Impl& service) const override;
    FocusInt hasSwvrSectors(const Impl& service) const override;
    FocusInt isSpare(const Impl& service) const override;
    FocusInt location(const Impl& service) const override;
    FocusInt negotiatedWidth(const Impl& service) const override;
    FocusText pdriveModel(const Impl& service) const override;
    FocusText scsiId(const Impl& service) const override;
    // Gives just two answers, kFailed or kNormal, and the drive's own failed state is tested
    // before its fault list is read.
    FocusInt status(const Impl& service) const override;
    FocusInt transferSpeed(const Impl& service) const override;
};

// The state of a focus that ends at a tape device.
class FocusOnTape : public ServiceState {
public:
    using Impl = FocussableIDGetServiceImpl;

    // The tape and physical drive states both answer bus and scsiId, so those two ids work for
    // either kind of device.
    FocusText bus(const Impl& service) const override;
    FocusText scsiId(const Impl& service) const override;
    // The product and vendor texts are overridden in this state alone; under every other focus
    // they are empty.
    FocusText vlmProductId(const Impl& service) const override;
    FocusText vlmVendorId(const Impl& service) const override;
    FocusText serialNumber(const Impl& service) const override;
    FocusInt status(const Impl& service) const override;
    FocusInt hasLdrives(const Impl& service) const override;
    FocusInt hasNoticeableChange(const Impl& service) const override;
    FocusInt hasSwvrSectors(const Impl& service) const override;
    FocusInt hasValidPartition(const Impl& service) const override;
};

}  // namespace Service
