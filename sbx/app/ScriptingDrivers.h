// Scripting mode: capture writes the configuration of every discovered
// controller to an ini file, input checks an ini file, matches its controller
// sections to the discovered controllers and applies each through the dialog
// engine, then saves. Every error lands in "error.ini" in the working folder.
// The drivers are run by the capture and input handlers while they hold the
// single-instance semaphore.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "dialog/Presentation.h"
#include "glue/JError.h"
#include "glue/OutputCallback.h"
#include "pages/errors/PxErrorRVK.h"

// Writes the configuration of the discovered controllers to the file (empty:
// the default capture file).
void RunCaptureDriver(const std::string& fileName);

// Applies the configuration that the file describes (empty: the default input file).
void RunInputDriver(const std::string& fileName);

namespace RVK {

inline constexpr const char* kCaptureFileName = "sbxcapt.ini";
inline constexpr const char* kInputFileName = "sbxinput.ini";
inline constexpr const char* kErrorFileName = "error.ini";

// The target of scripting requests: it keeps the page name it is told.
class RVKTarget : public Target {
public:
    explicit RVKTarget(std::string page) : page_(std::move(page)) {}
    void SetPage(const std::string& page) override { page_ = page; }

private:
    std::string page_;
};

// The scripting engine of one run: the source of the pages the dialog engine
// makes for its requests, the receiver of their errors, the two drivers and
// the error file.
class Clonvey : public OutputCallbackSource, public ScriptingErrorReceiver {
public:
    using Pair = std::pair<std::string, std::string>;

    Clonvey() = default;
    Clonvey(const Clonvey&) = delete;
    Clonvey& operator=(const Clonvey&) = delete;
    // Empties the current scripting page and releases the long-lived objects.
    ~Clonvey() override;

    // Makes the page the current scripting page.
    void SetSink(CountedHandle<OutputCallbackSink> page) override;
    bool IsValid() const override { return true; }

    void CaptureToFile(const std::string& fileName);
    void InputFromFile(const std::string& fileName);

    // The message of the error's code with the scripting names of the
    // controller, array and logical drive it concerns, into the error file.
    void ReportError(const JError& error) override;
    // Marks the run failed and rewrites the error file with the text.
    void WriteErrorFile(const std::string& text);
    bool HasError() const;

    // Removes an "error.ini" that is a regular file, left by an earlier run.
    static void RemoveStaleErrorFile();
    // The current scripting page; empty before the first page and between requests.
    static CountedHandle<OutputCallbackSink> CurrentPage();
    // Forgets the error of an earlier run in this process (for tests).
    static void ClearErrorFlag();

    // Capture of the controllers with these focus keys into the callback: the
    // header before the first section written, then each controller's sections.
    void CaptureControllers(const std::vector<std::string>& controllerKeys, OutputCallback& out);
    // The checks and grouping of input; false after the first error, written.
    bool CheckAndGroup(const std::vector<Pair>& pairs, std::vector<std::vector<Pair>>& groups);

private:
    void MatchAndApply(const std::vector<std::vector<Pair>>& groups);
    // Applies and saves one controller; false when the run must stop there.
    bool Apply(const std::string& controllerKey, const std::vector<Pair>& pairs);
    void ReportException();
};

// A message with its one "%s" replaced by the argument, which is cut to
// kQuotedTextLimit bytes and "..." beyond that.
inline constexpr std::size_t kQuotedTextLimit = 80;
std::string FormatMessage(int messageId, const std::string& argument);

}  // namespace RVK
