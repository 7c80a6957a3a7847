#include "pages/routing/PageTables.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "pages/PxAdvanced.h"
#include "pages/PxArrays.h"
#include "pages/PxCC00.h"
#include "pages/PxCommon.h"
#include "pages/PxConfigCapture.h"
#include "pages/PxData.h"
#include "pages/PxError.h"
#include "pages/PxErrorRVK.h"
#include "pages/PxExpress.h"
#include "pages/PxLBCfg.h"
#include "pages/PxMoreInfo.h"
#include "pages/PxNU00.h"
#include "pages/PxSW.h"
#include "pages/PxUB00.h"
#include "pages/PxUBCC01.h"
#include "pages/PxUBCD.h"
#include "pages/PxUBCS.h"
#include "pages/PxUBDD.h"
#include "pages/PxUBMD.h"
#include "pages/PxUBSP.h"
#include "pages/PxUBXD.h"
#include "engine/Images.h"

namespace {

// Rows of equal integers stand together; every row with an error page has
// the error services {12}.
constexpr PageRecord kPageTable[] = {
    {"", 0, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0, 0},
    {"CC-00", 14, {17, 18, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 16, 21},
    {"CC-INIT", 17, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0, 0},
    {"NU-01", 14, {12, 19, 16, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 34, 21},
    {"SBX-EXIT", 20, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0, 0},
    {"CRITICALERROR", 14, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0, 0},
    {"OPERATIONFAILUREERROR", 14, {0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0, 0},
    {"LB-00", 11, {12, 11, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"LB-CC00", 11, {12, 11, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"LB-01", 11, {12, 11, 11, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 26, 21},
    {"LB-02", 11, {12, 11, 11, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 27, 21},
    {"LB-03", 14, {12, 14, 14, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 28, 21},
    {"LB-04", 0, {12, 14, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"LB-CC04", 0, {12, 14, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-CS-00", 0, {12, 14, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"MOREINFO-INIT", 0, {12, 14, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"LB-CONFIG", 0, {12, 23, 21, 14, 0, 0}, {12, 0, 0, 0, 0, 0}, 25, 21},
    {"LB-CC01", 11, {12, 11, 11, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 29, 21},
    {"LB-CC02", 11, {12, 11, 11, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 30, 21},
    {"LB-CC03", 14, {12, 14, 14, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 31, 21},
    {"UB-DD-00", 0, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-XD-00", 0, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-DA-00", 0, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-CA-00", 0, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-CA-SM-00", 0, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-AS-00", 0, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-SM-00", 0, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-CC-00", 0, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"SBX-MAIN-RETURN", 0, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"SBX-BODY-RETURN", 0, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"SW-03", 0, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-DD-01", 0, {12, 16, 21, 16, 0, 0}, {12, 0, 0, 0, 0, 0}, 51, 21},
    {"UB-DD-02", 25, {12, 25, 21, 25, 0, 0}, {12, 0, 0, 0, 0, 0}, 52, 21},
    {"UB-DD-03", 14, {12, 14, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-MVD-00", 14, {12, 14, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-SP-00", 14, {12, 14, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-SPV2-00", 14, {12, 14, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-DA-03", 14, {12, 14, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-CS-00A", 14, {12, 14, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-CC-02", 14, {12, 14, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-XD-01", 14, {12, 16, 21, 16, 0, 0}, {12, 0, 0, 0, 0, 0}, 61, 21},
    {"UB-XD-02", 26, {12, 26, 26, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 62, 21},
    {"AV-XD-01", 26, {12, 26, 26, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 62, 21},
    {"UB-XD-03", 14, {12, 26, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-MVD-01", 14, {12, 16, 16, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 53, 21},
    {"UB-MVD-02", 28, {12, 28, 28, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 54, 21},
    {"UB-MVD-03", 28, {12, 28, 28, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 55, 21},
    {"UB-MVD-04", 14, {12, 28, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-00", 14, {12, 16, 19, 14, 0, 0}, {12, 0, 0, 0, 0, 0}, 37, 21},
    {"UB-SAVING", 14, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-CD-00", 14, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-CRV-00", 14, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-EA-00", 14, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-RS-00", 14, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-CD-01", 24, {12, 16, 16, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 39, 21},
    {"UB-CRV-01", 24, {12, 16, 16, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 39, 21},
    {"UB-CD-01A", 0, {12, 33, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-CRV-01A", 0, {12, 33, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-CA-00B", 0, {12, 33, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-CA-SM-00B", 0, {12, 33, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-CA-00A", 0, {12, 33, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-CD-00A", 0, {12, 33, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-CRV-00A", 0, {12, 33, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-CD-02", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 40, 21},
    {"UB-CRV-02", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 40, 21},
    {"UB-CD-03", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 41, 21},
    {"UB-CRV-03", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 41, 21},
    {"UB-CD-04", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 42, 21},
    {"UB-CRV-04", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 42, 21},
    {"UB-CD-05", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 43, 21},
    {"UB-CRV-05", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 43, 21},
    {"UB-CD-06", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 44, 21},
    {"UB-CRV-06", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 44, 21},
    {"UB-CD-07", 14, {12, 33, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-CRV-07", 14, {12, 33, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-CRV-01B", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 45, 21},
    {"UB-SP-01", 14, {12, 16, 16, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 56, 21},
    {"UB-SP-02", 22, {12, 22, 22, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 57, 21},
    {"AV-SP-01", 22, {12, 22, 22, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 57, 21},
    {"UB-SP-03", 22, {12, 22, 22, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 58, 21},
    {"UB-SP-03A", 22, {12, 22, 22, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 58, 21},
    {"UB-SPV2-02", 22, {12, 22, 22, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 58, 21},
    {"UB-SPV2-02A", 22, {12, 22, 22, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 58, 21},
    {"AV-SP-02", 22, {12, 22, 22, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 58, 21},
    {"AV-SP-02A", 22, {12, 22, 22, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 58, 21},
    {"AV-SPV2-02", 22, {12, 22, 22, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 58, 21},
    {"AV-SPV2-02A", 22, {12, 22, 22, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 58, 21},
    {"UB-SP-04", 14, {12, 22, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-SPV2-03", 14, {12, 22, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"UB-SPV2-01", 22, {12, 22, 22, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 59, 21},
    {"AV-SPV2-01", 22, {12, 22, 22, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 59, 21},
    {"AM-DA-01", 0, {12, 16, 21, 16, 0, 0}, {12, 0, 0, 0, 0, 0}, 6, 21},
    {"AM-DA-02", 5, {12, 5, 21, 5, 0, 0}, {12, 0, 0, 0, 0, 0}, 7, 21},
    {"AM-CA-00A", 4, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-CA-SM-00A", 4, {12, 16, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-CA-01", 4, {12, 4, 21, 4, 0, 0}, {12, 0, 0, 0, 0, 0}, 3, 21},
    {"AM-CA-SM-01", 4, {12, 4, 21, 4, 0, 0}, {12, 0, 0, 0, 0, 0}, 3, 21},
    {"AV-CA-01", 4, {12, 4, 21, 4, 0, 0}, {12, 0, 0, 0, 0, 0}, 3, 21},
    {"AM-CA-02", 4, {12, 4, 4, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 4, 21},
    {"AM-CA-SM-02", 4, {12, 4, 4, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 4, 21},
    {"AM-CA-03", 4, {12, 4, 21, 4, 0, 0}, {12, 0, 0, 0, 0, 0}, 5, 21},
    {"AM-CA-SM-03", 4, {12, 4, 21, 4, 0, 0}, {12, 0, 0, 0, 0, 0}, 5, 21},
    {"AM-CA-04", 4, {12, 4, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-RS-00", 4, {12, 4, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-CA-SM-04", 14, {12, 4, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-AS-03", 14, {12, 4, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-SM-03", 14, {12, 4, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-RS-02", 14, {12, 4, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-EA-01", 14, {12, 16, 21, 16, 0, 0}, {12, 0, 0, 0, 0, 0}, 8, 21},
    {"AM-EA-02", 6, {12, 6, 21, 6, 0, 0}, {12, 0, 0, 0, 0, 0}, 9, 21},
    {"AM-EA-02A", 6, {12, 6, 21, 6, 0, 0}, {12, 0, 0, 0, 0, 0}, 9, 21},
    {"AM-EA-02B", 6, {12, 6, 21, 6, 0, 0}, {12, 0, 0, 0, 0, 0}, 9, 21},
    {"AV-EA-01", 6, {12, 6, 21, 6, 0, 0}, {12, 0, 0, 0, 0, 0}, 9, 21},
    {"AV-EA-01A", 6, {12, 6, 21, 6, 0, 0}, {12, 0, 0, 0, 0, 0}, 9, 21},
    {"AV-EA-01B", 6, {12, 6, 21, 6, 0, 0}, {12, 0, 0, 0, 0, 0}, 9, 21},
    {"AM-EA-03", 6, {12, 6, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AM-AS-01", 14, {12, 16, 21, 16, 0, 0}, {12, 0, 0, 0, 0, 0}, 1, 21},
    {"AM-SM-01", 14, {12, 16, 21, 16, 0, 0}, {12, 0, 0, 0, 0, 0}, 1, 21},
    {"AM-AS-02", 4, {12, 4, 21, 4, 0, 0}, {12, 0, 0, 0, 0, 0}, 2, 21},
    {"AM-SM-02", 4, {12, 4, 21, 4, 0, 0}, {12, 0, 0, 0, 0, 0}, 2, 21},
    {"AV-AS-01", 4, {12, 4, 21, 4, 0, 0}, {12, 0, 0, 0, 0, 0}, 2, 21},
    {"AV-SM-01", 4, {12, 4, 21, 4, 0, 0}, {12, 0, 0, 0, 0, 0}, 2, 21},
    {"AM-RS-01", 4, {12, 16, 21, 16, 0, 0}, {12, 0, 0, 0, 0, 0}, 11, 21},
    {"WARNINGS-INIT", 0, {12, 19, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"WARNINGS", 0, {12, 19, 19, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 22, 21},
    {"UB-CS-01", 15, {12, 15, 15, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 46, 21},
    {"UB-CS-02", 15, {12, 15, 15, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 47, 21},
    {"UB-CS-02A", 15, {12, 15, 21, 15, 0, 0}, {12, 0, 0, 0, 0, 0}, 48, 21},
    {"AV-LDCS-01", 15, {12, 15, 21, 15, 0, 0}, {12, 0, 0, 0, 0, 0}, 48, 21},
    {"UB-CS-03", 15, {12, 15, 15, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 49, 21},
    {"UB-CS-04", 15, {12, 15, 15, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 50, 21},
    {"UB-CS-05", 14, {12, 15, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"MOREINFO", 0, {12, 14, 21, 22, 0, 0}, {12, 0, 0, 0, 0, 0}, 33, 21},
    {"MOREINFOMAIN", 0, {12, 14, 21, 22, 0, 0}, {12, 0, 0, 0, 0, 0}, 33, 21},
    {"MOREINFODATA", 0, {12, 14, 21, 22, 0, 0}, {12, 0, 0, 0, 0, 0}, 33, 21},
    {"EXPANSION-PROG", 0, {12, 14, 21, 22, 0, 0}, {12, 0, 0, 0, 0, 0}, 33, 21},
    {"DATA", 0, {12, 0, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 19, 21},
    {"UB-CC-01", 15, {12, 16, 21, 15, 0, 0}, {12, 0, 0, 0, 0, 0}, 38, 21},
    {"AV-MODE", 0, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"SBX-AV-MAIN", 0, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-FF-02", 0, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-00", 14, {12, 3, 19, 14, 21, 0}, {12, 0, 0, 0, 0, 0}, 12, 21},
    {"AV-00-DATA", 14, {12, 3, 19, 14, 21, 0}, {12, 0, 0, 0, 0, 0}, 12, 21},
    {"AV-SAVING", 14, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-FF-01", 3, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-CS-00", 15, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-LDCS-00", 15, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-CC-00", 15, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-CS-01", 15, {12, 15, 15, 21, 0, 0}, {12, 0, 0, 0, 0, 0}, 14, 21},
    {"AV-CA-00", 4, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-AS-00", 4, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-SM-00", 4, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-EA-00", 6, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-CD-00", 24, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-CRV-00", 24, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-CD-01", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 13, 21},
    {"AV-CRV-01", 24, {12, 33, 24, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 13, 21},
    {"AV-MD-00", 28, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-MD-01", 28, {12, 28, 28, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 15, 21},
    {"AV-XD-00", 26, {12, 3, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-DA-00", 5, {12, 5, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-DD-00", 25, {12, 25, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-SP-00", 22, {12, 22, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-SPV2-00", 22, {12, 22, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
    {"AV-CONFIG", 14, {12, 23, 21, 14, 0, 0}, {12, 0, 0, 0, 0, 0}, 25, 21},
    {"CLI_RVK_CAPTURE_CONFIG", 0, {12, 14, 23, 21, 22, 0}, {12, 0, 0, 0, 0, 0}, 18, 20},
    {"CLI_RVK_INPUT_CONFIG", 2, {12, 17, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 20},
    {"CLI_RVK_SAVE", 14, {12, 14, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 20},
    {"SW-00", 36, {12, 36, 36, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 36, 21},
    {"SW-02", 36, {12, 36, 36, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 36, 21},
    {"SW-01", 0, {12, 16, 16, 36, 0, 0}, {12, 0, 0, 0, 0, 0}, 35, 21},
    {"SW-SAVING", 36, {12, 36, 0, 0, 0, 0}, {12, 0, 0, 0, 0, 0}, 17, 21},
};
static_assert(std::size(kPageTable) == 172);

constexpr const char* kTagFlagPages[] = {
    "AV-CONFIG", "AV-00-DATA", "AV-SAVING", "LB-CONFIG", "MOREINFOMAIN", "MOREINFO",
    "MOREINFO-INIT", "CC-00", "CC-INIT", "WARNINGS", "WARNINGS-INIT", "SBX-EXIT",
    "AM-EA-02", "AM-EA-02A", "AM-EA-02B", "CLI_RVK_CAPTURE_CONFIG", "CLI_RVK_INPUT_CONFIG", "CLI_RVK_SAVE",
};
static_assert(std::size(kTagFlagPages) == 18);

void UnlockImage(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag, JError& error) {
    Images::ImageManager().UnlockImage(user, focus, tag, error);
}

void OverrideImage(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag, JError& error) {
    Images::ImageManager().OverrideImage(user, focus, tag, error);
}

void ExitClientSession(const Glue::User& user, const Glue::Focus& focus, const Glue::StateTag& tag,
                       JError& error) {
    Images::ImageManager().ExitClientSession(user, focus, tag, error);
}

constexpr ImageCommandRow kImageCommands[] = {
    {47, &UnlockImage},
    {48, &OverrideImage},
    {46, &ExitClientSession},
};

// The page class built from the first N handles, in list order; no page
// when the list holds fewer.
template <class Page, int N, std::size_t... I>
std::unique_ptr<Presentation> CreateFrom(ServiceIterator first, std::index_sequence<I...>) {
    return std::make_unique<Page>(first[I]...);
}

template <class Page, int N>
std::unique_ptr<Presentation> CreatePage(ServiceIterator first, ServiceIterator last) {
    if (last - first < N) return nullptr;
    return CreateFrom<Page, N>(first, std::make_index_sequence<N>());
}

// The error page class over the first handle (an empty one when the list
// has none: the page is then not valid).
template <class Page>
std::unique_ptr<Presentation> CreateErrorPage(const std::string& sourcePage, Target* target, const JError& error,
                                              ServiceIterator first, ServiceIterator last) {
    return std::make_unique<Page>(sourcePage, target, error, first != last ? *first : ServiceHandle());
}

// Every page id a record names, with the number of handles its class takes.
constexpr PageCreatorRow kPageCreators[] = {
    {1, 4, &CreatePage<PxAMAS01, 4>},
    {2, 4, &CreatePage<PxAMAS02, 4>},
    {3, 4, &CreatePage<PxAMCA01, 4>},
    {4, 3, &CreatePage<PxAMCA02, 3>},
    {5, 4, &CreatePage<PxAMCA03, 4>},
    {6, 4, &CreatePage<PxAMDA01, 4>},
    {7, 4, &CreatePage<PxAMDA02, 4>},
    {8, 4, &CreatePage<PxAMEA01, 4>},
    {9, 4, &CreatePage<PxAMEA02, 4>},
    {11, 4, &CreatePage<PxAMRS01, 4>},
    {12, 5, &CreatePage<PxAV00, 5>},
    {13, 3, &CreatePage<PxAVCD01, 3>},
    {14, 4, &CreatePage<PxAVCS01, 4>},
    {15, 3, &CreatePage<PxAVMD01, 3>},
    {16, 2, &CreatePage<PxCC00, 2>},
    {17, 2, &CreatePage<PxCommon, 2>},
    {18, 5, &CreatePage<PxConfigCapture, 5>},
    {19, 1, &CreatePage<PxData, 1>},
    {22, 4, &CreatePage<PxError, 4>},
    {25, 4, &CreatePage<PxLBCfg, 4>},
    {26, 3, &CreatePage<PxLB01, 3>},
    {27, 3, &CreatePage<PxLB02, 3>},
    {28, 3, &CreatePage<PxLB03, 3>},
    {29, 3, &CreatePage<PxLBCC01, 3>},
    {30, 3, &CreatePage<PxLBCC02, 3>},
    {31, 3, &CreatePage<PxLBCC03, 3>},
    {33, 4, &CreatePage<PxMoreInfo, 4>},
    {34, 3, &CreatePage<PxNU00, 3>},
    {35, 4, &CreatePage<PxSW01, 4>},
    {36, 3, &CreatePage<PxSW02, 3>},
    {37, 4, &CreatePage<PxUB00, 4>},
    {38, 4, &CreatePage<PxUBCC01, 4>},
    {39, 4, &CreatePage<PxUBCD01, 4>},
    {40, 3, &CreatePage<PxUBCD02, 3>},
    {41, 3, &CreatePage<PxUBCD03, 3>},
    {42, 3, &CreatePage<PxUBCD04, 3>},
    {43, 3, &CreatePage<PxUBCD05, 3>},
    {44, 3, &CreatePage<PxUBCD06, 3>},
    {45, 3, &CreatePage<PxUBCD06A, 3>},
    {46, 3, &CreatePage<PxUBCS01, 3>},
    {47, 3, &CreatePage<PxUBCS02, 3>},
    {48, 4, &CreatePage<PxUBCS02A, 4>},
    {49, 3, &CreatePage<PxUBCS03, 3>},
    {50, 4, &CreatePage<PxUBCS04, 4>},
    {51, 4, &CreatePage<PxUBDD01, 4>},
    {52, 4, &CreatePage<PxUBDD02, 4>},
    {53, 4, &CreatePage<PxUBMD01, 4>},
    {54, 3, &CreatePage<PxUBMD02, 3>},
    {55, 3, &CreatePage<PxUBMD03, 3>},
    {56, 4, &CreatePage<PxUBSP01, 4>},
    {57, 3, &CreatePage<PxUBSP02, 3>},
    {58, 4, &CreatePage<PxUBSP03, 4>},
    {59, 3, &CreatePage<PxUBSPV201, 3>},
    {60, 3, &CreatePage<PxUBSave, 3>},
    {61, 4, &CreatePage<PxUBXD01, 4>},
    {62, 3, &CreatePage<PxUBXD02, 3>},
};
static_assert(std::size(kPageCreators) == 56);

// The web error page (21) and the scripting-mode error page (20).
constexpr ErrorPageCreatorRow kErrorPageCreators[] = {
    {21, &CreateErrorPage<PxErrorCritical>},
    {20, &CreateErrorPage<PxErrorRVK>},
};

}  // namespace

std::span<const PageRecord> PageTable() { return kPageTable; }

const PageRecord* FindPageRecord(const std::string& name) {
    for (const PageRecord& record : kPageTable)
        if (name == record.name) return &record;
    return nullptr;
}

std::span<const char* const> TagFlagPages() { return kTagFlagPages; }

bool IsTagFlagPage(const std::string& name) {
    return std::any_of(std::begin(kTagFlagPages), std::end(kTagFlagPages),
                       [&](const char* page) { return name == page; });
}

std::span<const ImageCommandRow> ImageCommandTable() { return kImageCommands; }

std::span<const PageCreatorRow> PageCreatorTable() { return kPageCreators; }

std::span<const ErrorPageCreatorRow> ErrorPageCreatorTable() { return kErrorPageCreators; }

const PageCreatorRow* FindPageCreator(std::span<const PageCreatorRow> table, int pageId) {
    for (const PageCreatorRow& row : table)
        if (row.pageId == pageId) return &row;
    return nullptr;
}

const ErrorPageCreatorRow* FindErrorPageCreator(std::span<const ErrorPageCreatorRow> table, int errorPageId) {
    for (const ErrorPageCreatorRow& row : table)
        if (row.errorPageId == errorPageId) return &row;
    return nullptr;
}
