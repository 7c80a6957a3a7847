// The fields of the redundant-controller parameters, the access lists, the
// host modes and attributes, the connection names, the logged-in hosts and
// the switch configuration, and the rules on their values.
#pragma once

#include <cstdint>

#include "atoms/CachedDataAtoms.h"
#include "atoms/DirectDataAtoms.h"
#include "atoms/GenericDataAtom.h"
#include "values/CommandTables.h"

// Redundant-controller parameters: read-only; a Set changes only the cached copy.
using RedundancyModesAtom = QCachedNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 0>;  // mode_supported
template <int bit>
using RedundancyModeSupportedAtom = QCachedBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 0, bit, 1>;
using RedundancyStatusAtom = QCachedNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 2>;
template <int bit>
using RedundancyStatusBitAtom = QCachedBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 2, bit, 1>;
using RedundancyLinkedAtom = RedundancyStatusBitAtom<0>;            // linked with a partner
using RedundancyActiveAtom = RedundancyStatusBitAtom<1>;            // redundancy is active
using RedundancyActiveControllerAtom = RedundancyStatusBitAtom<2>;  // the active one of its pair
using RedundancyFailureReasonAtom = QCachedNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 3>;
using RedundancyIdentityAtom = QCachedStructureDataAtom<STRUCT, 32, QCmdSenseRedCtlrParameters, 16>;
using RedundancyPartnerIdentityAtom = QCachedStructureDataAtom<STRUCT, 32, QCmdSenseRedCtlrParameters, 48>;
using RedundancyFirstSlotAtom = QCachedNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 120>;
using RedundancySecondSlotAtom = QCachedNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 121>;
// Read afresh from the controller on every read (ReadFresh).
using FreshRedundancyModeAtom = QCachedReadThruNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 1>;
using FreshRedundancyFailureReasonAtom = QCachedReadThruNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 3>;
template <int bit>
using FreshRedundancyStatusBitAtom =
    QCachedReadThruBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 2, bit, 1>;

// The per-drive access list and its enable byte.
using CachedAccessListAtom = QCachedNumericDataAtom<ACLEntriesData, QCmdACL, 0>;
using AccessListAtom = QLogicalDriveDataAtom<ACLEntriesData, QCmdACL, 0>;
using CachedAccessListEnabledAtom = QCachedNumericDataAtom<bool, QCmdACL, 1089>;
using AccessListEnabledAtom = QLogicalDriveDataAtom<bool, QCmdACL, 1089>;

// The controller-wide tables, each read and written whole.
using Ssp2AccessListAtom = QCachedNumericDataAtom<Ssp2ACLEntriesData, QCmdSsp2ACL, 0>;
using HostAttributesAtom = QCachedNumericDataAtom<HostAttributesData, QCmdHostAttributes, 0>;
using HostModesAtom = QCachedNumericDataAtom<ReportHostModesData, QCmdReportHostModes, 0>;
using ConnectionNamesAtom = QCachedNumericDataAtom<ConnectionNameWWNEntriesMap, QCmdConnectionNameWWNMapping, 0>;
using LoggedInHostsAtom = QCachedNumericDataAtom<LoggedInDevices, QCmdGetInitiatorList, 0>;

// The switch configuration, reached only through the switch's own copy.
using SwitchLinkWordAtom = QGenericDataAtom<unsigned short, 2, QCmdSwitchConfiguration, 2>;
using SwitchAddressAtom = QGenericDataAtom<STRUCT, 4, QCmdSwitchConfiguration, 4>;
using SwitchGatewayAtom = QGenericDataAtom<STRUCT, 4, QCmdSwitchConfiguration, 8>;
using SwitchSubnetMaskAtom = QGenericDataAtom<STRUCT, 4, QCmdSwitchConfiguration, 12>;
using SwitchBlinkAtom = QGenericDataAtom<unsigned short, 2, QCmdSwitchConfiguration, 16>;
using SwitchNameAtom = QGenericDataAtom<STRUCT, 256, QCmdSwitchConfiguration, 32>;
using SwitchReadCommunityAtom = QGenericDataAtom<STRUCT, 32, QCmdSwitchConfiguration, 288>;
using SwitchWriteCommunityAtom = QGenericDataAtom<STRUCT, 32, QCmdSwitchConfiguration, 320>;
inline constexpr unsigned short kSwitchBlinkOn = 1000;
inline constexpr unsigned short kSwitchBlinkOff = 0;

// Bit 0 or bit 1 of the supported modes.
bool IsRedundancyCapable(unsigned char modesSupported);
// The QError code of a redundancy failure reason; 0 for none.
int RedundancyFailureCode(unsigned char reason);
inline constexpr int kRedundancyFailureNamingDrives = 302;

// A controller's side of a redundant pair.
struct RedundantPairDescription {
    STRUCT identity;         // 32 bytes at 16
    STRUCT partnerIdentity;  // 32 bytes at 48
    bool linked = false;     // byte 2 bit 0
    unsigned char slot = 0;  // the controller's own slot number
    unsigned char partnerSlot = 0;
};
// The other slot of the pair when the own slot is one of the two, else 0.
unsigned char PartnerSlotOf(unsigned char ownSlot, unsigned char firstSlot, unsigned char secondSlot);
// The description read through the cache for a controller in `ownSlot`.
RedundantPairDescription ReadRedundantPairDescription(unsigned char ownSlot, QCache* cache);
// B is A's partner by identity, or, when both are linked, by A's partner slot.
bool IsRedundantPartner(const RedundantPairDescription& a, const RedundantPairDescription& b);

// 1 (up) for the link word 0x8000, else 0.
int SwitchLinkStateOf(unsigned short linkWord);
