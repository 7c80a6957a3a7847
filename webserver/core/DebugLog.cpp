// Debug log: ring files, category filter, console menu, security event log.
#include "core/DebugLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "core/HttpRequest.h"
#include "core/OSLayer.h"
#include "core/WorkingSet.h"
#include "core/StartupRecord.h"
#include "core/UniqueName.h"

const DebugCategoryName kDebugCategoryTable[32] = {
    {kDbgMemory, "memory"},
    {kDbgHttp, "http"},
    {kDbgIsapi, "isapi"},
    {kDbgThreads, "threads"},
    {kDbgSocket, "socket"},
    {kDbgHttpSummary, "httpsummary"},
    {kDbgClient, "client"},
    {kDbgStartup, "startup"},
    {kDbgInformation, "information"},
    {kDbgBasic, "basic"},
    {kDbgPort, "port"},
    {kDbgMemorySummary, "memorysummary"},
    {kDbgConfiguration, "configuration"},
    {kDbgIsapiCalls, "isapicalls"},
    {kDbgDiscovery, "discovery"},
    {kDbgMemoryTrace, "memorytrace"},
    {kDbgSecurity, "security"},
    {kDbgClientCookie, "clientcookie"},
    {kDbgApplet, "applet"},
    {kDbgExtensionCall, "extensioncall"},
    {kDbgTiming, "timing"},
    {kDbgShutdown, "shutdown"},
    {kDbgHomepage, "homepage"},
    {kDbgFileSearch, "filesearch"},
    {kDbgSearchSummary, "searchsummary"},
    {kDbgTrace, "trace"},
    {kDbgForm, "form"},
    {kDbgFormSummary, "formsummary"},
    {kDbgCimomSupport, "CIMOMsupport"},
    {kDbgSslServer, "SSL_Server"},
    {kDbgSslClient, "SSL_Client"},
    {kDbgSsoSte, "SSO_STE"},
};

DebugLogState& ProcessDebugLogState() {
    static DebugLogState state;
    return state;
}

std::string LocalTimeText() {
    time_t now = time(nullptr);
    char text[64];
    ctime_r(&now, text);
    return text;
}

