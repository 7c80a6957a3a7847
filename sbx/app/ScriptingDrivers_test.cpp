/*
 * Tests the capture side of the scripting engine, its error file and its message formatting
 * against a replaced dialog engine. The fixture installs seams whose capture page writes a header
 * or a section, so CaptureControllers runs on fakes, and a test makes a controller fail either in
 * the factory or inside the page. Tests that read the error file work in a temporary folder,
 * because the engine writes it to the working folder. The seams, the throwers and the engine's
 * error flag outlive a single test, so the tests that depend on them reset them.
 */
#include "ScriptingDrivers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "dialog/testing/DialogFakes.h"
#include "values/QError.h"
#include "pages/routing/TopDialog.h"

namespace {

using DialogTesting::Log;
using DialogTesting::RecordingOutput;

// Runs a test in a fresh working folder and goes back afterwards.
class InTempFolder {
public:
    InTempFolder() {
        // mkdtemp overwrites the X characters in place, so the pattern has to be a writable array,
        // not a pointer to the literal.
        char pattern[] = "/tmp/scripting-unit-XXXXXX";
        path_ = ::mkdtemp(pattern);
        // With a null buffer getcwd allocates the result itself, which is why the destructor gives
        // it back with free.
        old_ = ::getcwd(nullptr, 0);
        EXPECT_EQ(::chdir(path_.c_str()), 0);
    }
    ~InTempFolder() {
        // The process leaves the folder before it is deleted; otherwise the next test would start
        // in a working folder that no longer exists.
        EXPECT_EQ(::chdir(old_), 0);
        std::free(old_);
        std::system(("rm -rf '" + path_ + "'").c_str());
    }
    std::string Read(const std::string& name) const {
        std::ifstream file(path_ + "/" + name, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

private:
    std::string path_;
    char* old_ = nullptr;
};

// The capture page stand-in: writes the header, or a section naming its
// focus, and throws for the foci it is told.
std::map<std::string, std::function<void()>> throwers;

class CapturePage : public Presentation {
public:
    explicit CapturePage(std::string focus) : focus_(std::move(focus)) {}
    void WriteTagId(int tag, OutputCallback& out) override {
        if (tag == 31) {
            out.Write("Action= Configure");
            out.Write("");
        } else if (tag == 40) {
            out.Write("Controller= " + focus_);
            // The throw comes after the Controller line, so the section is already half written
            // and a test can see that no part of it reaches the output.
            if (const auto it = throwers.find(focus_); it != throwers.end()) it->second();
            out.Write("");
        }
    }

private:
    std::string focus_;
};

class SilentErrorPage : public Presentation {
public:
    void WriteTagId(int, OutputCallback&) override {}
};

std::unique_ptr<Presentation> CreateCapturePage(ServiceIterator first, ServiceIterator) {
    return std::make_unique<CapturePage>(first->Get()->GetString(79));
}
std::unique_ptr<Presentation> CreateErrorPage(const std::string&, Target*, const JError&, ServiceIterator,
                                              ServiceIterator) {
    return std::make_unique<SilentErrorPage>();
}

const PageCreatorRow kPages[] = {{18, 5, &CreateCapturePage}};
const ErrorPageCreatorRow kErrorPages[] = {{20, &CreateErrorPage}};

class ScriptingDriversTest : public testing::Test {
protected:
    void SetUp() override {
        RVK::Clonvey::ClearErrorFlag();
        throwers.clear();
        DialogSeams seams;
        seams.makeFactory = [this](const Glue::User&, const Glue::Focus& focus, const Glue::StateTag&, JError& error) {
            // The member is read at each request, not when the seams are built, so a test can
            // choose another failing controller between two runs.
            if (focus.GetKey() == failing) error = JError(2564);
            return std::make_unique<DialogTesting::RecordingFactory>(&log);
        };
        seams.runImageCommand = [](int, const Glue::User&, const Glue::Focus&, const Glue::StateTag&, JError&) {};
        seams.pageCreators = kPages;
        seams.errorPageCreators = kErrorPages;
        // The dialog engine is shared by the whole process and the factory lambda holds a pointer
        // to this fixture, so TearDown must put the saved seams back before the fixture is
        // destroyed.
        saved_ = TopDialogImpl::Instance().SetSeams(seams);
    }
    void TearDown() override { TopDialogImpl::Instance().SetSeams(saved_); }

    Log log;
    std::string failing;

private:
    DialogSeams saved_;
};

// When DISC0000- fails, the header still comes first and is followed by DISC0001-, which shows
// that it is tied to the first section written, not to the first controller asked for.
TEST_F(ScriptingDriversTest, TheHeaderComesOnceBeforeTheFirstSectionWritten) {
    struct Case {
        const char* name;
        std::string failing;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"all captured",
         "",
         {"Action= Configure", "", "Controller= DISC0000-", "", "Controller= DISC0001-", "", "Controller= DISC0002-",
          ""}},
        {"the first request fails",
         "DISC0000-",
         {"Action= Configure", "", "Controller= DISC0001-", "", "Controller= DISC0002-", ""}},
        {"a middle request fails",
         "DISC0001-",
         {"Action= Configure", "", "Controller= DISC0000-", "", "Controller= DISC0002-", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        failing = c.failing;
        RVK::Clonvey clonvey;
        RecordingOutput out;
        clonvey.CaptureControllers({"DISC0000-", "DISC0001-", "DISC0002-"}, out);
        EXPECT_EQ(out.lines, c.expected);
        EXPECT_EQ(RVK::Clonvey::CurrentPage().Get(), nullptr);
    }
}

TEST_F(ScriptingDriversTest, AThrowingPageIsReportedAndItsSectionLeftOutWhileCaptureGoesOn) {
    struct Case {
        const char* name;
        std::function<void()> raise;
        std::string errorLine;
    };
    const Case cases[] = {
        {"a JError", [] { throw JError(278); }, "ERROR: Controller is locked by another machine or user\r\n"},
        {"a QError", [] { throw QError(268); }, "ERROR: Error saving configuration to Controller\r\n"},
        {"anything else", [] { throw std::runtime_error("x"); }, "ERROR: Internal Error\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InTempFolder folder;
        // The flag belongs to the process, not to the Clonvey object, so without this call the
        // error of one case would still count in the next.
        RVK::Clonvey::ClearErrorFlag();
        throwers = {{"DISC0000-", c.raise}};
        RVK::Clonvey clonvey;
        RecordingOutput out;
        clonvey.CaptureControllers({"DISC0000-", "DISC0001-"}, out);
        EXPECT_EQ(out.lines, (std::vector<std::string>{"Action= Configure", "", "Controller= DISC0001-", ""}));
        EXPECT_TRUE(clonvey.HasError());
        // The message's own line end stays in the file and the writer adds one more newline, hence
        // "\r\n" followed by "\n".
        EXPECT_EQ(folder.Read("error.ini"), "SBX Configuration Replication Error\n" + c.errorLine + "\n");
    }
}

TEST_F(ScriptingDriversTest, TheErrorFileHoldsTheLastErrorWithMode0664UnderTheMask) {
    InTempFolder folder;
    RVK::Clonvey clonvey;
    EXPECT_FALSE(clonvey.HasError());
    const mode_t mask = ::umask(0);
    clonvey.WriteErrorFile("first, a longer text than the second");
    // The second text is shorter on purpose: if the file were not truncated, the tail of the first
    // would remain behind it.
    clonvey.WriteErrorFile("second");
    ::umask(mask);
    EXPECT_TRUE(clonvey.HasError());
    EXPECT_EQ(folder.Read("error.ini"), "SBX Configuration Replication Error\nERROR: second\n");
    struct stat status {};
    ASSERT_EQ(::stat("error.ini", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0664u);

    ::unlink("error.ini");
    // The file was unlinked first because the mode takes effect only on creation. 0664 without the
    // mask bits 027 leaves 0640.
    const mode_t strict = ::umask(027);
    clonvey.WriteErrorFile("masked");
    ::umask(strict);
    ASSERT_EQ(::stat("error.ini", &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0640u);

    // Only a regular file is removed as stale.
    RVK::Clonvey::RemoveStaleErrorFile();
    EXPECT_NE(::access("error.ini", F_OK), 0);
    ASSERT_EQ(::mkdir("error.ini", 0700), 0);
    RVK::Clonvey::RemoveStaleErrorFile();
    EXPECT_EQ(::access("error.ini", F_OK), 0);
}

TEST(ScriptingMessagesTest, AFormattedMessageCutsALongArgument) {
    // Exactly 80 bytes pass unchanged, while 10000 bytes become the first 80 and "...".
    const std::string limit(RVK::kQuotedTextLimit, 'n');
    EXPECT_EQ(RVK::FormatMessage(2050, limit), "Could not detect Controller '" + limit + "'");
    EXPECT_EQ(RVK::FormatMessage(2050, std::string(10000, 'n')), "Could not detect Controller '" + limit + "...'");
    // Format characters inside the argument stay literal, so the argument is inserted as text and
    // not formatted again.
    EXPECT_EQ(RVK::FormatMessage(2044, "%s%d"), "'%s%d' is not a supported command");
    EXPECT_EQ(RVK::FormatMessage(2042, "x"), "SBX Configuration Replication Error");
}

TEST(ScriptingMessagesTest, AnErrorWithoutAControllerIsItsMessageAlone) {
    InTempFolder folder;
    // This test has no fixture, so nothing else clears the flag for it.
    RVK::Clonvey::ClearErrorFlag();
    RVK::Clonvey clonvey;
    JError error(257);
    // The array focus is set without a controller, and the expected file shows that the array is
    // then not mentioned.
    error.SetArrayFocus("ARY0001-");
    clonvey.ReportError(error);
    EXPECT_EQ(folder.Read("error.ini"), "SBX Configuration Replication Error\nERROR: Internal Error\r\n\n");
}

}  // namespace
