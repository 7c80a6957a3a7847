// The value a property of a logical drive had on the controller: the summary's
// member when the drive exists there, else the drive's current value. The
// transformation rules compare it with the current value.
#pragma once

#include <type_traits>
#include <utility>

#include "model/node/arrays/QLogicalDriveSummary.h"

class QLogicalDrive;

// The property is named by the summary's getter; the value is a copy.
template <auto Member>
using ControllerValueType = std::remove_cvref_t<decltype((std::declval<const QLogicalDriveSummary&>().*Member)())>;

template <auto Member>
ControllerValueType<Member> ControllerValue(const QLogicalDrive& drive, const QLogicalDriveSummary& summary);

// The properties it is built for, by the summary's getter.
// clang-format off
#define VLM_CONTROLLER_VALUE_PROPERTIES(X) \
    X(GetStripeSize)                       \
    X(GetSizePerDrive)                     \
    X(GetRaidCode)                         \
    X(GetStartOffset)                      \
    X(GetHeads)                            \
    X(GetSectorsPerTrack)                  \
    X(GetCylinders)                        \
    X(GetAccessList)                       \
    X(GetAccessFlag)
// clang-format on

#define VLM_CONTROLLER_VALUE_DECLARE(member)                                                                           \
    extern template ControllerValueType<&QLogicalDriveSummary::member> ControllerValue<&QLogicalDriveSummary::member>( \
        const QLogicalDrive&, const QLogicalDriveSummary&);
VLM_CONTROLLER_VALUE_PROPERTIES(VLM_CONTROLLER_VALUE_DECLARE)
#undef VLM_CONTROLLER_VALUE_DECLARE
