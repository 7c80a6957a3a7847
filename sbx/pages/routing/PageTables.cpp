/*
 * Turns page names and ids into page objects by way of constant tables. A page name leads to a
 * record with the services the page works on and the ids of its page and error page; a page id
 * leads to a creator row, whose function builds the page class from a list of service handles. The
 * order of services in a record is the order of the constructor's parameters, so records, creator
 * rows and page classes must change together. Lookups run from the front, return the first match
 * and give null when nothing matches. Nothing here changes at run time.
 */
#include "pages/routing/PageTables.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "pages/advanced/PxAdvanced.h"
#include "pages/arrays/PxArrays.h"
#include "pages/errors/PxCC00.h"
#include "pages/common/PxCommon.h"
#include "pages/writers/PxConfigCapture.h"
#include "pages/common/PxData.h"
#include "pages/errors/PxError.h"
#include "pages/errors/PxErrorRVK.h"
#include "pages/express/PxExpress.h"
#include "pages/menus/PxLBCfg.h"
#include "pages/moreinfo/PxMoreInfo.h"
#include "pages/menus/PxNU00.h"
#include "pages/switches/PxSW.h"
#include "pages/menus/PxUB00.h"
#include "pages/settings/PxUBCC01.h"
#include "pages/logicaldrives/PxUBCD.h"
#include "pages/settings/PxUBCS.h"
#include "pages/logicaldrives/PxUBDD.h"
#include "pages/logicaldrives/PxUBMD.h"
#include "pages/presentation/PxUBSP.h"
#include "pages/logicaldrives/PxUBXD.h"
#include "common/ServiceIds.h"
#include "engine/Images.h"