namespace {

constexpr const char* kEnabled = "ENABLED";
constexpr const char* kDisabled = "disabled";
constexpr const char* kConsoleMenu =
    "\nEnter a command character and <ENTER>\n"
    "        c       category filter selection\n"
    "        h       hex dump limit\n"
    "        l       enable/disable printer\n"
    "        p       dump memory pools\n"
    "        r       reset the debug file\n"
    "        s       step to next label\n"
    "        z       disable output\n\n";
constexpr long kOldDebugFileAge = 28800;

std::string FormatText(const char* format, va_list values) {
    va_list copy;
    va_copy(copy, values);
    char small[1024];
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (needed < 0) return std::string();
    if (static_cast<size_t>(needed) < sizeof small) return std::string(small, static_cast<size_t>(needed));
    std::string text(static_cast<size_t>(needed) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, values);
    text.resize(static_cast<size_t>(needed));
    return text;
}

bool StartsCaseBlind(const char* text, const char* prefix) {
    return OSStrNICmp(text, prefix, std::strlen(prefix)) == 0;
}

// First category in table order whose name begins with text (case-blind).
const DebugCategoryName* FindCategory(const char* text) {
    size_t length = std::strlen(text);
    if (length == 0) return nullptr;
    for (const DebugCategoryName& category : kDebugCategoryTable)
        if (std::strlen(category.name) >= length && OSStrNICmp(category.name, text, length) == 0) return &category;
    return nullptr;
}

const char* StateText(uint32_t bit) { return (ProcessDebugLogState().categoryMask & bit) ? kEnabled : kDisabled; }

// Writes already redacted text to a sink; the caller holds critical section 1
// where that is needed.
int WriteToSink(int sink, const std::string& text) {
    DebugLogState& state = ProcessDebugLogState();
    switch (sink) {
        case kSinkStdout:
            std::fwrite(text.data(), 1, text.size(), stdout);
            std::fflush(stdout);
            return static_cast<int>(text.size());
        case kSinkDebugFile:
            if (state.debugFileName[0] == '\0') return 0;
            if (state.promptPending) {
                state.promptPending = false;
                std::string withBreak = "\n" + text;
                return WriteRingFile(state.debugFileName, state.debugFileLimit, withBreak.data(), withBreak.size());
            }
            return WriteRingFile(state.debugFileName, state.debugFileLimit, text.data(), text.size());
        case kSinkPrinter: {
            FILE* printer = std::fopen(state.printerName, "a");
            if (printer == nullptr) return 0;
            size_t written = std::fwrite(text.data(), 1, text.size(), printer);
            std::fclose(printer);
            return static_cast<int>(written);
        }
        default: return 0;
    }
}

std::string Redacted(std::string text) {
    RedactSecrets(text.data(), text.size());
    return text;
}

// Set while this thread writes a line. Writing can trace (a missing ring file's folder is
// made under a traced critical section); such a line is dropped, so that the log never
// recurses into itself.
thread_local bool tWritingLine = false;

class LineWriting {
public:
    LineWriting() : nested_(tWritingLine) { tWritingLine = true; }
    ~LineWriting() { tWritingLine = nested_; }
    LineWriting(const LineWriting&) = delete;
    LineWriting& operator=(const LineWriting&) = delete;
    bool Nested() const { return nested_; }

private:
    bool nested_;
};

// Writes to every enabled output; returns the count written to the file.
int PrintToOutputs(const std::string& raw, bool withPrinter) {
    LineWriting writing;
    if (writing.Nested()) return 0;
    DebugLogState& state = ProcessDebugLogState();
    std::string text = Redacted(raw);
    int written = WriteToSink(kSinkDebugFile, text);
    if (state.consoleOn) WriteToSink(kSinkStdout, text);
    if (withPrinter && state.printerOn) WriteToSink(kSinkPrinter, text);
    return written;
}

// Prints with critical section 1 already held.
__attribute__((format(printf, 1, 2))) int PrintHeld(const char* format, ...) {
    if (!ProcessDebugLogState().debugOn) return 0;
    va_list values;
    va_start(values, format);
    std::string text = FormatText(format, values);
    va_end(values);
    return PrintToOutputs(text, true);
}

// Console output that the menu writes (not to the file).
void ConsoleOut(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// Reads one console line; false at the end of input.
bool ReadConsoleLine(char* buffer, int size) {
    CriticalSectionGuard guard(kCsDebugLog, ZYMO_HERE);
    ProcessDebugLogState().promptPending = true;
    bool got = std::fgets(buffer, size, stdin) != nullptr;
    ProcessDebugLogState().promptPending = false;
    if (got) buffer[std::strcspn(buffer, "\r\n")] = '\0';
    return got;
}

void ToggleCategory(const DebugCategoryName* category, const char* format) {
    DebugLogState& state = ProcessDebugLogState();
    state.categoryMask ^= category->bit;
    VlmZymoDebugPrint(format, category->name, StateText(category->bit));
}

}  // namespace

// ---------------------------------------------------------------- ring file

int WriteRingFile(const char* path, long limit, const char* text, size_t length) {
    // Never through a planted link, and only into a regular file.
    int fd = open(path, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat status {};
    if (fd >= 0 && (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))) {
        close(fd);
        return 0;
    }
    if (fd < 0 && errno == ENOENT) {
        OSMakeFolderPath(path, kPrivateFolderMode);
        fd = OSOpenLockedFile(path, O_RDWR | O_CREAT, kLockNone, kPrivateFileMode);
    }
    if (fd < 0) return 0;
    char header[kRingHeaderSize + 1] = {};
    long offset = 0;
    if (pread(fd, header, kRingHeaderSize, 0) == kRingHeaderSize) {
        header[8] = '\0';
        offset = std::strtol(header, nullptr, 16);
    }
    if (offset <= 0 || offset > limit) {
        offset = kRingHeaderSize;
        if (pwrite(fd, "00000009\n", kRingHeaderSize, 0) != kRingHeaderSize) {
            close(fd);
            return 0;
        }
    }
    ssize_t written = pwrite(fd, text, length, offset);
    long position = offset + (written > 0 ? written : 0);
    if (position > limit) ftruncate(fd, position);
    char stamp[24];
    std::snprintf(stamp, sizeof stamp, "%08X\n", static_cast<unsigned>(position));
    pwrite(fd, stamp, kRingHeaderSize, 0);
    close(fd);
    return written > 0 ? static_cast<int>(written) : 0;
}

// ---------------------------------------------------------------- printing

uint32_t VlmZymoDebugCategoryOn(uint32_t mask) { return ProcessDebugLogState().categoryMask & mask; }

namespace {

__attribute__((format(printf, 1, 0))) int PrintList(const char* format, va_list values) {
    if (!ProcessDebugLogState().debugOn) return 0;
    std::string text = FormatText(format, values);
    CriticalSectionGuard guard(kCsDebugLog, ZYMO_HERE);
    return PrintToOutputs(text, true);
}

__attribute__((format(printf, 1, 0))) int PrintListUnlocked(const char* format, va_list values) {
    if (!ProcessDebugLogState().debugOn) return 0;
    std::string text = FormatText(format, values);
    return PrintToOutputs(text, false);
}

// The operating-system layer below traces through these from the start of the process.
constexpr OSTraceWriters kTraceWriters = {VlmZymoDebugCategoryOn, PrintList, PrintListUnlocked};
const bool kTraceWritersHandedIn = (OSSetTraceWriters(&kTraceWriters), true);

void (*poolDumper)(int root, const char* tag, int line) = nullptr;

}  // namespace

void VlmZymoSetPoolDumper(void (*dump)(int root, const char* tag, int line)) { poolDumper = dump; }

int VlmZymoDebugPrint(const char* format, ...) {
    va_list values;
    va_start(values, format);
    int written = PrintList(format, values);
    va_end(values);
    return written;
}

int VlmZymoDebugPrintUnlocked(const char* format, ...) {
    va_list values;
    va_start(values, format);
    int written = PrintListUnlocked(format, values);
    va_end(values);
    return written;
}

int VlmZymoDebugWrite(int sink, const char* format, va_list values) {
    LineWriting writing;
    if (writing.Nested()) return 0;
    return WriteToSink(sink, Redacted(FormatText(format, values)));
}

void VlmZymoLogEvent(uint32_t kind, int severity, const char* format, ...) {
    DebugLogState& state = ProcessDebugLogState();
    if ((state.eventMask & kEventLogging) == 0 || (state.eventMask & kind) == 0) return;
    va_list values;
    va_start(values, format);
    std::string message = FormatText(format, values);
    va_end(values);
    const char* heading = kind == kEventSecurityError         ? "SECURITY ERROR"
                          : kind == kEventSecurityInformation ? "SECURITY INFORMATION"
                                                              : "";
    char head[128];
    std::snprintf(head, sizeof head, "\n%s   Severity=%d   ", heading, severity);
    std::string entry = Redacted(head + LocalTimeText() + message);
    CriticalSectionGuard guard(kCsDebugLog, ZYMO_HERE);
    if (state.eventLogName[0] != '\0')
        WriteRingFile(state.eventLogName, state.eventLogLimit, entry.data(), entry.size());
}

void VlmZymoHexDump(const char* title, const void* bytes, int count) {
    if (!ProcessDebugLogState().debugOn || bytes == nullptr || count < 0) return;
    // Dump a redacted copy: received requests carry headers whose values stay out.
    std::vector<char> data(static_cast<const char*>(bytes), static_cast<const char*>(bytes) + count);
    RedactSecrets(data.data(), data.size());
    if (title != nullptr) VlmZymoDebugPrint("%s (%d bytes)\n", title, count);
    const int limit = ProcessDebugLogState().hexDumpLimit;
    bool skipping = false;
    for (int start = 0; start < count; start += 16) {
        int end = start + 16 < count ? start + 16 : count;
        bool last = end == count;
        if (limit > 0 && !last && !(end < limit || end > count - limit)) {
            if (!skipping) VlmZymoDebugPrint("...\n");
            skipping = true;
            continue;
        }
        char hex[49] = {};
        char printable[17] = {};
        for (int i = start; i < end; ++i) {
            unsigned char c = static_cast<unsigned char>(data[static_cast<size_t>(i)]);
            std::snprintf(hex + 3 * (i - start), 4, "%02X ", c);
            printable[i - start] = std::isprint(c) ? static_cast<char>(c) : '.';
        }
        VlmZymoDebugPrint("%08X: %-48s- %-16s\n", static_cast<unsigned>(start), hex, printable);
    }
}

void VlmZymoDebugLabel(const char* tag, int line, const char* format, ...) {
    DebugLogState& state = ProcessDebugLogState();
    if (!state.consoleOn || !state.steppingOn) return;
    va_list values;
    va_start(values, format);
    std::string message = Redacted(FormatText(format, values));
    va_end(values);
    const char* slash = std::strrchr(tag, '/');
    {
        CriticalSectionGuard guard(kCsDebugLog, ZYMO_HERE);
        char label[512];
        std::snprintf(label, sizeof label, "Label: %s#%d\n", slash != nullptr ? slash + 1 : tag, line);
        WriteToSink(kSinkDebugFile, label);
        WriteToSink(kSinkStdout, message);
        WriteToSink(kSinkDebugFile, message);
        WriteToSink(kSinkDebugFile, "\n");
    }
    VlmZymoDebugConsole();
}

// ---------------------------------------------------------------- start and stop

void VlmZymoDebugStart(const char* consoleName, const char* fileName, int consoleMode) {
    DebugLogState& state = ProcessDebugLogState();
    bool consoleTurnedOn = false;
    {
        CriticalSectionGuard guard(kCsDebugLog, ZYMO_HERE);
        if (!state.consoleOn) {
            if (consoleName != nullptr && consoleName[0] != '\0') {
                std::snprintf(state.consoleName, sizeof state.consoleName, "%s", consoleName);
                state.consoleOn = consoleTurnedOn = true;
            } else if (consoleMode != -1) {
                state.consoleOn = consoleTurnedOn = true;
            }
        }
        if (!state.debugOn) {
            if (fileName != nullptr && fileName[0] != '\0') {
                std::snprintf(state.debugFileName, sizeof state.debugFileName, "%s", fileName);
                unlink(state.debugFileName);
            } else {
                std::fputs("Warning: no output file\n", stdout);
                state.debugFileName[0] = '\0';
            }
            state.debugOn = true;
        }
        PrintHeld("\nDebug Started %s\n", LocalTimeText().c_str());
    }
    if (consoleTurnedOn) VlmZymoDebugConsole();
}

void VlmZymoDebugStop() {
    CriticalSectionGuard guard(kCsDebugLog, ZYMO_HERE);
    ProcessDebugLogState().debugOn = false;
}

void VlmZymoOpenDebugFile(ZymoStartupRecord* start) {
    DebugLogState& state = ProcessDebugLogState();
    std::string base = kDefaultWbemDirectory;
    std::string homepage = base + "/" + kHomepageFolder;
    struct stat status {};
    bool formPresent = OSStat((homepage + "/debug.frm").c_str(), &status) == 0 ||
                       OSStat((homepage + "/debug.zip").c_str(), &status) == 0;
    bool debug = false;
    if (start != nullptr) {
        if (start->DebugOptions[0] == '\0' && formPresent) std::strcpy(start->DebugOptions, "<i>");
        if (start->DebugOptions[0] != '\0') {
            debug = true;
            bool consoleOff = false;
            if (start->DebugOptions[0] == '<') {
                for (const char* p = start->DebugOptions + 1; *p != '\0' && *p != '>'; ++p)
                    if (*p == 'i') consoleOff = true;
            }
            state.consoleOn = !consoleOff;
        }
    } else {
        state.consoleOn = false;
        debug = formPresent;
    }
    if (!debug) return;

    std::string path;
    for (;;) {
        time_t now = time(nullptr);
        struct tm local {};
        localtime_r(&now, &local);
        uint32_t secondsOfDay = static_cast<uint32_t>(local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec);
        char name[9];
        MakeBase32Name(secondsOfDay, 6, name);
        MakeBase32Name(NextUniqueNameCounter(), 2, name + 6);
        path = base + "/" + kCacheFolder + "/" + name + ".bug";
        OSMakeFolderPath(path.c_str(), kPrivateFolderMode);
        int fd = OSOpenLockedFile(path.c_str(), O_RDWR | O_CREAT | O_EXCL, kLockNone, kPrivateFileMode);
        if (fd >= 0) {
            std::string opened = "VlmZymoOpenDebugFile: " + path + " opened at " + LocalTimeText();
            ConsoleOut(opened);
            if (write(fd, opened.data(), opened.size()) < 0) {
            }
            close(fd);
            break;
        }
        if (errno != EEXIST) return;  // the cache folder cannot take a file
        std::printf("%s file in use %s", path.c_str(), LocalTimeText().c_str());
    }
    // The start keeps the console as decided above; with it off, mode -1 keeps it off.
    bool consoleWanted = state.consoleOn;
    state.consoleOn = false;
    VlmZymoDebugStart(consoleWanted ? "console" : nullptr, path.c_str(), consoleWanted ? 0 : -1);
    VlmZymoRunDebugIni();
}

int VlmZymoGetDebugFileName(HTTPRequest* request, char* buffer, size_t length) {
    DebugLogState& state = ProcessDebugLogState();
    if (!state.debugOn && request != nullptr && request->Server != nullptr)
        VlmZymoOpenDebugFile(request->Server->StartRecord);
    if (buffer == nullptr || length == 0) return 0;
    std::snprintf(buffer, length, "%s", state.debugFileName);
    return state.debugFileName[0] != '\0' ? 1 : 0;
}

bool VlmZymoRunDebugIni() {
    DebugLogState& state = ProcessDebugLogState();
    std::string path = std::string(kDefaultWbemDirectory) + "/" + kHomepageFolder + "/" + kDebugIniName;
    FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr) return false;
    char line[81];
    while (std::fgets(line, sizeof line, file) != nullptr) {
        size_t length = std::strlen(line);
        bool longLine = length > 0 && line[length - 1] != '\n' && !std::feof(file);
        while (length > 0 && std::isspace(static_cast<unsigned char>(line[length - 1]))) line[--length] = '\0';
        if (longLine) {  // the rest of an over-long line is passed over
            int c;
            while ((c = std::fgetc(file)) != EOF && c != '\n') {
            }
        }
        if (length == 0) continue;
        if (StartsCaseBlind(line, "EnablePrinterOutput")) {
            state.printerOn = true;
            continue;
        }
        if (const DebugCategoryName* category = FindCategory(line))
            ToggleCategory(category, "debug.ini: %-13s is %s\n");
    }
    std::fclose(file);
    DebugShowCategories();
    VlmZymoDebugLabel(ZYMO_HERE, "RunDebugIni\n");
    return true;
}

