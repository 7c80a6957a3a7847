/*
 * Interprets the redundant-controller parameters and the switch's link word, and decides whether
 * two controllers form a pair. A description is first read for each controller, given its own slot
 * number; two such descriptions are then compared, by identity first and by slot as the fallback.
 * Slot 0 stands for an unknown partner all along this path, so the reader, the slot lookup and the
 * comparison have to agree on it.
 */
#include "atoms/RedundancyAccessFields.h"

bool IsRedundancyCapable(unsigned char modesSupported) { return (modesSupported & 0x03) != 0; }

int RedundancyFailureCode(unsigned char reason) {
    if (reason == 0) return 0;
    // Reasons 1 to 6 map one to one, so 4 gives 294; 7 and 8 share 297. Each test relies on the
    // ones above having taken the lower values.
    if (reason <= 6) return 290 + reason;
    if (reason <= 8) return 297;
    if (reason == 9) return 302;
    if (reason == 10) return 303;
    return 304;
}

unsigned char PartnerSlotOf(unsigned char ownSlot, unsigned char firstSlot, unsigned char secondSlot) {
    if (ownSlot == firstSlot) return secondSlot;
    if (ownSlot == secondSlot) return firstSlot;
    // The own slot is neither of the two, so no partner can be named.
    return 0;
}

RedundantPairDescription ReadRedundantPairDescription(unsigned char ownSlot, QCache* cache) {
    RedundantPairDescription pair;
    pair.identity = RedundancyIdentityAtom(cache).Value();
    pair.partnerIdentity = RedundancyPartnerIdentityAtom().Value();
    pair.linked = RedundancyLinkedAtom().Value() != 0;
    pair.slot = ownSlot;
    // Without a link the slot bytes are not read and partnerSlot keeps its default 0, which
    // IsRedundantPartner refuses to match.
    if (pair.linked)
        pair.partnerSlot =
            PartnerSlotOf(ownSlot, RedundancyFirstSlotAtom().Value(), RedundancySecondSlotAtom().Value());
    return pair;
}

bool IsRedundantPartner(const RedundantPairDescription& a, const RedundantPairDescription& b) {
    constexpr unsigned short kIdentityLength = 32;
    STRUCT mine(kIdentityLength), theirs(kIdentityLength);
    mine = a.identity;
    theirs = b.partnerIdentity;
    if (mine == theirs) return true;
    // Only A's view of the partner slot counts here: A in slot 1 with partner slot 2 matches a
    // linked B in slot 2. Without the test for 0, an unknown partner would match a B whose slot
    // was left at 0.
    return a.linked && b.linked && a.partnerSlot != 0 && a.partnerSlot == b.slot;
}

// The whole word must match: 0x8001 also gives 0.
int SwitchLinkStateOf(unsigned short linkWord) { return linkWord == 0x8000 ? 1 : 0; }

// Every atom of these commands, built once so that each field's bounds are checked.
template class QCachedNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 0>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 0, 0, 1>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 0, 1, 1>;
template class QCachedNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 2>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 2, 0, 1>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 2, 1, 1>;
template class QCachedBitfieldDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 2, 2, 1>;
template class QCachedNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 3>;
template class QCachedStructureDataAtom<STRUCT, 32, QCmdSenseRedCtlrParameters, 16>;
// The two identities adjoin: bytes 16 to 47, then 48 to 79.
template class QCachedStructureDataAtom<STRUCT, 32, QCmdSenseRedCtlrParameters, 48>;
template class QCachedNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 120>;
template class QCachedNumericDataAtom<unsigned char, QCmdSenseRedCtlrParameters, 121>;
template class QCachedNumericDataAtom<ACLEntriesData, QCmdACL, 0>;
template class QLogicalDriveDataAtom<ACLEntriesData, QCmdACL, 0>;
template class QCachedNumericDataAtom<bool, QCmdACL, 1089>;
template class QLogicalDriveDataAtom<bool, QCmdACL, 1089>;
template class QCachedNumericDataAtom<Ssp2ACLEntriesData, QCmdSsp2ACL, 0>;
template class QCachedNumericDataAtom<HostAttributesData, QCmdHostAttributes, 0>;
template class QCachedNumericDataAtom<ReportHostModesData, QCmdReportHostModes, 0>;
template class QCachedNumericDataAtom<ConnectionNameWWNEntriesMap, QCmdConnectionNameWWNMapping, 0>;
template class QCachedNumericDataAtom<LoggedInDevices, QCmdGetInitiatorList, 0>;
template class QGenericDataAtom<unsigned short, 2, QCmdSwitchConfiguration, 2>;
template class QGenericDataAtom<STRUCT, 4, QCmdSwitchConfiguration, 4>;
template class QGenericDataAtom<STRUCT, 4, QCmdSwitchConfiguration, 8>;
template class QGenericDataAtom<STRUCT, 4, QCmdSwitchConfiguration, 12>;
template class QGenericDataAtom<unsigned short, 2, QCmdSwitchConfiguration, 16>;
template class QGenericDataAtom<STRUCT, 256, QCmdSwitchConfiguration, 32>;
template class QGenericDataAtom<STRUCT, 32, QCmdSwitchConfiguration, 288>;
// The last three fields follow each other without a gap: 32 + 256 = 288, 288 + 32 = 320, ending
// before byte 352.
template class QGenericDataAtom<STRUCT, 32, QCmdSwitchConfiguration, 320>;
