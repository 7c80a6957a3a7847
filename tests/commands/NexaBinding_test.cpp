// The library binding as a program sees it: with libNexa.so off the search
// path it prints the loader's line and every wrapper answers "not loaded";
// with a library present it registers the host once and unregisters once.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "ChildRun.h"

namespace {

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// What every wrapper of the driver answers when it has no slot to call.
const std::vector<std::string> kNotLoadedAnswers = {
    "IdentifyController=255",
    "IdentifyLogicalDrive=255",
    "SenseLogDrvStatus=255",
    "IdentifyPhysicalDrive2=255",
    "SenseConfiguration=255",
    "SetConfiguration=255",
    "SenseControllerParams=255",
    "ReadMnPParameters=255",
    "ReportACL=255",
    "SSP2ReportACL=255",
    "ReportHostModes=255",
    "PassThroughSpecialInquiry=255",
    "ReportFeatures=255",
    "DeviceSlot=0",
    "DeviceALPA=0",
    "DeviceBus=0",
    "SubsystemID=0",
    "VendorId=255",
    "ProductId=255",
    "GetWorldWideName=255",
    "isActive=0",
    "RescanSystem=0",
};

TEST(NexaBindingTest, WithoutTheLibraryPrintsTheLoaderLineAndEveryWrapperAnswersNotLoaded) {
    ChildResult run = RunChild(NEXA_BINDING_DRIVER, {}, {}, {"LD_LIBRARY_PATH"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    std::vector<std::string> lines = Lines(run.output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[0].find("libNexa.so: cannot open shared object file"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "loaded=0 host=0 table=no");
    std::vector<std::string> expected = kNotLoadedAnswers;
    expected.push_back("end");
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
}

TEST(NexaBindingTest, WithTheLibraryRegistersTheHostFirstAndUnregistersItOnceAtTheEnd) {
    ChildResult run = RunChild(NEXA_BINDING_DRIVER, {}, {std::string("LD_LIBRARY_PATH=") + RECORDING_NEXA_DIR});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    std::vector<std::string> lines = Lines(run.output);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "slot 3 48 43 00 02 id 140");
    EXPECT_EQ(lines[1], "loaded=1 host=1 table=yes");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "slot 4 1"), 1);
    EXPECT_EQ(lines[lines.size() - 2], "slot 4 1");
    EXPECT_EQ(lines.back(), "end");
}

}  // namespace