void DebugShowCategories() {
    VlmZymoDebugPrint("DebugShowCategories\n");
    for (const DebugCategoryName& category : kDebugCategoryTable)
        VlmZymoDebugPrint("%-13s is %s\n", category.name, StateText(category.bit));
}

void DeleteOldDebugFiles(const char* wbemDirectory) {
    std::string pattern = std::string(wbemDirectory) + "/" + kCacheFolder + "/*.bug";
    OSFindRecord record{};
    long handle = OSFindFirstFile(pattern.c_str(), &record);
    if (handle == -1) return;
    time_t now = time(nullptr);
    do {
        bool old = static_cast<time_t>(record.writeTime) + kOldDebugFileAge < now;
        if (VlmZymoDebugCategoryOn(kDbgConfiguration)) {
            bool folder = S_ISDIR(record.mode);
            bool readOnly = (record.mode & S_IWUSR) == 0;
            VlmZymoDebugPrint("%s[%dw]: %c%c%c%c%c %s %s\n", "DeleteOldDebugFiles", -1, '-',
                              record.name[0] == '.' ? 'H' : '-', folder ? 'D' : '-', readOnly ? 'R' : '-', 'A',
                              record.name, old ? "" : " newer");
        }
        if (old) {
            std::string path = std::string(record.folder) + "/" + record.name;
            unlink(path.c_str());
        }
    } while (OSFindNextFile(handle, &record) == 0);
    OSFindClose(handle);
}

