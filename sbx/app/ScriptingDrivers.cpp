// The scripting-mode drivers and their error file.
#include "ScriptingDrivers.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <streambuf>

#include "ApplicationLock.h"
#include "common/ServiceIds.h"
#include "dialog/Request.h"
#include "glue/Focus.h"
#include "glue/LIFORelease.h"
#include "glue/MessageTable.h"
#include "discovery/DiscoveryService.h"
#include "engine/CommitStep.h"
#include "engine/DiscoveryEngine.h"
#include "base/Focussable.h"
#include "factory/ServiceFactory.h"
#include "interfaces/GetServiceInterface.h"
#include "interfaces/ServiceInterfaceVariants.h"
#include "values/QError.h"
#include "pages/writers/IniReader.h"
#include "pages/routing/TopDialog.h"
#include "replication/RVKStringDictionary.h"

namespace RVK {
namespace {

constexpr const char* kCapturePage = "CLI_RVK_CAPTURE_CONFIG";
constexpr const char* kInputPage = "CLI_RVK_INPUT_CONFIG";
constexpr const char* kSavePage = "CLI_RVK_SAVE";
constexpr const char* kBeginCaptureTag = "BEGIN_CAPTURE";
constexpr const char* kCaptureConfigTag = "CAPTURE_CONFIG";
constexpr const char* kLineBreak = "\r\n";

// These two are error codes, not message numbers: ReportError maps them through MessageIdOf, while
// the numbers in Message go to GetMessageText directly.
constexpr int kNoControllers = 257;
constexpr int kUnexpectedFailure = 516;

namespace Message {
constexpr int kController = 2036;
constexpr int kArray = 2037;
constexpr int kLogicalDrive = 2038;
constexpr int kCaptureFileFailed = 2039;
constexpr int kInputFileFailed = 2040;
constexpr int kCommandExpected = 2041;
constexpr int kErrorTitle = 2042;
constexpr int kErrorPrefix = 2043;
constexpr int kUnsupportedCommand = 2044;
constexpr int kRepeatedCommand = 2045;
constexpr int kNotControllerCommand = 2046;
constexpr int kNotArrayCommand = 2047;
constexpr int kNotLogicalDriveCommand = 2048;
constexpr int kNoSlotInformation = 2049;
constexpr int kControllerNotDetected = 2050;
constexpr int kInvalidController = 2051;
constexpr int kRepeatedController = 2056;
}  // namespace Message

// Process-wide scripting state.
bool errorFlag = false;
// Errors written, and the code of the last request error.
unsigned errorCount = 0;
// Set by ReportError alone and not reset between requests, so Apply looks at it only after
// errorCount has moved.
int lastErrorCode = 0;
// The key of the controller being saved; empty outside a save.
std::string applyingController;
// Filled through SetSink while a request is processed and read by CaptureControllers afterwards.
CountedHandle<OutputCallbackSink> currentPage;

const RVKStringDictionary& Dictionary() { return ScriptingDictionary(); }

// Writes straight to a descriptor; a failed write fails the stream.
class DescriptorBuffer : public std::streambuf {
public:
    // Borrows the descriptor: the buffer does not close it, so whoever opened it still has to.
    explicit DescriptorBuffer(int fd) : fd_(fd) {}

protected:
    // No put area is set up, so single characters arrive here one by one and nothing waits for a
    // flush. An end-of-file argument carries no character and counts as success.
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char byte = traits_type::to_char_type(c);
        return WriteAll(&byte, 1) ? c : traits_type::eof();
    }
    // Returns 0 on failure even if some bytes went out; the short count makes the stream set its
    // error state.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        return WriteAll(text, static_cast<std::size_t>(count)) ? count : 0;
    }

private:
    // A write may take fewer bytes than asked: if 4 of 10 go out, the loop moves the pointer by 4
    // and tries the remaining 6.
    bool WriteAll(const char* text, std::size_t count) {
        while (count > 0) {
            const ssize_t written = ::write(fd_, text, count);
            // The signal came before any byte was written, so the same call is repeated unchanged.
            if (written < 0 && errno == EINTR) continue;
            // A result of 0 counts as failure too, as retrying it could loop forever.
            if (written <= 0) return false;
            text += written;
            count -= static_cast<std::size_t>(written);
        }
        return true;
    }

