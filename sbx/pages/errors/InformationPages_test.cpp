// The controller choice, common, data and error pages: what each writes for
// its variables, the template an error page chooses, and the scripting error
// page reporting its error once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/ErrorService.h"
#include "dialog/testing/DialogFakes.h"
#include "dialog/testing/FocusableFake.h"
#include "pages/errors/ErrorTexts.h"
#include "pages/errors/PxCC00.h"
#include "pages/common/PxCommon.h"
#include "pages/common/PxData.h"
#include "pages/errors/PxError.h"
#include "pages/errors/PxErrorRVK.h"

namespace {

using DialogTesting::FakeGetService;
using DialogTesting::FocusableFake;
using DialogTesting::RecordingOutput;
using Lines = std::vector<std::string>;

// A focusable service that also holds an error list.
class ErrorListFake : public FocusableFake, public Service::ErrorService {
public:
    // Begin and End hand out iterators into this vector, so fill it before a page is asked to
    // write.
    std::vector<JError> errors;
    Iterator Begin() override { return errors.cbegin(); }
    Iterator End() override { return errors.cend(); }
    bool IsValid() const override { return ErrorService::IsValid(); }
};

// Without a key the error gets no controller focus, which the error with code 274 below relies on.
JError ErrorAt(int code, const std::string& key = "") {
    JError error(code);
    if (!key.empty()) error.SetControllerFocus(key);
    return error;
}

Lines Write(Presentation& page, const std::string& name) {
    RecordingOutput out;
    page.WriteTag(name, out);
    return out.lines;
}

bool Has(const Lines& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Gives the first match, or lines.size() when there is none; callers assert that it is below the
// size before they compare positions.
std::size_t IndexOf(const Lines& lines, const std::string& line) {
    return static_cast<std::size_t>(std::find(lines.begin(), lines.end(), line) - lines.begin());
}

// Records each page name it is given, in order, so a test can tell one choice from two or none.
class KeepingTarget : public Target {
public:
    void SetPage(const std::string& page) override { pages.push_back(page); }
    Lines pages;
};

// Each call makes a new service that answers both the user tag (232) and the focus tag (79), so it
// can serve as either.
ServiceHandle Common() {
    auto* common = new FakeGetService("common");
    common->texts[232] = "1700000000_3";
    common->texts[79] = "CTR0001-";
    return ServiceHandle(common);
}

TEST(PxCommonTest, AnswersOnlyTheFocusAndTheUserTag) {
    auto* task = new FakeGetService("task");
    // Differs from the focus text Common holds, so the FOCUS case shows that the key is read from
    // the task service.
    task->texts[79] = "CTR0002-ARY0001-";
    PxCommon page(Common(), ServiceHandle(task));
    struct Case {
        const char* name;
        Lines want;
    };
    const Case cases[] = {
        {"FOCUS", {"focusTag = \"CTR0002-ARY0001-\";\n"}},
        {"TAG", {"userTag = \"1700000000_3\";\n"}},
        {"ERROR_INFO", {}},
        {"DISCOVERY_CONTROLLER_CHOICES", {}},
        {"no such tag", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Write(page, c.name), c.want);
    }
    EXPECT_TRUE(page.IsValid());
    EXPECT_FALSE(PxCommon(Common(), ServiceHandle()).IsValid());
}

TEST(PxDataTest, WritesTheUserTagFirstAndTheServerSystemLast) {
    PxData page(Common());
    const Lines lines = Write(page, "TAG");
    // The user tag, 9 item types, 13 states, 3 message types and the server system make 27 lines:
    // item types at 1 to 9, states at 10 to 22, the last four at 23 to 26. The assert guards the
    // fixed indexes below.
    ASSERT_EQ(lines.size(), 1u + 9u + 13u + 3u + 1u);
    EXPECT_EQ(lines.front(), "userTag = \"1700000000_3\";\n");
    EXPECT_EQ(lines[1], "CONTROLLER = 0;\n");
    EXPECT_EQ(lines[9], "UNKNOWN = 8;\n");
    EXPECT_EQ(lines[10], "NORMAL = 88;\n");
    EXPECT_EQ(lines[22], "ONLINE = 92;\n");
    EXPECT_EQ(Lines(lines.end() - 4, lines.end()),
              (Lines{"ERROR_MSG = 0;\n", "WARNING_MSG = 1;\n", "INFO_MSG = 2;\n", "serverOS = \"Win32\";\n"}));
    EXPECT_TRUE(Write(page, "FOCUS").empty());
    EXPECT_TRUE(Write(page, "ERROR_INFO").empty());
}

class CountingReceiver : public ScriptingErrorReceiver {
public:
    void ReportError(const JError& error) override { reported.push_back(error); }
    std::vector<JError> reported;
};

TEST(PxErrorRVKTest, ReportsTheErrorOnceWhenMadeAndWritesNothing) {
    CountingReceiver receiver;
    KeepingTarget target;
    {
        // Must stand before the page, because the report is made in the page's constructor; it is
        // in force until the block ends.
        const ScopedScriptingErrorReceiver installed(receiver);
        PxErrorRVK page("CLI_RVK_INPUT_CONFIG", &target, ErrorAt(2830, "CTR0001-ARY0000-"), Common());
        ASSERT_EQ(receiver.reported.size(), 1u);
        EXPECT_EQ(receiver.reported[0].GetCode(), 2830);
        EXPECT_EQ(receiver.reported[0].GetFocusKey(), "CTR0001-ARY0000-");
        for (const char* name : {"TAG", "FOCUS", "ERROR_INFO"}) EXPECT_TRUE(Write(page, name).empty()) << name;
        // Copying must carry the error along without reporting it again; the count after the block
        // is still 1.
        const PxErrorRVK copy(page);
        EXPECT_EQ(copy.GetError().GetCode(), 2830);
    }
    EXPECT_EQ(receiver.reported.size(), 1u);
    EXPECT_TRUE(target.pages.empty());
    // Without a receiver the error goes nowhere.
    PxErrorRVK unheard("CLI_RVK_SAVE", &target, ErrorAt(268), Common());
    EXPECT_EQ(receiver.reported.size(), 1u);
    // Null is expected because the scoped receiver has been taken out again with its block.
    EXPECT_EQ(InstallScriptingErrorReceiver(nullptr), nullptr);
}

// One discovery result. The lines of expectedInOrder need not be adjacent, but its last must be
// the last the page writes; those in absent must not occur at all.
struct ControllerChoiceCase {
    const char* name;
    std::vector<JError> errors;
    std::vector<std::string> controllers;
    Lines expectedInOrder;
    Lines absent;
};

TEST(PxCC00Test, ListsTheErrorsWithTextsAndEveryController) {
    // An error without a text writes no entry but keeps its index and is counted: of 999 and 285,
    // only 285 is written, as error[1], and numErrors is 2.
    const ControllerChoiceCase cases[] = {
        {"nothing found", {}, {}, {"numErrors = 0;\n", "numChoices = 0;\n"}, {}},
        {"a communication error and two controllers",
         {ErrorAt(258)},
         {"CTR0001-", "CTR0002-"},
         {"error[0] = new Object();\n", "error[0].name.text = LoadString(\"PX_TAG_ERR_COMMUNICATIONS\");\n",
          "error[0].name.parm[0] = \"258\";\n", "error[0].name.parmLength = 1;\n", "numErrors = 1;\n",
          "option[0] = new Object();\n", "option[0].focusTag = \"CTR0001-\";\n", "option[1] = new Object();\n",
          "option[1].focusTag = \"CTR0002-\";\n", "numChoices = 2;\n"},
         {}},
        {"an error without a text before a two-host error",
         {ErrorAt(999), ErrorAt(285)},
         {},
         {"error[1] = new Object();\n", "error[1].name.text = LoadString(\"PX_TAG_ERR_TWO_HOST_SAME_LOOP\");\n",
          "error[1].name.parm[0] = \"285\";\n", "numErrors = 2;\n", "numChoices = 0;\n"},
         {"error[0] = new Object();\n"}},
    };
    for (const ControllerChoiceCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto* discovery = new ErrorListFake;
        discovery->items[""].textLists[61] = c.controllers;
        for (const std::string& key : c.controllers) discovery->items[key].ints[0] = 0;
        discovery->errors = c.errors;
        // The fake has two bases; the cast hands over the FocusableFake one. The page then gets
        // this one object as both of its services.
        const ServiceHandle handle(static_cast<FocusableFake*>(discovery));
        PxCC00 page(handle, handle);
        const Lines lines = Write(page, "DISCOVERY_CONTROLLER_CHOICES");
        std::size_t last = 0;
        // last is the position of the previous hit. A missing line ends the test at the assert;
        // otherwise its index lines.size() would pass as being in order.
        for (const std::string& want : c.expectedInOrder) {
            const std::size_t at = IndexOf(lines, want);
            ASSERT_LT(at, lines.size()) << want;
            // Equality is allowed because last starts at 0 and the wanted line may itself be the
            // first.
            EXPECT_GE(at, last) << want;
            last = at;
        }
        EXPECT_EQ(lines.back(), c.expectedInOrder.back());
        for (const std::string& line : c.absent) EXPECT_FALSE(Has(lines, line)) << line;
        for (const char* other : {"FOCUS", "TAG", "ERROR_INFO"}) EXPECT_TRUE(Write(page, other).empty()) << other;
    }
}

struct CriticalCase {
    int code;
    const char* page;
    const char* label;
    bool overridable;
};

TEST(PxErrorCriticalTest, ChoosesTheTemplateTheTextAndWhetherToOverride) {
    // Codes 999 and 0 have no text of their own and fall back to "CriticalError.htm" with the
    // internal error's tag. 2565 and 1104 lead to the other template, which none of these rows
    // lets the user override.
    const CriticalCase cases[] = {
        {281, "CriticalError.htm", "PX_TAG_LOCK_EXPIRED", true},
        {2563, "CriticalError.htm", "PX_TAG_INVALID_TAG", true},
        {2564, "CriticalError.htm", "PX_TAG_LOCKED_BY_OTHER_USER", true},
        {280, "CriticalError.htm", "PX_TAG_LOCKED_BY_OTHER_MACHINE", false},
        {2565, "OperationFailureError.htm", "PX_TAG_INVAID_FIRMWARE_IMAGE", false},
        {1104, "OperationFailureError.htm", "PX_TAG_SWITCH_SAVE_ERROR", false},
        {999, "CriticalError.htm", "PX_TAG_ERR_INTERNAL", false},
        {0, "CriticalError.htm", "PX_TAG_ERR_INTERNAL", false},
    };
    for (const CriticalCase& c : cases) {
        SCOPED_TRACE(c.code);
        KeepingTarget target;
        PxErrorCritical page("UB-CD-00", &target, ErrorAt(c.code), Common());
        // Checked before a tag is written: the constructor has already chosen the template, and
        // chosen it once.
        EXPECT_EQ(target.pages, Lines{c.page});
        // The page writes canOverride = false for each code and, for an overridable one, a second
        // assignment after it; the script runs top to bottom, so the later true wins. An override
        // is thus an added line, not a changed one.
        Lines want = {"option = new Object();\n",
                      "option.name = new Object();\n",
                      "option.name.text = LoadString(\"" + std::string(c.label) + "\");\n",
                      "option.name.parm = new Array();\n",
                      "option.name.parm[0] = \"" + std::to_string(c.code) + "\";\n",
                      "option.name.parmLength = 1;\n",
                      "sourcePage = \"UB-CD-00.htm\";\n",
                      "canOverride = false;\n"};
        if (c.overridable) want.push_back("canOverride = true;\n");
        EXPECT_EQ(Write(page, "ERROR_INFO"), want);
        EXPECT_EQ(Write(page, "TAG"), Lines{"userTag = \"1700000000_3\";\n"});
        EXPECT_EQ(Write(page, "FOCUS"), Lines{"focusTag = \"CTR0001-\";\n"});
        EXPECT_TRUE(Write(page, "DISCOVERY_CONTROLLER_CHOICES").empty());
    }
    // A null target is accepted; validity depends on the service handle, as the next check shows
    // with an empty one.
    PxErrorCritical noTarget("X", nullptr, ErrorAt(281), Common());
    EXPECT_TRUE(noTarget.IsValid());
    EXPECT_FALSE(PxErrorCritical("X", nullptr, ErrorAt(281), ServiceHandle()).IsValid());
}

// The source page's name is the request's: the browser gets it back as text.
TEST(PxErrorCriticalTest, TheSourcePageNameStaysALiteral) {
    ASSERT_EQ(std::system("command -v node >/dev/null 2>&1"), 0) << "node is missing: run scripts/deps";
    // Holds what could end the literal or the script element: a quote, a backslash, a closing
    // script tag and a server-side include.
    const std::string hostile = "x\"\\</script><!#include file=\"/etc/passwd\">";
    PxErrorCritical page(hostile, nullptr, ErrorAt(281), Common());
    std::string script;
    // An HTML parser looks for "</script" without regard to JavaScript quoting, so these sequences
    // must not appear in the raw lines, even inside a literal.
    for (const std::string& line : Write(page, "ERROR_INFO")) {
        EXPECT_EQ(line.find("</"), std::string::npos) << line;
        EXPECT_EQ(line.find("<!"), std::string::npos) << line;
        script += line;
    }
    const std::string path = ::testing::TempDir() + "critical_page.js";
    // LoadString belongs to the browser's scripts; this one returns its tag so that node can run
    // the page's statements. The temporary stream closes at the end of the statement, so the file
    // is complete before node reads it.
    std::ofstream(path, std::ios::binary) << "var LoadString = function (t) { return t; };\n"
                                          << script << "process.stdout.write(sourcePage);\n";
    // Error output is joined to the result, so a script that fails to parse shows in the
    // comparison. Should popen give null, the loop is skipped, pclose is not called and got stays
    // empty, which fails the comparison.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(("node '" + path + "' 2>&1").c_str(), "r"), pclose);
    std::string got;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) got += buffer;
    std::remove(path.c_str());
    EXPECT_EQ(got, hostile + ".htm");
}

TEST(PxErrorTest, ListsEveryMessageWithItsCodeAndTypeWithoutGaps) {
    auto* errors = new ErrorListFake;
    // Four kinds: a code with a text, one without, a warning, and one without a controller key.
    // 12345 has no row and gets the general text with its code as parm[0] and type 0.
    errors->errors = {ErrorAt(281, "CTR0001-"), ErrorAt(12345, "CTR0001-"), ErrorAt(1025, "CTR0001-"),
                      ErrorAt(274, "")};
    auto* items = new FocusableFake;
    PxError page(Common(), Common(), ServiceHandle(static_cast<FocusableFake*>(errors)), ServiceHandle(items));
    const Lines lines = Write(page, "ERROR_INFO");
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(Lines(lines.begin(), lines.begin() + 3),
              (Lines{"ERROR_MSG = 0;\n", "WARNING_MSG = 1;\n", "INFO_MSG = 2;\n"}));
    const Lines inOrder = {
        "option[0].focusTag = \"CTR0001-\";\n",
        "option[0].name.text = LoadString(\"PX_TAG_LOCK_EXPIRED\");\n",
        "option[0].errorCode = \"281\";\n",
        "option[0].messageType = 2;\n",
        "option[1] = new Object();\n",
        "option[1].name.text = \"Internal Error: <0>\";\n",
        "option[1].name.parm[0] = \"12345\";\n",
        "option[1].errorCode = \"12345\";\n",
        "option[1].messageType = 0;\n",
        "option[2].name.text = LoadString(\"PX_TAG_CTRLR_NOT_CONFIG\");\n",
        "option[2].messageType = 1;\n",
        // A key that names no controller writes no object, and the entry keeps its index.
        "option[3].errorCode = \"274\";\n",
        "option[3].messageType = 0;\n",
        "numChoices = 4;\n",
    };
    std::size_t last = 0;
    for (const std::string& want : inOrder) {
        const std::size_t at = IndexOf(lines, want);
        ASSERT_LT(at, lines.size()) << want;
        // Strict, since the three constants come first and no wanted line can be at index 0.
        EXPECT_GT(at, last) << want;
        last = at;
    }
    EXPECT_FALSE(Has(lines, "option[3] = new Object();\n"));
    EXPECT_EQ(lines.back(), "numChoices = 4;\n");
    EXPECT_EQ(Write(page, "FOCUS"), Lines{"focusTag = \"CTR0001-\";\n"});

    auto* none = new ErrorListFake;
    PxError empty(Common(), Common(), ServiceHandle(static_cast<FocusableFake*>(none)), ServiceHandle());
    EXPECT_EQ(Write(empty, "ERROR_INFO"),
              (Lines{"ERROR_MSG = 0;\n", "WARNING_MSG = 1;\n", "INFO_MSG = 2;\n", "numChoices = 0;\n"}));
    // The third and fourth services are not asked for validity.
    EXPECT_TRUE(empty.IsValid());
}

TEST(ErrorTextsTest, TheTablesHoldTheirRowsAndTheTypesTheScriptsTest) {
    EXPECT_EQ(ErrorTextTable().size(), 139u);
    EXPECT_EQ(CriticalErrorTexts().size(), 21u);
    EXPECT_EQ(OperationFailureTexts().size(), 5u);
    // A code in both tables would have two templates to choose from, so the two sets must not
    // overlap.
    for (const CodeTextRow& row : OperationFailureTexts())
        EXPECT_EQ(FindCodeText(CriticalErrorTexts(), row.code), nullptr) << row.code;
    struct Case {
        int code;
        bool has;
        int type;
        const char* tag;
    };
    // 2564 has a text on the critical page and none in this table, so the two lookups stay apart.
    const Case cases[] = {
        {281, true, 2, "PX_TAG_LOCK_EXPIRED"},
        {785, true, 2, "PX_TAG_WARN_PARITY_INITIALIZATION_NOT_COMPLETE"},
        {784, true, 1, "PX_TAG_WARN_CONTROLLER_REDUNDANT_CACHE_SIZE_MISMATCH"},
        {1102, true, 1, "PX_TAG_WARN_SYS_MGMT_DRIVER_NOT_LOADED"},
        {1097, true, 0, "PX_CTRLR_SSP_FIRMWARE_VERSION_TOO_LOW"},
        {257, true, 0, "PX_TAG_ERR_NO_CONTROLLERS"},
        {1119, true, 0, "PX_TAG_CTRLR_HOST_MODE_ATTRIBUTE_LIST_FULL"},
        {256, false, 0, ""},
        {2564, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(PxError::HasErrorText(c.code), c.has);
        // Rows without a text carry a filler type and tag that must not be compared.
        if (!c.has) continue;
        const ErrorText text = PxError::GetErrorText(c.code);
        EXPECT_EQ(text.messageType, c.type);
        EXPECT_EQ(text.text.Text(), "LoadString(\"" + std::string(c.tag) + "\")");
    }
    int warnings = 0;
    for (const ErrorTextRow& row : ErrorTextTable()) warnings += row.messageType == 1;
    EXPECT_EQ(warnings, 33);
}

}  // namespace
