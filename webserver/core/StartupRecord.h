// The start record an application hands to the web server: a packed 1579-byte
// record of plain integers and NUL-terminated texts.
#pragma once

#include <cstddef>
#include <cstdint>

// Fixes the byte layout of the start record, so that its fields lie at known offsets. The flag
// constants are single bits combined in Flags, and the assertions stop the build when a field
// moves. A change to a field's size has to be carried into kStartupRecordSize and the later
// offsets together.
inline constexpr uint32_t kStartupRecordSize = 1579;

// Flags of the start record.
inline constexpr uint32_t kStartTryProxyPortFirst = 0x2;
inline constexpr uint32_t kStartSecondAgentRange = 0x4;
inline constexpr uint32_t kStartExtensionsFlag2 = 0x8;
inline constexpr uint32_t kStartDeleteOwnRecord = 0x20;
// Makes BindAddress take the record's IPAddress in place of any address or loopback.
inline constexpr uint32_t kStartUseRecordHost = 0x40;

#pragma pack(push, 1)
// Packing matters at the end: the fields are aligned as they stand, but 1579 is no multiple of 4,
// so the size would otherwise be rounded up to 1580.
struct ZymoStartupRecord {
    uint32_t Size;
    uint32_t Flags;
    char ZYMOName[260];
    char WBEMDirectory[256];
    char ExtensionBase[256];
    char DebugOptions[256];
    uint16_t PreferredPort;
    uint16_t FirstPort;
    uint16_t LastPort;
    char RecordText[16];
    uint8_t RecordByte;
    char HostName[260];
    char IPAddress[260];
};
#pragma pack(pop)

static_assert(sizeof(ZymoStartupRecord) == kStartupRecordSize);
static_assert(offsetof(ZymoStartupRecord, Flags) == 4);
static_assert(offsetof(ZymoStartupRecord, ZYMOName) == 8);
static_assert(offsetof(ZymoStartupRecord, WBEMDirectory) == 268);
static_assert(offsetof(ZymoStartupRecord, ExtensionBase) == 524);
static_assert(offsetof(ZymoStartupRecord, DebugOptions) == 780);
static_assert(offsetof(ZymoStartupRecord, PreferredPort) == 1036);
static_assert(offsetof(ZymoStartupRecord, FirstPort) == 1038);
static_assert(offsetof(ZymoStartupRecord, LastPort) == 1040);
static_assert(offsetof(ZymoStartupRecord, RecordText) == 1042);
static_assert(offsetof(ZymoStartupRecord, RecordByte) == 1058);
static_assert(offsetof(ZymoStartupRecord, HostName) == 1059);
static_assert(offsetof(ZymoStartupRecord, IPAddress) == 1319);