    int fd_;
};

// A fixed name in the working folder, which others may write: only a regular
// file with one link is written, and truncated only after that test.
int OpenFixedNameForWriting(const std::string& name) {
    // O_NOFOLLOW makes the open fail on a symbolic link, and O_NONBLOCK keeps it from hanging on a
    // pipe without a reader. O_TRUNC is left out so that a file which fails the test below keeps
    // its content.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0664);
    if (fd < 0) return -1;
    struct stat status {};
    // Tests the opened descriptor, not the name, which could by now lead elsewhere. The order
    // matters: ftruncate is the last operand and runs only when all the tests before it have
    // passed.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_nlink != 1 || ::ftruncate(fd, 0) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes over the descriptor and closes it whatever the outcome.
bool WriteWholeFile(int fd, const std::string& text) {
    DescriptorBuffer buffer(fd);
    std::ostream stream(&buffer);
    stream << text << std::flush;
    const bool written = stream.good();
    // The close stands first so that it also runs after a failed write; the other way round the
    // descriptor would leak.
    return ::close(fd) == 0 && written;
}

// Lines kept in memory, so that a controller's sections reach the file only
// when its page wrote them whole.
class LineBuffer : public OutputCallback {
public:
    std::vector<std::string> lines;
    void Write(const std::string& text) override { lines.push_back(text); }
    bool IsValid() const override { return true; }
    std::unique_ptr<OutputCallback> Clone() const override { return std::make_unique<LineBuffer>(); }
};

// Each call runs a new discovery. The keys are copied into strings, so callers do not depend on
// the engine's list afterwards.
std::vector<std::string> DiscoveredControllerKeys() {
    DiscoveryEngine& engine = DiscoveryEngine::Instance();
    engine.Discover();
    std::vector<std::string> keys;
    for (auto it = engine.ControllersBegin(); it != engine.ControllersEnd(); ++it)
        keys.push_back(it->GetFocus().GetKey());
    return keys;
}

ServiceHandle NewDiscoveryService() {
    Service::ServiceArgument argument = std::make_unique<DiscoveryContext>();
    return ServiceHandle(
        CreateGetServiceInterface<Service::DiscoveryService, GetFocussableServiceInterface<Service::DiscoveryService>,
                                  Service::ServiceArgument>(argument));
}

void Process(std::unique_ptr<Glue::CLIRequest> request, Clonvey& source) {
    // Built before the request is moved away on the next line, since it reads the page from it.
    RVKTarget target(request->GetTargetPage());
    TopDialog().Process(std::move(request), &source, &target);
}

using Pair = Clonvey::Pair;
using Section = std::vector<Pair>;

int CommandOf(const std::string& key) { return Dictionary().GetCommandId(key); }

bool IsSectionStart(const std::string& key) {
    const int id = CommandOf(key);
    return id == Command::kController || id == Command::kArray || id == Command::kLogicalDrive;
}

// Cuts the range before each starting key. Controller, Array, LogicalDrive, Array gives four
// sections with IsSectionStart but one with IsControllerKey. An empty range gives no sections, and
// no section is empty, so callers may use front().
std::vector<Section> SplitSections(std::vector<Pair>::const_iterator from, std::vector<Pair>::const_iterator to,
                                   bool (*startsSection)(const std::string&)) {
    std::vector<Section> sections;
    for (auto it = from; it != to; ++it) {
        // The first pair opens a section even if it is no starting key; otherwise back() would be
        // called on an empty vector.
        if (sections.empty() || startsSection(it->first)) sections.emplace_back();
        sections.back().push_back(*it);
    }
    return sections;
}

bool IsControllerKey(const std::string& key) { return CommandOf(key) == Command::kController; }

}  // namespace

