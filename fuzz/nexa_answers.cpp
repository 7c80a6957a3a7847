// libNexa's readers of counted answers, behind a small stand-in information manager whose
// controller answers every command with the input. The first input byte picks the controller's
// interface, the second the count of rows the caller has room for; the rest is the answer.
#include <cstdint>
#include <vector>

#include "NexaExports.h"
#include "NexaStandIn.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const NEXA_HANDLE h = standin::Controller(data[0] & 1 ? kNexaInterfaceFibreArray : kNexaInterfaceCiss);
    const uint8_t rows = data[1];
    standin::SetAnswer(data + 2, size - 2);
    const uint8_t key[8] = {};
    uint32_t generation = 0;

    // Each buffer holds exactly the rows the caller says it has, so an overrun is seen.
    {
        std::vector<SSP2_ACLENTRY> entries(rows);
        uint8_t count = rows;
        SSP2ReportACL(h, key, &count, entries.data(), &generation);
    }
    {
        std::vector<ACL_ENTRY> entries(rows);
        uint8_t count = rows;
        uint8_t enabled = 0;
        ReportACL(h, 0, key, &count, entries.data(), &enabled);
    }
    {
        std::vector<HOST_MODE_ENTRY> entries(rows);
        uint32_t count = rows;
        ReportHostModes(h, key, &count, entries.data(), &generation);
    }
    {
        std::vector<HOST_MODE_ATTRIBUTE> entries(rows);
        uint32_t count = rows;
        ReportHostAttributes(h, key, &count, entries.data(), &generation);
    }
    {
        std::vector<uint8_t> features(kFeatureRowSize * rows);
        uint32_t count = rows;
        ReportFeatures(h, &count, features.data());
    }
    std::vector<uint8_t> list(kWorldWideNameListSize);
    GetWorldWideNameList(h, list.data());
    std::vector<uint8_t> inquiry(kScsiInquiryAnswerSize);
    SCSIInquiry(h, inquiry.data());
    std::vector<uint8_t> special(113);
    ESCSIDEVICESTATUS status{};
    PassThroughSpecialInquiry(h, 0, special.data(), &status);
    std::vector<uint8_t> info(26);
    ReadLogDrvInfo(h, 1, info.data());
    return 0;
}
