// The command blocks the CISS plug-in builds: BMIC blocks by command byte,
// its own BMIC queries, INQUIRY and the REPORT LUNS blocks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace vlm::ciss {

struct CommandBlock {
    std::array<uint8_t, 16> cdb{};
    uint8_t length = 0;
};

// BMIC command bytes the plug-in sends itself.
inline constexpr uint8_t kBmicIdentifyLogicalDrive = 0x10;
inline constexpr uint8_t kBmicIdentifyController = 0x11;
inline constexpr uint8_t kBmicIdentifyPhysicalDrive = 0x15;
inline constexpr uint8_t kBmicSenseConfiguration = 0x50;
inline constexpr uint8_t kBmicSenseSubsystemInfo = 0x66;
inline constexpr uint8_t kBmicSenseRedundantCtlr = 0x82;
inline constexpr uint8_t kBmicReadSectors = 0x20;
inline constexpr uint8_t kBmicWriteSectors = 0x30;
inline constexpr uint8_t kBmicOpcodeRead = 0x26;
inline constexpr uint8_t kBmicOpcodeWrite = 0x27;

inline constexpr uint8_t kReportLogicalLuns = 0xC2;
inline constexpr uint8_t kReportPhysicalLuns = 0xC3;

// The 10-byte block of a BMIC command sent without a caller's block: opcode,
// unit and details by command byte, the buffer size in bytes 7-8. Empty for the
// commands that are never sent this way.
std::optional<CommandBlock> BmicBlock(uint8_t command, uint16_t bufSize, uint8_t logUnit, uint32_t blkNum);

// A BMIC read of 512 bytes as the plug-in queries a controller: 10 bytes (16
// for sense subsystem information), unit in byte 1, details in bytes 2 to 5.
CommandBlock BmicQuery(uint8_t command, uint8_t logicalDrive = 0, std::array<uint8_t, 4> details = {});

// Standard INQUIRY of 96 bytes.
CommandBlock Inquiry();

// REPORT PHYSICAL or LOGICAL LUNS with the allocation length in bytes 6 to 9.
CommandBlock ReportLuns(uint8_t opcode, uint32_t allocation);

// The kernel buffer chunk of a big pass-through: length / 31, raised to a
// multiple of 1024.
uint32_t BigPassthruMallocSize(uint32_t length);

}  // namespace vlm::ciss