// Replaces only the first "%s" and returns a text without one unchanged. The argument is inserted
// as plain text, so percent signs in it have no effect. One longer than kQuotedTextLimit is cut
// there and marked with "...".
std::string FormatMessage(int messageId, const std::string& argument) {
    std::string text = GetMessageText(messageId);
    const std::string quoted =
        argument.size() <= kQuotedTextLimit ? argument : argument.substr(0, kQuotedTextLimit) + "...";
    if (const auto at = text.find("%s"); at != std::string::npos) text.replace(at, 2, quoted);
    return text;
}

// The page handle is process-wide and would outlive this object, so it is dropped here, before the
// releaser runs.
Clonvey::~Clonvey() {
    currentPage.Reset();
    Glue::LIFOReleaser::ReleaseAll();
}

void Clonvey::SetSink(CountedHandle<OutputCallbackSink> page) { currentPage = std::move(page); }

CountedHandle<OutputCallbackSink> Clonvey::CurrentPage() { return currentPage; }

bool Clonvey::HasError() const { return errorFlag; }

// Leaves errorCount alone, so a comparison of counts is not disturbed.
void Clonvey::ClearErrorFlag() { errorFlag = false; }

// The drivers call this before their work, so that an old error file does not pass for the result
// of this run. lstat does not follow a link, so links and directories under the name are left in
// place.
void Clonvey::RemoveStaleErrorFile() {
    struct stat status {};
    if (::lstat(kErrorFileName, &status) == 0 && S_ISREG(status.st_mode)) ::unlink(kErrorFileName);
}

// Each call replaces the file, so it ends up holding the last error only, while the flag and the
// counter keep track of earlier ones.
void Clonvey::WriteErrorFile(const std::string& text) {
    // Recorded before the file is opened, so that an error still stops an input run when the file
    // cannot be written.
    errorFlag = true;
    ++errorCount;
    const int fd = OpenFixedNameForWriting(kErrorFileName);
    if (fd < 0) return;
    WriteWholeFile(fd,
                   GetMessageText(Message::kErrorTitle) + "\n" + GetMessageText(Message::kErrorPrefix) + text + "\n");
}

namespace {

// A drive that input could not make has no name of its own yet: the one it
// asked for is its number + 1, as the scripting names count.
std::string LogicalDriveName(const JError& error, Service::GetService& service) {
    // The focus counts drives from 0: a refused drive with number 0 is reported as "1".
    if (error.GetCode() == RVK::kLogicalDriveNumberRefused) {
        const Glue::Focus focus(error.GetLogicalDriveKey());
        return std::to_string(focus.GetLogicalDrive() + 1);
    }
    return Dictionary().ScriptName(error.GetLogicalDriveKey(), service);
}

// The controller's key in its image, by which the error file names it; empty
// when the image cannot be had.
std::string ImageKeyOf(const std::string& controllerKey) {
    // Runs while another error is being reported, so every failure, exceptions included, turns
    // into an empty key instead of hiding that error.
    try {
        const Glue::Focus focus(controllerKey);
        JError imageError;
        const std::unique_ptr<Service::ServiceFactory> factory = Service::CreateServiceFactory(
            Glue::User(Glue::CLIRequest::kUser), focus, Glue::StateTag(false), imageError);
        if (!factory || imageError.IsError()) return "";
        JError serviceError;
        const ServiceHandle service = factory->CreateGetService(ServiceId::kFocussableID, focus, serviceError);
        // The cast of a null pointer yields null, so a handle without a service ends in the empty
        // result as well.
        auto* focussable = dynamic_cast<Service::Focussable*>(service.Get());
        return focussable != nullptr && !serviceError.IsError() ? focussable->GetFocusKey() : "";
    } catch (...) {
        return "";
    }
}

}  // namespace

