/*
 * Chooses between two sources for a logical drive property: the summary when the drive is
 * configured, and otherwise the live drive through a specialization of Current. Current has no
 * general definition, so a property without a specialization fails to compile once it is
 * instantiated. The macro at the end instantiates ControllerValue for the properties in the
 * header's list, which matches the extern declarations there. A new property therefore needs both
 * a specialization here and an entry in that list.
 */
#include "model/node/arrays/ControllerValue.h"

#include "model/node/arrays/QLogicalDrive.h"

namespace {

// The drive's current value of each property.
template <auto Member>
struct Current;

template <>
struct Current<&QLogicalDriveSummary::GetStripeSize> {
    static uint16_t Of(const QLogicalDrive& drive) {
        // The drive's getter writes through a reference, and the start value of 0 keeps the result
        // defined if it writes nothing.
        uint16_t value = 0;
        drive.GetStripeSize(value);
        return value;
    }
};

template <>
struct Current<&QLogicalDriveSummary::GetSizePerDrive> {
    static uint32_t Of(const QLogicalDrive& drive) { return drive.GetSizePerDrive(); }
};

template <>
struct Current<&QLogicalDriveSummary::GetRaidCode> {
    static uint8_t Of(const QLogicalDrive& drive) { return drive.GetRaidCode(); }
};

// data_offs through its atom.
template <>
struct Current<&QLogicalDriveSummary::GetStartOffset> {
    static uint32_t Of(const QLogicalDrive& drive) { return drive.GetStartOffset(); }
};

template <>
struct Current<&QLogicalDriveSummary::GetHeads> {
    static uint8_t Of(const QLogicalDrive& drive) {
        uint8_t value = 0;
        drive.GetHeads(value);
        return value;
    }
};

template <>
struct Current<&QLogicalDriveSummary::GetSectorsPerTrack> {
    static uint8_t Of(const QLogicalDrive& drive) {
        uint8_t value = 0;
        drive.GetSectorsPerTrack(value);
        return value;
    }
};

template <>
struct Current<&QLogicalDriveSummary::GetCylinders> {
    static uint16_t Of(const QLogicalDrive& drive) {
        uint16_t value = 0;
        drive.GetCylinders(value);
        return value;
    }
};

// Without selective storage presentation the access list stays zeroed and
// its command is never read.
template <>
struct Current<&QLogicalDriveSummary::GetAccessList> {
    static ACLEntriesData Of(const QLogicalDrive& drive) {
        if (!drive.IsSspSupported()) return ACLEntriesData{};
        AccessListAtom atom;
        drive.BindDataAtom(atom);
        return atom.Value();
    }
};

template <>
struct Current<&QLogicalDriveSummary::GetAccessFlag> {
    static uint8_t Of(const QLogicalDrive& drive) {
        // The same gate as for the access list: without support the flag reads as 0 and no atom is
        // bound.
        if (!drive.IsSspSupported()) return 0;
        AccessListEnabledAtom atom;
        drive.BindDataAtom(atom);
        // The value is reduced to 0 or 1, so a comparison does not depend on how the atom
        // represents true.
        return atom.Value() ? 1 : 0;
    }
};

}  // namespace

// For a drive that is not configured the result is the current value itself, so a rule that
// compares the two finds no difference and sees no transformation.
template <auto Member>
ControllerValueType<Member> ControllerValue(const QLogicalDrive& drive, const QLogicalDriveSummary& summary) {
    if (drive.IsConfigured()) return (summary.*Member)();
    return Current<Member>::Of(drive);
}

// The instantiations have to stand after the template body and the Current specializations, since
// both are needed to generate the code that other sources link to.
#define VLM_CONTROLLER_VALUE_DEFINE(member)                                                                     \
    template ControllerValueType<&QLogicalDriveSummary::member> ControllerValue<&QLogicalDriveSummary::member>( \
        const QLogicalDrive&, const QLogicalDriveSummary&);
VLM_CONTROLLER_VALUE_PROPERTIES(VLM_CONTROLLER_VALUE_DEFINE)
#undef VLM_CONTROLLER_VALUE_DEFINE
