// The debug log's categories: one bit each, shared by the log and the operating-system
// layer below it, which tests them before it hands a trace line up.
#pragma once

#include <cstdint>

// Debug categories, one bit each.
enum DebugCategory : uint32_t {
    kDbgMemory = 0x1,
    kDbgHttp = 0x2,
    kDbgIsapi = 0x4,
    kDbgThreads = 0x8,
    kDbgSocket = 0x10,
    kDbgHttpSummary = 0x20,
    kDbgClient = 0x40,
    kDbgStartup = 0x80,
    kDbgInformation = 0x100,
    kDbgBasic = 0x200,
    kDbgPort = 0x400,
    kDbgMemorySummary = 0x800,
    kDbgConfiguration = 0x1000,
    kDbgIsapiCalls = 0x2000,
    kDbgDiscovery = 0x4000,
    kDbgMemoryTrace = 0x8000,
    kDbgSecurity = 0x10000,
    kDbgClientCookie = 0x20000,
    kDbgApplet = 0x40000,
    kDbgExtensionCall = 0x80000,
    kDbgTiming = 0x100000,
    kDbgShutdown = 0x200000,
    kDbgHomepage = 0x400000,
    kDbgFileSearch = 0x800000,
    kDbgSearchSummary = 0x1000000,
    kDbgTrace = 0x2000000,
    kDbgForm = 0x4000000,
    kDbgFormSummary = 0x8000000,
    kDbgCimomSupport = 0x10000000,
    kDbgSslServer = 0x20000000,
    kDbgSslClient = 0x40000000,
    kDbgSsoSte = 0x80000000,
};