// Builds the text in two parts: the message for the code, then, if the error has a controller, the
// names of the objects concerned. Failing to get the names does not stop the report.
void Clonvey::ReportError(const JError& reported) {
    // Works on a copy, because the controller may have to be filled in below.
    JError error = reported;
    // A failed commit names no object: it is the save of the controller being applied. Its
    // image's key is asked for only then, as asking takes the image and lets it go again.
    if (error.GetCode() == kFaultCommitCommandFailed && !Glue::Focus(error.GetFocusKey()).HasController() &&
        !applyingController.empty())
        error.SetControllerFocus(ImageKeyOf(applyingController));
    lastErrorCode = error.GetCode();
    std::string text = GetMessageText(RVKStringDictionary::MessageIdOf(error.GetCode())) + kLineBreak;
    const Glue::Focus focus(error.GetFocusKey());
    if (focus.HasController()) {
        // The names come from the controller's image; without it the message stands alone.
        try {
            const Glue::Focus controller(error.GetControllerKey());
            JError imageError;
            const std::unique_ptr<Service::ServiceFactory> factory = Service::CreateServiceFactory(
                Glue::User(Glue::CLIRequest::kUser), controller, Glue::StateTag(false), imageError);
            JError serviceError;
            // Without a usable image the handle stays empty, and the test below then skips the
            // names.
            const ServiceHandle service = factory && !imageError.IsError()
                                              ? factory->CreateGetService(ServiceId::kFocussableID, focus, serviceError)
                                              : ServiceHandle();
            if (service.Get() != nullptr && !serviceError.IsError() && IsValidService(service)) {
                std::string names = GetMessageText(Message::kController) +
                                    Dictionary().ScriptName(error.GetControllerKey(), *service.Get()) + kLineBreak;
                if (focus.HasArray())
                    names += GetMessageText(Message::kArray) +
                             Dictionary().ScriptName(error.GetArrayKey(), *service.Get()) + kLineBreak;
                if (focus.HasLogicalDrive())
                    names +=
                        GetMessageText(Message::kLogicalDrive) + LogicalDriveName(error, *service.Get()) + kLineBreak;
                // Appended only once all names are known; an exception on the way leaves the plain
                // message without half a list.
                text += names;
            }
        } catch (...) {
        }
    }
    WriteErrorFile(text);
}

// May be called only from within a catch block: the bare throw rethrows the exception being
// handled, and without one the program terminates.
void Clonvey::ReportException() {
    try {
        throw;
    } catch (const JError& error) {
        ReportError(error);
    } catch (const QError& error) {
        ReportError(JError(error.GetCode()));
    } catch (...) {
        ReportError(JError(kUnexpectedFailure));
    }
}

// Without a name the fixed one is used, under the strict rules of OpenFixedNameForWriting. A name
// given by the user is opened as it stands, following links, and emptied at once.
void Clonvey::CaptureToFile(const std::string& fileName) {
    const std::string name = fileName.empty() ? kCaptureFileName : fileName;
    const int fd = fileName.empty() ? OpenFixedNameForWriting(name)
                                    : ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0664);
    if (fd < 0) {
        WriteErrorFile(FormatMessage(Message::kCaptureFileFailed, name));
        return;
    }
    DescriptorBuffer buffer(fd);
    std::ostream stream(&buffer);
    {
        // The enclosing block ends the callback's life before the stream's state is read and the
        // descriptor closed.
        Glue::OstreamOutputCallback out(stream);
        try {
            CaptureControllers(DiscoveredControllerKeys(), out);
        } catch (...) {
            ReportException();
        }
    }
    // DescriptorBuffer holds nothing back, so the state already covers every write and no flush is
    // needed.
    const bool written = stream.good();
    // A cut file is a failure, not a capture.
    if (::close(fd) != 0 || !written) WriteErrorFile(FormatMessage(Message::kCaptureFileFailed, name));
}

