// Command-block builders of the CISS plug-in.
#include "CommandBlocks.h"

#include <algorithm>
#include <initializer_list>

#include "IMCiss.h"

namespace vlm::ciss {
namespace {

// How a BMIC command without a caller's block fills bytes 0 to 5.
enum class Form {
    kReadUnit,      // 0x26, unit in byte 1
    kRead,          // 0x26
    kReadDetails,   // 0x26, blk_num in bytes 2 to 5
    kReadA0,        // 0x26, byte 2 = blk_num >> 24, byte 4 = 2
    kReadTopByte,   // 0x26, byte 2 = blk_num >> 24
    kWrite,         // 0x27
    kWriteTopByte,  // 0x27, byte 2 = blk_num >> 24
    kRefused,       // never sent
    kOther,         // bytes 0 to 5 zero
};

// The list points at an array it does not own. The rows of kForms are constants at namespace
// scope, so their arrays last as long as the program; a row built as a temporary would leave its
// list dangling.
struct FormRow {
    Form form;
    std::initializer_list<uint8_t> commands;
};

const FormRow kForms[] = {
    {Form::kReadUnit, {0x10, 0x12, 0x50}},
    {Form::kRead, {0x11, 0x17, 0x55, 0x64, 0x66, 0x70, 0xA3, 0xC1, 0xF5, 0x65, 0xA8}},
    {Form::kReadDetails, {0x15}},
    {Form::kReadA0, {0xA0}},
    {Form::kReadTopByte, {0xA2, 0xA6}},
    {Form::kWrite, {0x13, 0x16, 0x40, 0x51, 0x52, 0x54, 0x56, 0x57, 0x60, 0x62, 0x63, 0x94,
                    0x98, 0x99, 0xA7, 0xA9, 0xC0, 0xC2, 0xE0, 0xE7, 0xE8, 0xE9, 0xF1, 0xF4}},
    {Form::kWriteTopByte, {0xA1, 0xA4, 0xF3}},
    {Form::kRefused, {0xD0, 0xD1, 0xD2, 0xD3, 0xF6, 0xF7, 0xFC}},
};

// A linear search in which the first matching row wins. No command stands in two rows now, and a
// command added to a second one would keep the form of the earlier row. A command in no row, such
// as 0x42, is still sent, with bytes 0 to 5 zero.
Form FormOf(uint8_t command) {
    for (const FormRow& row : kForms)
        if (std::find(row.commands.begin(), row.commands.end(), command) != row.commands.end()) return row.form;
    return Form::kOther;
}

constexpr uint8_t kBmicBlockLength = 10;
constexpr uint8_t kLongBmicBlockLength = 16;
constexpr uint8_t kReportLunsLength = 12;

// High byte first, so 512 (0x0200) is stored as 2, 0. The caller keeps `at` + 1 inside the 16-byte
// block.
void PutBigEndian16(CommandBlock& b, int at, uint16_t v) {
    b.cdb[at] = uint8_t(v >> 8);
    b.cdb[at + 1] = uint8_t(v);
}

}  // namespace

std::optional<CommandBlock> BmicBlock(uint8_t command, uint16_t bufSize, uint8_t logUnit, uint32_t blkNum) {
    CommandBlock b;
    b.length = kBmicBlockLength;
    // Physical-drive look-ups carry the drive number in this byte: CheckPDPresence returns drive 5
    // as 0x05000000, which gives 5 here.
    const uint8_t top = uint8_t(blkNum >> 24);
    switch (FormOf(command)) {
        case Form::kReadUnit:
            b.cdb[0] = kBmicOpcodeRead;
            b.cdb[1] = logUnit;
            break;
        case Form::kRead: b.cdb[0] = kBmicOpcodeRead; break;
        case Form::kReadDetails:
            b.cdb[0] = kBmicOpcodeRead;
            b.cdb[2] = top;
            b.cdb[3] = uint8_t(blkNum >> 16);
            b.cdb[4] = uint8_t(blkNum >> 8);
            b.cdb[5] = uint8_t(blkNum);
            break;
        case Form::kReadA0:
            b.cdb[0] = kBmicOpcodeRead;
            b.cdb[2] = top;
            b.cdb[4] = 2;
            break;
        case Form::kReadTopByte:
            b.cdb[0] = kBmicOpcodeRead;
            b.cdb[2] = top;
            break;
        case Form::kWrite: b.cdb[0] = kBmicOpcodeWrite; break;
        case Form::kWriteTopByte:
            b.cdb[0] = kBmicOpcodeWrite;
            b.cdb[2] = top;
            break;
        case Form::kRefused: return std::nullopt;
        case Form::kOther: break;
    }
    // Shared by every form that is sent, so a new form only has to fill bytes 0 to 5.
    b.cdb[6] = command;
    PutBigEndian16(b, 7, bufSize);
    return b;
}

// Does not go through FormOf: the opcode is the BMIC read whatever the command. That matters for
// 0x82, which kForms does not list and BmicBlock would send with opcode 0. The unit is stored for
// every command too, not just for those of kReadUnit.
CommandBlock BmicQuery(uint8_t command, uint8_t logicalDrive, std::array<uint8_t, 4> details) {
    CommandBlock b;
    // Only the length differs: bytes 9 to 15 of the longer block stay zero from the initializer of
    // `cdb`.
    b.length = command == kBmicSenseSubsystemInfo ? kLongBmicBlockLength : kBmicBlockLength;
    b.cdb[0] = kBmicOpcodeRead;
    b.cdb[1] = logicalDrive;
    std::copy(details.begin(), details.end(), b.cdb.begin() + 2);
    b.cdb[6] = command;
    PutBigEndian16(b, 7, uint16_t(kBmicBufferSize));
    return b;
}

CommandBlock Inquiry() {
    CommandBlock b;
    b.length = 6;
    b.cdb[0] = 0x12;
    // The allocation length is a single byte here, so the structure must stay below 256 bytes; its
    // 96 bytes give 0x60.
    b.cdb[4] = uint8_t(sizeof(InquiryData_t));
    return b;
}

CommandBlock ReportLuns(uint8_t opcode, uint32_t allocation) {
    CommandBlock b;
    b.length = kReportLunsLength;
    b.cdb[0] = opcode;
    b.cdb[6] = uint8_t(allocation >> 24);
    b.cdb[7] = uint8_t(allocation >> 16);
    b.cdb[8] = uint8_t(allocation >> 8);
    b.cdb[9] = uint8_t(allocation);
    return b;
}

// The division truncates before the rounding: 131072 / 31 is 4228, which lies between 4 and 5
// chunks and becomes 5120. A quotient that is already a multiple of 1024 is returned unchanged,
// and so is the 0 that a length below 31 gives.
uint32_t BigPassthruMallocSize(uint32_t length) {
    constexpr uint32_t kChunk = 1024;
    const uint32_t size = length / 31;
    return size % kChunk == 0 ? size : (size / kChunk + 1) * kChunk;
}

}  // namespace vlm::ciss