// ---------------------------------------------------------------- debug page

void VlmZymoDebugForm(DebugTextWriter writer, void* context) {
    writer(context, "<p>\r\n");
    char line[256];
    for (const DebugCategoryName& category : kDebugCategoryTable) {
        std::snprintf(line, sizeof line, "<input type=checkbox name=category value=%u%s>%s\r\n", category.bit,
                      VlmZymoDebugCategoryOn(category.bit) ? " checked" : "", category.name);
        writer(context, line);
    }
    std::snprintf(line, sizeof line,
                  "</p>\r\nWhen the <b>socket</b> category is selected, the data displayed in the hex dump may be "
                  "limited by setting the byte limit <input type=text name=DebugByteLimit size=5 value=%d> a value of "
                  "0 means there is no limit.<br>",
                  ProcessDebugLogState().hexDumpLimit);
    writer(context, line);
}

void VlmZymoDebugFormInput(const char* query) {
    DebugLogState& state = ProcessDebugLogState();
    uint32_t mask = 0;
    bool anyCategory = false;
    std::string text(query != nullptr ? query : "");
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('&', start);
        std::string pair = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        unsigned value = 0;
        if (std::sscanf(pair.c_str(), "category=%u", &value) == 1) {
            mask |= value;
            anyCategory = true;
        } else if (pair == "DebugInput=reset file") {
            if (state.debugFileName[0] != '\0') unlink(state.debugFileName);
        } else if (std::sscanf(pair.c_str(), "DebugByteLimit=%u", &value) == 1) {
            state.hexDumpLimit = static_cast<int>(value);
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (anyCategory) state.categoryMask = mask;
}

// ---------------------------------------------------------------- console

void VlmZymoDebugConsole() {
    DebugLogState& state = ProcessDebugLogState();
    if (!state.consoleOn) {
        ConsoleOut("input disabled\n");
        return;
    }
    char line[260];
    while (state.consoleOn) {
        ConsoleOut(kConsoleMenu);
        ConsoleOut("Debug: ");
        if (!ReadConsoleLine(line, sizeof line)) {  // end of input: no more prompts
            state.consoleOn = false;
            return;
        }
        char command = line[0];
        char text[320];
        switch (command) {
            case 'c':
                ConsoleOut("category selection\n\n");
                for (const DebugCategoryName& category : kDebugCategoryTable) {
                    std::snprintf(text, sizeof text, "%-13s is %s\n", category.name, StateText(category.bit));
                    ConsoleOut(text);
                }
                ConsoleOut("select category = ");
                if (ReadConsoleLine(line, sizeof line) && line[0] != '\0') {
                    if (const DebugCategoryName* category = FindCategory(line))
                        ToggleCategory(category, "\n%-13s is %s\n\n");
                }
                break;
            case 'g':
                ConsoleOut("go, input/output disabled\n");
                state.steppingOn = true;
                state.consoleOn = false;
                return;
            case 'h':
                std::snprintf(text, sizeof text, "hex dump limit was %d\nhex dump limit = ", state.hexDumpLimit);
                ConsoleOut(text);
                if (ReadConsoleLine(line, sizeof line)) state.hexDumpLimit = std::atoi(line);
                std::snprintf(text, sizeof text, "hex dump limit is %d\n", state.hexDumpLimit);
                ConsoleOut(text);
                break;
            case 'l':
                std::snprintf(text, sizeof text, "printer = %s\n\n", state.printerName);
                ConsoleOut(text);
                ConsoleOut("select printer = ");
                if (ReadConsoleLine(line, sizeof line)) {
                    if (OSStrICmp(line, "none") == 0) {
                        state.printerOn = false;
                        ConsoleOut("printer = disabled\n\n");
                    } else {
                        std::snprintf(state.printerName, sizeof state.printerName, "%s", line);
                        state.printerOn = true;
                        ConsoleOut("printer = enabled\n\n");
                    }
                }
                break;
            case 'p':
                if (poolDumper != nullptr) poolDumper(0, ZYMO_HERE);
                break;
            case 'r':
                ConsoleOut("debug file reset\n");
                if (state.debugFileName[0] != '\0') unlink(state.debugFileName);
                break;
            case 's':
                ConsoleOut("step to next label\n");
                state.steppingOn = true;
                return;
            case 'z':
                ConsoleOut("output disabled\n");
                state.debugOn = false;
                return;
            case '\0': break;
            default:
                if (std::isprint(static_cast<unsigned char>(command)))
                    std::snprintf(text, sizeof text, "%c\n", command);
                else
                    std::snprintf(text, sizeof text, "<%04X>\n", static_cast<unsigned char>(command));
                ConsoleOut(text);
                break;
        }
    }
}