// Each controller has its own try block: one that fails is reported and the rest are still
// captured.
void Clonvey::CaptureControllers(const std::vector<std::string>& controllerKeys, OutputCallback& out) {
    bool headerWritten = false;
    for (const std::string& key : controllerKeys) {
        try {
            // Without this, a request that sets no page would capture the previous controller's
            // page a second time.
            currentPage.Reset();
            Process(std::make_unique<Glue::CLIRequest>(key, "", kCapturePage), *this);
            // A handle of its own keeps the page alive while it writes, even if currentPage
            // changes.
            const CountedHandle<OutputCallbackSink> page = currentPage;
            if (page.Get() == nullptr) continue;
            LineBuffer sections;
            page.Get()->WriteTag(kCaptureConfigTag, sections);
            // An error page writes nothing; the header goes before the first section written.
            if (sections.lines.empty()) continue;
            // If the first controller gives only an error page, the second one's page writes the
            // header, and later pages find the flag set.
            if (!headerWritten) {
                page.Get()->WriteTag(kBeginCaptureTag, out);
                headerWritten = true;
            }
            for (const std::string& line : sections.lines) out.Write(line);
        } catch (...) {
            ReportException();
        }
    }
    currentPage.Reset();
}

// Works in two stages: CheckAndGroup tests the whole file before MatchAndApply touches a
// controller, so a faulty line anywhere means that nothing is applied.
void Clonvey::InputFromFile(const std::string& fileName) {
    const std::string name = fileName.empty() ? kInputFileName : fileName;
    std::ifstream file(name, std::ios::binary);
    if (!file.is_open()) {
        WriteErrorFile(FormatMessage(Message::kInputFileFailed, name));
        return;
    }
    const IniReader reader(file);
    const std::vector<Pair> pairs(reader.Begin(), reader.End());
    std::vector<std::vector<Pair>> groups;
    // The error has already been written by the check itself.
    if (!CheckAndGroup(pairs, groups)) return;
    try {
        MatchAndApply(groups);
    } catch (...) {
        ReportException();
    }
}