namespace {

namespace S = ServiceId;
namespace P = PageId;

// Rows of equal integers stand together; every row with an error page has
// the common service as its only error service.
constexpr PageRecord kPageTable[] = {
    {"", S::kNone, {}, {}, P::kNone, P::kNone},
    {"CC-00", S::kControllerSave, {S::kDiscovery, S::kDiscoveryErrors}, {S::kCommon}, P::kPxCC00, P::kPxErrorCritical},
    {"CC-INIT", S::kDiscovery, {}, {}, P::kNone, P::kNone},
    {"NU-01", S::kControllerSave, {S::kCommon, S::kConcreteError, S::kControllerTask}, {S::kCommon}, P::kPxNU00, P::kPxErrorCritical},
    {"SBX-EXIT", S::kExit, {}, {}, P::kNone, P::kNone},
    {"CRITICALERROR", S::kControllerSave, {}, {}, P::kNone, P::kNone},
    {"OPERATIONFAILUREERROR", S::kControllerSave, {}, {}, P::kNone, P::kNone},
    {"LB-00", S::kAutoConfiguration, {S::kCommon, S::kAutoConfiguration}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"LB-CC00", S::kAutoConfiguration, {S::kCommon, S::kAutoConfiguration}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"LB-01", S::kAutoConfiguration, {S::kCommon, S::kAutoConfiguration, S::kAutoConfiguration}, {S::kCommon}, P::kPxLB01, P::kPxErrorCritical},
    {"LB-02", S::kAutoConfiguration, {S::kCommon, S::kAutoConfiguration, S::kAutoConfiguration}, {S::kCommon}, P::kPxLB02, P::kPxErrorCritical},
    {"LB-03", S::kControllerSave, {S::kCommon, S::kControllerSave, S::kControllerSave}, {S::kCommon}, P::kPxLB03, P::kPxErrorCritical},
    {"LB-04", S::kNone, {S::kCommon, S::kControllerSave}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"LB-CC04", S::kNone, {S::kCommon, S::kControllerSave}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-CS-00", S::kNone, {S::kCommon, S::kControllerSave}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"MOREINFO-INIT", S::kNone, {S::kCommon, S::kControllerSave}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"LB-CONFIG", S::kNone, {S::kCommon, S::kConcreteHierarchy, S::kFocussableID, S::kControllerSave}, {S::kCommon}, P::kPxLBCfg, P::kPxErrorCritical},
    {"LB-CC01", S::kAutoConfiguration, {S::kCommon, S::kAutoConfiguration, S::kAutoConfiguration}, {S::kCommon}, P::kPxLBCC01, P::kPxErrorCritical},
    {"LB-CC02", S::kAutoConfiguration, {S::kCommon, S::kAutoConfiguration, S::kAutoConfiguration}, {S::kCommon}, P::kPxLBCC02, P::kPxErrorCritical},
    {"LB-CC03", S::kControllerSave, {S::kCommon, S::kControllerSave, S::kControllerSave}, {S::kCommon}, P::kPxLBCC03, P::kPxErrorCritical},
    {"UB-DD-00", S::kNone, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-XD-00", S::kNone, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-DA-00", S::kNone, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-CA-00", S::kNone, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-CA-SM-00", S::kNone, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-AS-00", S::kNone, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-SM-00", S::kNone, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-CC-00", S::kNone, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"SBX-MAIN-RETURN", S::kNone, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"SBX-BODY-RETURN", S::kNone, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"SW-03", S::kNone, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-DD-01", S::kNone, {S::kCommon, S::kControllerTask, S::kFocussableID, S::kControllerTask}, {S::kCommon}, P::kPxUBDD01, P::kPxErrorCritical},
    {"UB-DD-02", S::kLogicalDriveDelete, {S::kCommon, S::kLogicalDriveDelete, S::kFocussableID, S::kLogicalDriveDelete}, {S::kCommon}, P::kPxUBDD02, P::kPxErrorCritical},
    {"UB-DD-03", S::kControllerSave, {S::kCommon, S::kControllerSave}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-MVD-00", S::kControllerSave, {S::kCommon, S::kControllerSave}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-SP-00", S::kControllerSave, {S::kCommon, S::kControllerSave}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-SPV2-00", S::kControllerSave, {S::kCommon, S::kControllerSave}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-DA-03", S::kControllerSave, {S::kCommon, S::kControllerSave}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-CS-00A", S::kControllerSave, {S::kCommon, S::kControllerSave}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-CC-02", S::kControllerSave, {S::kCommon, S::kControllerSave}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-XD-01", S::kControllerSave, {S::kCommon, S::kControllerTask, S::kFocussableID, S::kControllerTask}, {S::kCommon}, P::kPxUBXD01, P::kPxErrorCritical},
    {"UB-XD-02", S::kLogicalDriveExtend, {S::kCommon, S::kLogicalDriveExtend, S::kLogicalDriveExtend}, {S::kCommon}, P::kPxUBXD02, P::kPxErrorCritical},
    {"AV-XD-01", S::kLogicalDriveExtend, {S::kCommon, S::kLogicalDriveExtend, S::kLogicalDriveExtend}, {S::kCommon}, P::kPxUBXD02, P::kPxErrorCritical},
    {"UB-XD-03", S::kControllerSave, {S::kCommon, S::kLogicalDriveExtend}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-MVD-01", S::kControllerSave, {S::kCommon, S::kControllerTask, S::kControllerTask, S::kFocussableID}, {S::kCommon}, P::kPxUBMD01, P::kPxErrorCritical},
    {"UB-MVD-02", S::kLogicalDriveMigrate, {S::kCommon, S::kLogicalDriveMigrate, S::kLogicalDriveMigrate}, {S::kCommon}, P::kPxUBMD02, P::kPxErrorCritical},
    {"UB-MVD-03", S::kLogicalDriveMigrate, {S::kCommon, S::kLogicalDriveMigrate, S::kLogicalDriveMigrate}, {S::kCommon}, P::kPxUBMD03, P::kPxErrorCritical},
    {"UB-MVD-04", S::kControllerSave, {S::kCommon, S::kLogicalDriveMigrate}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-00", S::kControllerSave, {S::kCommon, S::kControllerTask, S::kConcreteError, S::kControllerSave}, {S::kCommon}, P::kPxUB00, P::kPxErrorCritical},
    {"UB-SAVING", S::kControllerSave, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-CD-00", S::kControllerSave, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-CRV-00", S::kControllerSave, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-EA-00", S::kControllerSave, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-RS-00", S::kControllerSave, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-CD-01", S::kLogicalDriveCreate, {S::kCommon, S::kControllerTask, S::kControllerTask, S::kFocussableID}, {S::kCommon}, P::kPxUBCD01, P::kPxErrorCritical},
    {"UB-CRV-01", S::kLogicalDriveCreate, {S::kCommon, S::kControllerTask, S::kControllerTask, S::kFocussableID}, {S::kCommon}, P::kPxUBCD01, P::kPxErrorCritical},
    {"UB-CD-01A", S::kNone, {S::kCommon, S::kNewUnconfiguredChild}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-CRV-01A", S::kNone, {S::kCommon, S::kNewUnconfiguredChild}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-CA-00B", S::kNone, {S::kCommon, S::kNewUnconfiguredChild}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-CA-SM-00B", S::kNone, {S::kCommon, S::kNewUnconfiguredChild}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-CA-00A", S::kNone, {S::kCommon, S::kNewUnconfiguredChild}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-CD-00A", S::kNone, {S::kCommon, S::kNewUnconfiguredChild}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-CRV-00A", S::kNone, {S::kCommon, S::kNewUnconfiguredChild}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-CD-02", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxUBCD02, P::kPxErrorCritical},
    {"UB-CRV-02", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxUBCD02, P::kPxErrorCritical},
    {"UB-CD-03", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxUBCD03, P::kPxErrorCritical},
    {"UB-CRV-03", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxUBCD03, P::kPxErrorCritical},
    {"UB-CD-04", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxUBCD04, P::kPxErrorCritical},
    {"UB-CRV-04", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxUBCD04, P::kPxErrorCritical},
    {"UB-CD-05", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxUBCD05, P::kPxErrorCritical},
    {"UB-CRV-05", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxUBCD05, P::kPxErrorCritical},
    {"UB-CD-06", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxUBCD06, P::kPxErrorCritical},
    {"UB-CRV-06", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxUBCD06, P::kPxErrorCritical},
    {"UB-CD-07", S::kControllerSave, {S::kCommon, S::kNewUnconfiguredChild}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-CRV-07", S::kControllerSave, {S::kCommon, S::kNewUnconfiguredChild}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-CRV-01B", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxUBCD06A, P::kPxErrorCritical},
    {"UB-SP-01", S::kControllerSave, {S::kCommon, S::kControllerTask, S::kControllerTask, S::kFocussableID}, {S::kCommon}, P::kPxUBSP01, P::kPxErrorCritical},
    {"UB-SP-02", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp, S::kFocussableSsp}, {S::kCommon}, P::kPxUBSP02, P::kPxErrorCritical},
    {"AV-SP-01", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp, S::kFocussableSsp}, {S::kCommon}, P::kPxUBSP02, P::kPxErrorCritical},
    {"UB-SP-03", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp, S::kFocussableSsp, S::kFocussableID}, {S::kCommon}, P::kPxUBSP03, P::kPxErrorCritical},
    {"UB-SP-03A", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp, S::kFocussableSsp, S::kFocussableID}, {S::kCommon}, P::kPxUBSP03, P::kPxErrorCritical},
    {"UB-SPV2-02", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp, S::kFocussableSsp, S::kFocussableID}, {S::kCommon}, P::kPxUBSP03, P::kPxErrorCritical},
    {"UB-SPV2-02A", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp, S::kFocussableSsp, S::kFocussableID}, {S::kCommon}, P::kPxUBSP03, P::kPxErrorCritical},
    {"AV-SP-02", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp, S::kFocussableSsp, S::kFocussableID}, {S::kCommon}, P::kPxUBSP03, P::kPxErrorCritical},
    {"AV-SP-02A", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp, S::kFocussableSsp, S::kFocussableID}, {S::kCommon}, P::kPxUBSP03, P::kPxErrorCritical},
    {"AV-SPV2-02", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp, S::kFocussableSsp, S::kFocussableID}, {S::kCommon}, P::kPxUBSP03, P::kPxErrorCritical},
    {"AV-SPV2-02A", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp, S::kFocussableSsp, S::kFocussableID}, {S::kCommon}, P::kPxUBSP03, P::kPxErrorCritical},
    {"UB-SP-04", S::kControllerSave, {S::kCommon, S::kFocussableSsp}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-SPV2-03", S::kControllerSave, {S::kCommon, S::kFocussableSsp}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"UB-SPV2-01", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp, S::kFocussableSsp}, {S::kCommon}, P::kPxUBSPV201, P::kPxErrorCritical},
    {"AV-SPV2-01", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp, S::kFocussableSsp}, {S::kCommon}, P::kPxUBSPV201, P::kPxErrorCritical},
    {"AM-DA-01", S::kNone, {S::kCommon, S::kControllerTask, S::kFocussableID, S::kControllerTask}, {S::kCommon}, P::kPxAMDA01, P::kPxErrorCritical},
    {"AM-DA-02", S::kArrayDelete, {S::kCommon, S::kArrayDelete, S::kFocussableID, S::kArrayDelete}, {S::kCommon}, P::kPxAMDA02, P::kPxErrorCritical},
    {"AM-CA-00A", S::kArrayCreate, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-CA-SM-00A", S::kArrayCreate, {S::kCommon, S::kControllerTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-CA-01", S::kArrayCreate, {S::kCommon, S::kArrayCreate, S::kFocussableID, S::kArrayCreate}, {S::kCommon}, P::kPxAMCA01, P::kPxErrorCritical},
    {"AM-CA-SM-01", S::kArrayCreate, {S::kCommon, S::kArrayCreate, S::kFocussableID, S::kArrayCreate}, {S::kCommon}, P::kPxAMCA01, P::kPxErrorCritical},
    {"AV-CA-01", S::kArrayCreate, {S::kCommon, S::kArrayCreate, S::kFocussableID, S::kArrayCreate}, {S::kCommon}, P::kPxAMCA01, P::kPxErrorCritical},
    {"AM-CA-02", S::kArrayCreate, {S::kCommon, S::kArrayCreate, S::kArrayCreate}, {S::kCommon}, P::kPxAMCA02, P::kPxErrorCritical},
    {"AM-CA-SM-02", S::kArrayCreate, {S::kCommon, S::kArrayCreate, S::kArrayCreate}, {S::kCommon}, P::kPxAMCA02, P::kPxErrorCritical},
    {"AM-CA-03", S::kArrayCreate, {S::kCommon, S::kArrayCreate, S::kFocussableID, S::kArrayCreate}, {S::kCommon}, P::kPxAMCA03, P::kPxErrorCritical},
    {"AM-CA-SM-03", S::kArrayCreate, {S::kCommon, S::kArrayCreate, S::kFocussableID, S::kArrayCreate}, {S::kCommon}, P::kPxAMCA03, P::kPxErrorCritical},
    {"AM-CA-04", S::kArrayCreate, {S::kCommon, S::kArrayCreate}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-RS-00", S::kArrayCreate, {S::kCommon, S::kArrayCreate}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-CA-SM-04", S::kControllerSave, {S::kCommon, S::kArrayCreate}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-AS-03", S::kControllerSave, {S::kCommon, S::kArrayCreate}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-SM-03", S::kControllerSave, {S::kCommon, S::kArrayCreate}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-RS-02", S::kControllerSave, {S::kCommon, S::kArrayCreate}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-EA-01", S::kControllerSave, {S::kCommon, S::kControllerTask, S::kFocussableID, S::kControllerTask}, {S::kCommon}, P::kPxAMEA01, P::kPxErrorCritical},
    {"AM-EA-02", S::kArrayExpand, {S::kCommon, S::kArrayExpand, S::kFocussableID, S::kArrayExpand}, {S::kCommon}, P::kPxAMEA02, P::kPxErrorCritical},
    {"AM-EA-02A", S::kArrayExpand, {S::kCommon, S::kArrayExpand, S::kFocussableID, S::kArrayExpand}, {S::kCommon}, P::kPxAMEA02, P::kPxErrorCritical},
    {"AM-EA-02B", S::kArrayExpand, {S::kCommon, S::kArrayExpand, S::kFocussableID, S::kArrayExpand}, {S::kCommon}, P::kPxAMEA02, P::kPxErrorCritical},
    {"AV-EA-01", S::kArrayExpand, {S::kCommon, S::kArrayExpand, S::kFocussableID, S::kArrayExpand}, {S::kCommon}, P::kPxAMEA02, P::kPxErrorCritical},
    {"AV-EA-01A", S::kArrayExpand, {S::kCommon, S::kArrayExpand, S::kFocussableID, S::kArrayExpand}, {S::kCommon}, P::kPxAMEA02, P::kPxErrorCritical},
    {"AV-EA-01B", S::kArrayExpand, {S::kCommon, S::kArrayExpand, S::kFocussableID, S::kArrayExpand}, {S::kCommon}, P::kPxAMEA02, P::kPxErrorCritical},
    {"AM-EA-03", S::kArrayExpand, {S::kCommon, S::kArrayExpand}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AM-AS-01", S::kControllerSave, {S::kCommon, S::kControllerTask, S::kFocussableID, S::kControllerTask}, {S::kCommon}, P::kPxAMAS01, P::kPxErrorCritical},
    {"AM-SM-01", S::kControllerSave, {S::kCommon, S::kControllerTask, S::kFocussableID, S::kControllerTask}, {S::kCommon}, P::kPxAMAS01, P::kPxErrorCritical},
    {"AM-AS-02", S::kArrayCreate, {S::kCommon, S::kArrayCreate, S::kFocussableID, S::kArrayCreate}, {S::kCommon}, P::kPxAMAS02, P::kPxErrorCritical},
    {"AM-SM-02", S::kArrayCreate, {S::kCommon, S::kArrayCreate, S::kFocussableID, S::kArrayCreate}, {S::kCommon}, P::kPxAMAS02, P::kPxErrorCritical},
    {"AV-AS-01", S::kArrayCreate, {S::kCommon, S::kArrayCreate, S::kFocussableID, S::kArrayCreate}, {S::kCommon}, P::kPxAMAS02, P::kPxErrorCritical},
    {"AV-SM-01", S::kArrayCreate, {S::kCommon, S::kArrayCreate, S::kFocussableID, S::kArrayCreate}, {S::kCommon}, P::kPxAMAS02, P::kPxErrorCritical},
    {"AM-RS-01", S::kArrayCreate, {S::kCommon, S::kControllerTask, S::kFocussableID, S::kControllerTask}, {S::kCommon}, P::kPxAMRS01, P::kPxErrorCritical},
    {"WARNINGS-INIT", S::kNone, {S::kCommon, S::kConcreteError}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"WARNINGS", S::kNone, {S::kCommon, S::kConcreteError, S::kConcreteError, S::kFocussableID}, {S::kCommon}, P::kPxError, P::kPxErrorCritical},
    {"UB-CS-01", S::kControllerSettings, {S::kCommon, S::kControllerSettings, S::kControllerSettings}, {S::kCommon}, P::kPxUBCS01, P::kPxErrorCritical},
    {"UB-CS-02", S::kControllerSettings, {S::kCommon, S::kControllerSettings, S::kControllerSettings}, {S::kCommon}, P::kPxUBCS02, P::kPxErrorCritical},
    {"UB-CS-02A", S::kControllerSettings, {S::kCommon, S::kControllerSettings, S::kFocussableID, S::kControllerSettings}, {S::kCommon}, P::kPxUBCS02A, P::kPxErrorCritical},
    {"AV-LDCS-01", S::kControllerSettings, {S::kCommon, S::kControllerSettings, S::kFocussableID, S::kControllerSettings}, {S::kCommon}, P::kPxUBCS02A, P::kPxErrorCritical},
    {"UB-CS-03", S::kControllerSettings, {S::kCommon, S::kControllerSettings, S::kControllerSettings}, {S::kCommon}, P::kPxUBCS03, P::kPxErrorCritical},
    {"UB-CS-04", S::kControllerSettings, {S::kCommon, S::kControllerSettings, S::kControllerSettings, S::kFocussableID}, {S::kCommon}, P::kPxUBCS04, P::kPxErrorCritical},
    {"UB-CS-05", S::kControllerSave, {S::kCommon, S::kControllerSettings}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"MOREINFO", S::kNone, {S::kCommon, S::kControllerSave, S::kFocussableID, S::kFocussableSsp}, {S::kCommon}, P::kPxMoreInfo, P::kPxErrorCritical},
    {"MOREINFOMAIN", S::kNone, {S::kCommon, S::kControllerSave, S::kFocussableID, S::kFocussableSsp}, {S::kCommon}, P::kPxMoreInfo, P::kPxErrorCritical},
    {"MOREINFODATA", S::kNone, {S::kCommon, S::kControllerSave, S::kFocussableID, S::kFocussableSsp}, {S::kCommon}, P::kPxMoreInfo, P::kPxErrorCritical},
    {"EXPANSION-PROG", S::kNone, {S::kCommon, S::kControllerSave, S::kFocussableID, S::kFocussableSsp}, {S::kCommon}, P::kPxMoreInfo, P::kPxErrorCritical},
    {"DATA", S::kNone, {S::kCommon}, {S::kCommon}, P::kPxData, P::kPxErrorCritical},
    {"UB-CC-01", S::kControllerSettings, {S::kCommon, S::kControllerTask, S::kFocussableID, S::kControllerSettings}, {S::kCommon}, P::kPxUBCC01, P::kPxErrorCritical},
    {"AV-MODE", S::kNone, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"SBX-AV-MAIN", S::kNone, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-FF-02", S::kNone, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-00", S::kControllerSave, {S::kCommon, S::kAdvancedTask, S::kConcreteError, S::kControllerSave, S::kFocussableID}, {S::kCommon}, P::kPxAV00, P::kPxErrorCritical},
    {"AV-00-DATA", S::kControllerSave, {S::kCommon, S::kAdvancedTask, S::kConcreteError, S::kControllerSave, S::kFocussableID}, {S::kCommon}, P::kPxAV00, P::kPxErrorCritical},
    {"AV-SAVING", S::kControllerSave, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-FF-01", S::kAdvancedTask, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-CS-00", S::kControllerSettings, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-LDCS-00", S::kControllerSettings, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-CC-00", S::kControllerSettings, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-CS-01", S::kControllerSettings, {S::kCommon, S::kControllerSettings, S::kControllerSettings, S::kFocussableID}, {S::kCommon}, P::kPxAVCS01, P::kPxErrorCritical},
    {"AV-CA-00", S::kArrayCreate, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-AS-00", S::kArrayCreate, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-SM-00", S::kArrayCreate, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-EA-00", S::kArrayExpand, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-CD-00", S::kLogicalDriveCreate, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-CRV-00", S::kLogicalDriveCreate, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-CD-01", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxAVCD01, P::kPxErrorCritical},
    {"AV-CRV-01", S::kLogicalDriveCreate, {S::kCommon, S::kNewUnconfiguredChild, S::kLogicalDriveCreate}, {S::kCommon}, P::kPxAVCD01, P::kPxErrorCritical},
    {"AV-MD-00", S::kLogicalDriveMigrate, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-MD-01", S::kLogicalDriveMigrate, {S::kCommon, S::kLogicalDriveMigrate, S::kLogicalDriveMigrate}, {S::kCommon}, P::kPxAVMD01, P::kPxErrorCritical},
    {"AV-XD-00", S::kLogicalDriveExtend, {S::kCommon, S::kAdvancedTask}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-DA-00", S::kArrayDelete, {S::kCommon, S::kArrayDelete}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-DD-00", S::kLogicalDriveDelete, {S::kCommon, S::kLogicalDriveDelete}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-SP-00", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-SPV2-00", S::kFocussableSsp, {S::kCommon, S::kFocussableSsp}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
    {"AV-CONFIG", S::kControllerSave, {S::kCommon, S::kConcreteHierarchy, S::kFocussableID, S::kControllerSave}, {S::kCommon}, P::kPxLBCfg, P::kPxErrorCritical},
    {"CLI_RVK_CAPTURE_CONFIG", S::kNone, {S::kCommon, S::kControllerSave, S::kConcreteHierarchy, S::kFocussableID, S::kFocussableSsp}, {S::kCommon}, P::kPxConfigCapture, P::kPxErrorRVK},
    {"CLI_RVK_INPUT_CONFIG", S::kRVK, {S::kCommon, S::kDiscovery}, {S::kCommon}, P::kPxCommon, P::kPxErrorRVK},
    {"CLI_RVK_SAVE", S::kControllerSave, {S::kCommon, S::kControllerSave}, {S::kCommon}, P::kPxCommon, P::kPxErrorRVK},
    {"SW-00", S::kSwitchConfiguration, {S::kCommon, S::kSwitchConfiguration, S::kSwitchConfiguration}, {S::kCommon}, P::kPxSW02, P::kPxErrorCritical},
    {"SW-02", S::kSwitchConfiguration, {S::kCommon, S::kSwitchConfiguration, S::kSwitchConfiguration}, {S::kCommon}, P::kPxSW02, P::kPxErrorCritical},
    {"SW-01", S::kNone, {S::kCommon, S::kControllerTask, S::kControllerTask, S::kSwitchConfiguration}, {S::kCommon}, P::kPxSW01, P::kPxErrorCritical},
    {"SW-SAVING", S::kSwitchConfiguration, {S::kCommon, S::kSwitchConfiguration}, {S::kCommon}, P::kPxCommon, P::kPxErrorCritical},
};
// Stops the build when a row is added or lost without changing this number as well. It checks the
// count alone: a new row also needs a service list at least as long as its page class takes, and a
// page id that has a creator row. UB-SP-02 lists the presentation service twice for that reason,
// because PxUBSP02 takes three handles; with the repeat removed the list would hold two and
// CreatePage would return no page.
static_assert(std::size(kPageTable) == 172);

// Membership goes by page name, not by page class or services. AM-EA-02 is listed while AV-EA-01
// is not, though their records name the same services and build the same class; AV-SAVING is
// listed and UB-SAVING is not. A new page name that shares an existing class therefore does not
// inherit its place here and has to be considered separately. Each name in this list also has a
// record in the page table, and renaming a page means changing both.
constexpr const char* kTagFlagPages[] = {
    "AV-CONFIG", "AV-00-DATA", "AV-SAVING", "LB-CONFIG", "MOREINFOMAIN", "MOREINFO",
    "MOREINFO-INIT", "CC-00", "CC-INIT", "WARNINGS", "WARNINGS-INIT", "SBX-EXIT",
    "AM-EA-02", "AM-EA-02A", "AM-EA-02B", "CLI_RVK_CAPTURE_CONFIG", "CLI_RVK_INPUT_CONFIG", "CLI_RVK_SAVE",
};
// Guards the number of names and not their spelling. A misspelt name still compiles; it just never
// matches, and the page it was meant for counts as unlisted.
static_assert(std::size(kTagFlagPages) == 18);

// This and the next two functions share one signature, so that their addresses fit the same field
// of an image command row and can be called without knowing which command it is. They return
// nothing: the error object is the one argument that is not const, and it is handed on as it came,
// so a caller has to look there for the outcome.
void UnlockImage(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag, JError& error) {
    Images::ImageManager().UnlockImage(user, focus, tag, error);
}

// Takes the same arguments as UnlockImage, so exchanging the two in the command table would
// compile without complaint. The pairing of id and function in that table is what keeps the
// commands apart.
void OverrideImage(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag, JError& error) {
    Images::ImageManager().OverrideImage(user, focus, tag, error);
}

// Although it ends a session and does not act on a single image, it takes the focus and the state
// tag too, because a row's function pointer has one fixed type.
void ExitClientSession(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag,
                       JError& error) {
    Images::ImageManager().ExitClientSession(user, focus, tag, error);
}

// Links each image command id to the function that carries it out. A new image command needs a
// function with the shared signature and a row here; a command id without a row cannot be found
// through this table. The array holds plain constants and function addresses, so it is ready
// before any code runs and does not depend on the order in which other objects are initialised.
constexpr ImageCommandRow kImageCommands[] = {
    {CommandId::kImageUnlock, &UnlockImage},
    {CommandId::kImageOverride, &OverrideImage},
    {CommandId::kImageExitClientSession, &ExitClientSession},
};

// The page class built from the first N handles, in list order; no page
// when the list holds fewer.
template <class Page, int N, std::size_t... I>
std::unique_ptr<Presentation> CreateFrom(ServiceIterator first, std::index_sequence<I...>) {
    // The index pack holds 0 to N-1, so for N = 3 this becomes make_unique<Page>(first[0],
    // first[1], first[2]). Position alone decides which handle becomes which parameter: the
    // handles all have the same type, and two services in the wrong order would compile and give
    // the page the wrong ones. A page class that cannot be built from N handles fails to compile
    // at this line. The caller must have made sure that N elements exist, as nothing is checked
    // here.
    return std::make_unique<Page>(first[I]...);
}

// Each pair of class and count makes a separate function, and all of them have the same type,
// which lets one table hold creators for very different pages. For UB-SP-01 the record lists the
// common service, the controller task twice and the focused item; CreatePage<PxUBSP01, 4> passes
// them on in that order as common, focus, values and item. The result belongs to the caller.
template <class Page, int N>
std::unique_ptr<Presentation> CreatePage(ServiceIterator first, ServiceIterator last) {
    // Has to come before CreateFrom, which would otherwise read past the end of the list. A longer
    // list is accepted and the handles after the first N are ignored: with N = 3, two handles give
    // null, while three or four give a page. Null here speaks of the length alone. Whether the
    // handles hold usable services is a separate question, which the page answers through IsValid.
    if (last - first < N) return nullptr;
    return CreateFrom<Page, N>(first, std::make_index_sequence<N>());
}

// The error page class over the first handle (an empty one when the list
// has none: the page is then not valid).
template <class Page>
std::unique_ptr<Presentation> CreateErrorPage(const std::string& sourcePage, Target* target, const JError& error,
                                              ServiceIterator first, ServiceIterator last) {
    // Unlike CreatePage this always returns an object, so callers get an error page to ask even
    // when no service could be supplied. The end of the list must be ruled out before first is
    // dereferenced, since an empty list has no element there. Handles after the first are ignored,
    // which fits the page table, where each record with an error page lists a single error
    // service. The source page, target and error go to the page class unchanged.
    return std::make_unique<Page>(sourcePage, target, error, first != last ? *first : ServiceHandle());
}

// Every page id a record names, with the number of handles its class takes.
constexpr PageCreatorRow kPageCreators[] = {
    {P::kPxAMAS01, 4, &CreatePage<PxAMAS01, 4>},
    {P::kPxAMAS02, 4, &CreatePage<PxAMAS02, 4>},
    {P::kPxAMCA01, 4, &CreatePage<PxAMCA01, 4>},
    {P::kPxAMCA02, 3, &CreatePage<PxAMCA02, 3>},
    {P::kPxAMCA03, 4, &CreatePage<PxAMCA03, 4>},
    {P::kPxAMDA01, 4, &CreatePage<PxAMDA01, 4>},
    {P::kPxAMDA02, 4, &CreatePage<PxAMDA02, 4>},
    {P::kPxAMEA01, 4, &CreatePage<PxAMEA01, 4>},
    {P::kPxAMEA02, 4, &CreatePage<PxAMEA02, 4>},
    {P::kPxAMRS01, 4, &CreatePage<PxAMRS01, 4>},
    {P::kPxAV00, 5, &CreatePage<PxAV00, 5>},
    {P::kPxAVCD01, 3, &CreatePage<PxAVCD01, 3>},
    {P::kPxAVCS01, 4, &CreatePage<PxAVCS01, 4>},
    {P::kPxAVMD01, 3, &CreatePage<PxAVMD01, 3>},
    {P::kPxCC00, 2, &CreatePage<PxCC00, 2>},
    {P::kPxCommon, 2, &CreatePage<PxCommon, 2>},
    {P::kPxConfigCapture, 5, &CreatePage<PxConfigCapture, 5>},
    {P::kPxData, 1, &CreatePage<PxData, 1>},
    {P::kPxError, 4, &CreatePage<PxError, 4>},
    {P::kPxLBCfg, 4, &CreatePage<PxLBCfg, 4>},
    {P::kPxLB01, 3, &CreatePage<PxLB01, 3>},
    {P::kPxLB02, 3, &CreatePage<PxLB02, 3>},
    {P::kPxLB03, 3, &CreatePage<PxLB03, 3>},
    {P::kPxLBCC01, 3, &CreatePage<PxLBCC01, 3>},
    {P::kPxLBCC02, 3, &CreatePage<PxLBCC02, 3>},
    {P::kPxLBCC03, 3, &CreatePage<PxLBCC03, 3>},
    {P::kPxMoreInfo, 4, &CreatePage<PxMoreInfo, 4>},
    {P::kPxNU00, 3, &CreatePage<PxNU00, 3>},
    {P::kPxSW01, 4, &CreatePage<PxSW01, 4>},
    {P::kPxSW02, 3, &CreatePage<PxSW02, 3>},
    {P::kPxUB00, 4, &CreatePage<PxUB00, 4>},
    {P::kPxUBCC01, 4, &CreatePage<PxUBCC01, 4>},
    {P::kPxUBCD01, 4, &CreatePage<PxUBCD01, 4>},
    {P::kPxUBCD02, 3, &CreatePage<PxUBCD02, 3>},
    {P::kPxUBCD03, 3, &CreatePage<PxUBCD03, 3>},
    {P::kPxUBCD04, 3, &CreatePage<PxUBCD04, 3>},
    {P::kPxUBCD05, 3, &CreatePage<PxUBCD05, 3>},
    {P::kPxUBCD06, 3, &CreatePage<PxUBCD06, 3>},
    {P::kPxUBCD06A, 3, &CreatePage<PxUBCD06A, 3>},
    {P::kPxUBCS01, 3, &CreatePage<PxUBCS01, 3>},
    {P::kPxUBCS02, 3, &CreatePage<PxUBCS02, 3>},
    {P::kPxUBCS02A, 4, &CreatePage<PxUBCS02A, 4>},
    {P::kPxUBCS03, 3, &CreatePage<PxUBCS03, 3>},
    {P::kPxUBCS04, 4, &CreatePage<PxUBCS04, 4>},
    {P::kPxUBDD01, 4, &CreatePage<PxUBDD01, 4>},
    {P::kPxUBDD02, 4, &CreatePage<PxUBDD02, 4>},
    {P::kPxUBMD01, 4, &CreatePage<PxUBMD01, 4>},
    {P::kPxUBMD02, 3, &CreatePage<PxUBMD02, 3>},
    {P::kPxUBMD03, 3, &CreatePage<PxUBMD03, 3>},
    {P::kPxUBSP01, 4, &CreatePage<PxUBSP01, 4>},
    {P::kPxUBSP02, 3, &CreatePage<PxUBSP02, 3>},
    {P::kPxUBSP03, 4, &CreatePage<PxUBSP03, 4>},
    {P::kPxUBSPV201, 3, &CreatePage<PxUBSPV201, 3>},
    {P::kPxUBSave, 3, &CreatePage<PxUBSave, 3>},
    {P::kPxUBXD01, 4, &CreatePage<PxUBXD01, 4>},
    {P::kPxUBXD02, 3, &CreatePage<PxUBXD02, 3>},
};
// Counts rows, not correctness. In each row the number of handles is written twice, once as a
// field and once as the template argument, and nothing in the table compares the two. CreatePage
// checks the list against its template argument, so changing a constructor means changing both
// numbers, and with them the service list of every record that names the page.
static_assert(std::size(kPageCreators) == 56);

// The web error page (21) and the scripting-mode error page (20).
constexpr ErrorPageCreatorRow kErrorPageCreators[] = {
    {P::kPxErrorCritical, &CreateErrorPage<PxErrorCritical>},
    {P::kPxErrorRVK, &CreateErrorPage<PxErrorRVK>},
};

}  // namespace

// A view of the whole table, not a copy; the array lives as long as the program, so the view and
// pointers into it can be kept. Several names may lead to one class: eight records, from UB-SP-03
// to AV-SPV2-02A, build PxUBSP03, so a change to that class reaches both generations and both the
// UB and AV pages. The service id after the name stands apart from the page's own list: UB-SP-01
// has kControllerSave there, which its list does not contain.
std::span<const PageRecord> PageTable() { return kPageTable; }

// Compares whole names, with case. UB-SP-03 and UB-SP-03A are two different records, and a prefix
// or a lower-case spelling finds neither. A record that is found does not promise a page: CC-INIT
// and SBX-EXIT, for example, have kNone as page and error page and empty service lists, so callers
// must look at the page id before they ask for a creator.
const PageRecord* FindPageRecord(const std::string& name) {
    // The loop variable has to stay a reference. The address returned is that of the row in the
    // static table; with a copy it would point to a local variable that is gone once the function
    // returns. Should a name ever stand in two rows, the later one would never be reached.
    for (const PageRecord& record : kPageTable)
        if (name == record.name) return &record;
    // An unknown name is reported by null and not by a default record, so a caller has to test the
    // pointer before reading from it.
    return nullptr;
}

// Gives the names themselves, for callers that need to go through the list; for a single name
// IsTagFlagPage does the comparison.
std::span<const char* const> TagFlagPages() { return kTagFlagPages; }

// Looks at this list alone and not at the page table. False therefore has two meanings, a known
// page that is not listed, such as UB-00, and a name that no record has. A caller that must tell
// them apart also needs FindPageRecord.
bool IsTagFlagPage(const std::string& name) {
    // Because name is a std::string, the comparison is between characters. Two plain character
    // pointers would be compared by address, and equal names stored in different places would not
    // match.
    return std::any_of(std::begin(kTagFlagPages), std::end(kTagFlagPages),
                       [&](const char* page) { return name == page; });
}

// The rows can be read but not changed through this view. A caller searches it by command id and
// calls the function it finds with the user, focus, tag and error of the request.
std::span<const ImageCommandRow> ImageCommandTable() { return kImageCommands; }

// The table to hand to FindPageCreator in normal use. Its rows take from one handle (PxData) to
// five (PxAV00 and PxConfigCapture), and the count in the row tells a caller how many a page needs
// before its creator is called. PxCommon needs two and serves many names, which differ in their
// records by the services they supply and not by the class.
std::span<const PageCreatorRow> PageCreatorTable() { return kPageCreators; }

// Kept apart from the page creators because these functions have another signature: they also take
// the source page, the target and the error. The two rows cover each error page id the page table
// uses. The three CLI_RVK records name kPxErrorRVK, and the other records that have an error page
// name kPxErrorCritical.
std::span<const ErrorPageCreatorRow> ErrorPageCreatorTable() { return kErrorPageCreators; }

// Searches the table it is given, not the one above, so a caller can pass a different set of rows.
// The pointer returned leads into that caller's table and is good only as long as those rows
// exist; with PageCreatorTable() that is the whole run of the program. An empty table is allowed
// and gives null.
const PageCreatorRow* FindPageCreator(std::span<const PageCreatorRow> table, int pageId) {
    // The view is passed by value, but copying it does not copy the rows. Taking each row by
    // reference keeps the address that of the original element. With two rows for one page id the
    // first is used, so an added row cannot replace an earlier one.
    for (const PageCreatorRow& row : table)
        if (row.pageId == pageId) return &row;
    // Also the answer for records without a page: the table above has no row for kNone, so CC-INIT
    // has a record but finds no creator. Calling through the result without a test would fail
    // there.
    return nullptr;
}

// The same search as FindPageCreator over the other kind of row, with the same rules for lifetime
// and repeated ids. The id must come from the error page field of a record. An ordinary page id
// such as kPxCommon has a row in the page creator table but none among the error page creators.
const ErrorPageCreatorRow* FindErrorPageCreator(std::span<const ErrorPageCreatorRow> table, int errorPageId) {
    // For kPxErrorRVK and the table above, the first row does not match and the address of the
    // second is returned.
    for (const ErrorPageCreatorRow& row : table)
        if (row.errorPageId == errorPageId) return &row;
    // No fallback to the web error page: an error page id without a row gives null, and so does
    // kNone, which records such as SBX-EXIT carry.
    return nullptr;
}
