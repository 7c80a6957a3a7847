// Debug log of the web server: category-filtered trace lines in a ring file,
// the console menu, the security event log "VLMZYMD.LOG" and hex dumps.
// Every line passes one redaction step, so no credential reaches a log.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/DebugCategories.h"
#include "core/Redaction.h"

struct DebugCategoryName {
    uint32_t bit;
    const char* name;
};
// The 32 categories in search order.
extern const DebugCategoryName kDebugCategoryTable[32];

// Security event kinds and the event mask bits.
inline constexpr uint32_t kEventLogging = 0x1;
inline constexpr uint32_t kEventSecurityError = 0x10;
inline constexpr uint32_t kEventSecurityInformation = 0x20;

inline constexpr long kDebugFileLimit = 8000000;
inline constexpr long kEventLogLimit = 1000000;
inline constexpr long kRingHeaderSize = 9;  // "%08X\n"
inline constexpr const char* kEventLogName = "VLMZYMD.LOG";
inline constexpr const char* kDebugIniName = "debug.ini";

// Process-wide state of the debug log; plain values, the mask is read unlocked.
struct DebugLogState {
    uint32_t categoryMask = kDbgBasic;
    bool debugOn = false;
    char debugFileName[260] = {};
    bool consoleOn = false;
    char consoleName[260] = {};
    bool printerOn = false;
    char printerName[260] = "LPT1:";
    bool steppingOn = false;
    int hexDumpLimit = 0;
    long debugFileLimit = kDebugFileLimit;
    long eventLogLimit = kEventLogLimit;
    uint32_t eventMask = 0xFFFFFFFFu;
    char eventLogName[1024] = {};
    bool promptPending = false;
};
DebugLogState& ProcessDebugLogState();

// The local time now as ctime writes it, ending with a line feed: the stamp of log lines.
std::string LocalTimeText();

// Sinks of VlmZymoDebugWrite.
inline constexpr int kSinkStdout = 0;
inline constexpr int kSinkDebugFile = 1;
inline constexpr int kSinkPrinter = 2;

uint32_t VlmZymoDebugCategoryOn(uint32_t mask);
int VlmZymoDebugPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
int VlmZymoDebugPrintUnlocked(const char* format, ...) __attribute__((format(printf, 1, 2)));
int VlmZymoDebugWrite(int sink, const char* format, va_list values) __attribute__((format(printf, 2, 0)));
void VlmZymoLogEvent(uint32_t kind, int severity, const char* format, ...) __attribute__((format(printf, 3, 4)));
void VlmZymoHexDump(const char* title, const void* bytes, int count);
void VlmZymoDebugLabel(const char* tag, int line, const char* format, ...) __attribute__((format(printf, 3, 4)));
void VlmZymoDebugStart(const char* consoleName, const char* fileName, int consoleMode);
void VlmZymoDebugStop();
struct ZymoStartupRecord;
struct HTTPRequest;
void VlmZymoOpenDebugFile(ZymoStartupRecord* start);
// Starts the debug file on demand from the request's server and copies its name;
// 1 when there is one.
int VlmZymoGetDebugFileName(HTTPRequest* request, char* buffer, size_t length);
// Reads debug.ini of the default WBEM folder; returns whether the file was read.
bool VlmZymoRunDebugIni();
void DebugShowCategories();
// Removes "*.bug" files older than eight hours from the cache folder of wbemDirectory.
void DeleteOldDebugFiles(const char* wbemDirectory);
// Formatted text sink of the debug page.
using DebugTextWriter = void (*)(void* context, const char* text);
void VlmZymoDebugForm(DebugTextWriter writer, void* context);
void VlmZymoDebugFormInput(const char* query);
void VlmZymoDebugConsole();
// The console's "dump memory pools": the pools, which stand above the log, hand it in.
void VlmZymoSetPoolDumper(void (*dump)(int root, const char* tag, int line));

// Writes text to a ring file of the given limit (the debug file and the event log
// share this format): a "%08X\n" offset of the next write, the text from offset 9.
int WriteRingFile(const char* path, long limit, const char* text, size_t length);