// Expects Action, then optionally Method, then Controller and whatever follows it. Stops at the
// first fault with one error written and groups left unchanged.
bool Clonvey::CheckAndGroup(const std::vector<Pair>& pairs, std::vector<std::vector<Pair>>& groups) {
    const RVKStringDictionary& words = Dictionary();
    // Returns false itself, so that a check can write its error and leave in one statement.
    const auto expected = [&](int commandId) {
        WriteErrorFile(FormatMessage(Message::kCommandExpected, words.GetCommandText(commandId)));
        return false;
    };
    if (pairs.empty() || CommandOf(pairs.front().first) != Command::kAction) return expected(Command::kAction);
    const Pair action = pairs.front();
    auto next = pairs.begin() + 1;
    // Has to come before next is dereferenced for the Method test: a file with Action alone ends
    // here.
    if (next == pairs.end()) return expected(Command::kController);
    // Stands in when the file names no method; a Method line directly after Action replaces it.
    Pair method(words.GetCommandText(Command::kMethod), words.GetChoiceText(RVK::Choice::kAuto));
    if (CommandOf(next->first) == Command::kMethod) method = *next++;
    if (next == pairs.end() || CommandOf(next->first) != Command::kController) return expected(Command::kController);

    std::vector<Section> sections = SplitSections(next, pairs.end(), &IsSectionStart);
    for (const Section& section : sections) {
        // The whole section is searched for unknown commands first, so that one is reported as
        // unsupported and not as misplaced.
        for (const Pair& pair : section) {
            if (!words.HasCommand(CommandOf(pair.first))) {
                WriteErrorFile(FormatMessage(Message::kUnsupportedCommand, pair.first));
                return false;
            }
        }
        const int kind = CommandOf(section.front().first);
        for (const Pair& pair : section) {
            int message = 0;
            if (kind == Command::kController && !words.IsControllerCommand(pair.first))
                message = Message::kNotControllerCommand;
            else if (kind == Command::kArray && !words.IsArrayCommand(pair.first))
                message = Message::kNotArrayCommand;
            else if (kind == Command::kLogicalDrive && !words.IsLogicalDriveCommand(pair.first))
                message = Message::kNotLogicalDriveCommand;
            if (message != 0) {
                WriteErrorFile(FormatMessage(message, pair.first));
                return false;
            }
        }
        // Starts empty for each section, so two arrays may both use a command that neither may use
        // twice. Ids are compared, not the written words.
        std::vector<int> seen;
        for (const Pair& pair : section) {
            const int id = CommandOf(pair.first);
            if (std::find(seen.begin(), seen.end(), id) != seen.end()) {
                WriteErrorFile(FormatMessage(Message::kRepeatedCommand, pair.first));
                return false;
            }
            seen.push_back(id);
        }
    }

    std::vector<Pair> joined;
    for (Section& section : sections) {
        // Action and Method stand once at the top of the file, but each controller gets a request
        // of its own and needs both.
        if (IsControllerKey(section.front().first)) {
            section.push_back(action);
            section.push_back(method);
        }
        // Sorts inside one section only, so arrays and drives keep their order in the file; equal
        // ranks keep theirs too. OrderOf has to rank Controller first in its section, or the split
        // below would cut the group in the wrong place.
        std::stable_sort(section.begin(), section.end(),
                         [&](const Pair& a, const Pair& b) { return words.OrderOf(a.first) < words.OrderOf(b.first); });
        joined.insert(joined.end(), section.begin(), section.end());
    }
    // Joins each controller with the arrays and drives after it: the sections Controller, Array,
    // LogicalDrive, Controller become two groups, of three sections and one.
    groups = SplitSections(joined.begin(), joined.end(), &IsControllerKey);
    return true;
}

// First assigns every group to its controllers, then applies. An error in the matching, such as
// one unknown controller in the last group, keeps all the others from being changed as well.
void Clonvey::MatchAndApply(const std::vector<std::vector<Pair>>& groups) {
    const RVKStringDictionary& words = Dictionary();
    const auto controllerValue = [&](const std::vector<Pair>& group) {
        const auto found =
            std::find_if(group.begin(), group.end(), [](const Pair& p) { return IsControllerKey(p.first); });
        return found == group.end() ? std::string() : found->second;
    };
    // One group with the choice kAll makes every group match every controller. A second group then
    // meets controllers that are already taken and is refused as repeated.
    bool allControllers = false;
    for (const auto& group : groups)
        if (words.GetChoiceId(controllerValue(group)) == RVK::Choice::kAll) allControllers = true;

    const std::vector<std::string> controllers = DiscoveredControllerKeys();
    if (controllers.empty()) {
        ReportError(JError(kNoControllers));
        return;
    }
    const ServiceHandle discovery = NewDiscoveryService();
    const std::string unknownSlot =
        words.GetChoiceText(RVK::Choice::kSlot) + " " + words.GetChoiceText(RVK::Choice::kUnknown);
    // Ordered by key, so controllers are applied in the order of their keys, not in that of the
    // file.
    std::map<std::string, std::vector<Pair>> applications;
    for (const auto& group : groups) {
        const std::string value = controllerValue(group);
        bool matched = false;
        for (const std::string& key : controllers) {
            const std::string name = words.ScriptName(key, *discovery.Get());
            // Only a controller that no name of a file can match lacks its slot.
            if (name == unknownSlot) WriteErrorFile(GetMessageText(Message::kNoSlotInformation));
            if (!((!errorFlag && allControllers) || RVKStringDictionary::EqualIgnoringBlanks(value, name))) continue;
            // Set before the test for a repeat, so that a repeated controller is not reported as
            // undetected too.
            matched = true;
            // A second section for one controller would be dropped unseen.
            if (applications.count(key) != 0) {
                WriteErrorFile(FormatMessage(Message::kRepeatedController, name));
                continue;
            }
            std::vector<Pair> pairs;
            // The controller's own pair is left out, since its key goes into the request directly.
            for (const Pair& pair : group)
                if (!IsControllerKey(pair.first)) pairs.push_back(pair);
            applications.emplace(key, std::move(pairs));
        }
        if (matched) continue;
        // A value that begins with one of the three choice words has a known form, so its
        // controller is reported as not detected; any other value is reported as invalid.
        const bool named =
            RVKStringDictionary::StartsWithIgnoringCase(value, words.GetChoiceText(RVK::Choice::kSlot)) ||
            RVKStringDictionary::StartsWithIgnoringCase(value, words.GetChoiceText(RVK::Choice::kWwn)) ||
            RVKStringDictionary::StartsWithIgnoringCase(value, words.GetChoiceText(RVK::Choice::kSerialNumber));
        WriteErrorFile(FormatMessage(named ? Message::kControllerNotDetected : Message::kInvalidController, value));
    }
    if (errorFlag) return;
    // A false result leaves the remaining controllers untouched; those saved before it stay saved.
    for (const auto& [key, pairs] : applications)
        if (!Apply(key, pairs)) break;
}

