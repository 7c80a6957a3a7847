// The value a property of a logical drive had on the controller: the summary's
// member when the drive exists there, else the drive's current value. The
// transformation rules compare it with the current value.
#pragma once

#include <type_traits>
#include <utility>

#include "model/QLogicalDriveSummary.h"

class QLogicalDrive;

// The property is named by the summary's getter; the value is a copy.
template <auto Member>
using ControllerValueType = std::remove_cvref_t<decltype((std::declval<const QLogicalDriveSummary&>().*Member)())>;

template <auto Member>
ControllerValueType<Member> ControllerValue(const QLogicalDrive& drive, const QLogicalDriveSummary& summary);

// The properties it is built for.
#define VLM_CONTROLLER_VALUE(member)                                                      \
    extern template ControllerValueType<&QLogicalDriveSummary::member>                     \
    ControllerValue<&QLogicalDriveSummary::member>(const QLogicalDrive&, const QLogicalDriveSummary&)
VLM_CONTROLLER_VALUE(GetStripeSize);
VLM_CONTROLLER_VALUE(GetSizePerDrive);
VLM_CONTROLLER_VALUE(GetRaidCode);
VLM_CONTROLLER_VALUE(GetStartOffset);
VLM_CONTROLLER_VALUE(GetHeads);
VLM_CONTROLLER_VALUE(GetSectorsPerTrack);
VLM_CONTROLLER_VALUE(GetCylinders);
VLM_CONTROLLER_VALUE(GetAccessList);
VLM_CONTROLLER_VALUE(GetAccessFlag);
#undef VLM_CONTROLLER_VALUE