// Sends the commands to the input page and, only if that adds no error, a save for the same
// controller. The result tells the caller whether to go on with the next one.
bool Clonvey::Apply(const std::string& controllerKey, const std::vector<Pair>& pairs) {
    // The count is compared because the flag may be set already: after a refused drive on the
    // first controller the second starts with a count of 1, and only a change from 1 to 2 is its
    // own error.
    const unsigned before = errorCount;
    auto request = std::make_unique<Glue::CLIRequest>(controllerKey, kInputPage, kInputPage);
    // Every value gets a leading "*", so "5" is sent as "*5".
    for (const Pair& pair : pairs) request->AddCommand(CommandOf(pair.first), "*" + pair.second);
    Process(std::move(request), *this);
    // Nothing is saved for this controller in either case, but a refused logical drive number
    // still lets the next one run, while any other error ends the input.
    if (errorCount != before) return lastErrorCode == RVK::kLogicalDriveNumberRefused;
    auto save = std::make_unique<Glue::CLIRequest>(controllerKey, kSavePage, kSavePage);
    save->AddCommand(CommandId::kSave, "DEFAULT");
    // Lets ReportError assign a failed commit that names no object to this controller.
    applyingController = controllerKey;
    struct Forget {
        // A destructor clears the key even when the save throws; a key left behind would pin a
        // later failure on the wrong controller.
        ~Forget() { applyingController.clear(); }
    } forget;
    Process(std::move(save), *this);
    return errorCount == before;
}

}  // namespace RVK

// One engine under the application lock, the receiver of its requests' errors for the run.
void RunCaptureDriver(const std::string& fileName) {
    // Declared first and so destroyed last: the lock is still held while the destructor of clonvey
    // releases its objects.
    const ApplicationLock lock;
    RVK::Clonvey::RemoveStaleErrorFile();
    RVK::Clonvey clonvey;
    // Comes after clonvey, which it refers to, and is therefore gone before that object is
    // destroyed.
    const ScopedScriptingErrorReceiver receiver(clonvey);
    clonvey.CaptureToFile(fileName);
}

// Needs the same order of declarations as the capture driver, for the same reasons.
void RunInputDriver(const std::string& fileName) {
    const ApplicationLock lock;
    // Done under the lock and before anything can report an error, so it cannot delete an error of
    // this run.
    RVK::Clonvey::RemoveStaleErrorFile();
    RVK::Clonvey clonvey;
    const ScopedScriptingErrorReceiver receiver(clonvey);
    clonvey.InputFromFile(fileName);
}
