/*
 * Chooses the heads, sectors and cylinders that describe a disk of a given size, within limits
 * that depend on a code. The size, cylinder and fitting functions first map the code with
 * NormalizeGeometryCode and then scan GeometryTable for rows of the result. FitSize searches for
 * the combination that leaves the least over, while FitSizeKeepingHeadsAndSectors varies only the
 * cylinders; both store a choice through Set, which also renews the checksum. Sizes count sectors,
 * and a returned size can be smaller than the one requested.
 */
#include "values/DiskGeometry.h"

#include <cstring>

// Row order matters: FitSize takes the first row of a code that fits, and a size too large for
// them falls back to the last one. The minimum counts are at least 1, which the downward unsigned
// loops and the division by the track size rely on.
const GeometryRow GeometryTable[kGeometryRowCount] = {
    {0x0403, 0, 1, 255, 1, 63, 1, 1023},     {0x0300, 0, 1, 255, 32, 32, 1, 1023},
    {0x0300, 0, 255, 255, 63, 63, 1, 65535}, {0x0002, 2208, 1, 255, 32, 32, 2, 1023},
    {0x0002, 0, 255, 255, 32, 32, 2, 65535}, {0x0002, 0, 255, 255, 63, 63, 2, 65535},
    {0x0200, 0, 1, 255, 1, 63, 1, 1023},     {0x0203, 0, 1, 255, 1, 63, 1, 1023},
    {0x0204, 0, 1, 255, 1, 63, 1, 1023},     {0x0205, 0, 1, 255, 1, 63, 1, 1023},
    {0x0206, 0, 1, 255, 1, 63, 1, 1023},     {0x0206, 0, 255, 255, 32, 32, 1, 65535},
    {0x0206, 0, 255, 255, 63, 63, 1, 65535}, {0x0100, 0, 255, 255, 32, 32, 1, 65535},
    {0x0100, 0, 255, 255, 63, 63, 1, 65535}, {0x0601, 0, 255, 255, 32, 32, 1, 65535},
    {0x0601, 0, 255, 255, 63, 63, 1, 65535}, {0x0101, 0, 255, 255, 32, 32, 1, 65535},
    {0x0101, 0, 255, 255, 63, 63, 1, 65535}, {0x0102, 0, 255, 255, 32, 32, 1, 65535},
    {0x0102, 0, 255, 255, 63, 63, 1, 65535}, {0x0500, 0, 1, 255, 32, 32, 1, 1023},
    {0x0500, 0, 255, 255, 32, 32, 1, 65535}, {0x0500, 0, 255, 255, 63, 63, 1, 65535},
    {0x0501, 0, 1, 255, 32, 32, 1, 1023},    {0x0501, 0, 255, 255, 32, 32, 1, 65535},
    {0x0501, 0, 255, 255, 63, 63, 1, 65535}, {0x0502, 0, 1, 255, 32, 32, 1, 1023},
    {0x0502, 0, 255, 255, 32, 32, 1, 65535}, {0x0502, 0, 255, 255, 63, 63, 1, 65535},
    {0x0503, 0, 1, 255, 63, 63, 1, 1023},    {0x0503, 0, 255, 255, 63, 63, 1, 65535},
    {0xFD00, 0, 255, 255, 32, 32, 2, 65535}, {0xFD00, 0, 255, 255, 63, 63, 2, 65535},
    {0xFE00, 0, 255, 255, 63, 63, 2, 65535}, {0x7F00, 2208, 1, 255, 32, 32, 2, 1023},
    {0x7F00, 0, 255, 255, 32, 32, 2, 65535}, {0x7F00, 0, 255, 255, 63, 63, 2, 65535},
};

namespace {

struct CodePair {
    uint16_t code;
    uint16_t result;
};

// Closes each list of exceptions; its result is the family default.
constexpr uint16_t kListEnd = 0x7F00;

// The exceptions of every family, each list closed by its default.
constexpr CodePair kNormalization[] = {
    {kListEnd, 0x0002},                                                          // 0: 0x00
    {0x0101, 0x0101},   {0x0102, 0x0102}, {kListEnd, 0x0100},                    // 1: 0x01
    {0x0200, 0x0200},   {0x0203, 0x0203}, {0x0204, 0x0204},   {0x0205, 0x0205},  // 4: 0x02
    {0x0206, 0x0206},   {0x0207, 0x0206}, {kListEnd, 0x0200},                    //
    {kListEnd, 0x0300},                                                          // 11: 0x03
    {kListEnd, 0x0403},                                                          // 12: 0x04
    {0x0500, 0x0501},   {0x0501, 0x0501}, {0x0502, 0x0502},   {0x0503, 0x0503},  // 13: 0x05
    {0x0504, 0x0502},   {0x0505, 0x0502}, {kListEnd, 0x0502},                    //
    {kListEnd, 0x0601},                                                          // 20: 0x06
    {kListEnd, 0x7F00},                                                          // 21: 0x7F
    {kListEnd, 0xFD00},                                                          // 22: 0xFD
    {kListEnd, 0xFE00},                                                          // 23: 0xFE
};

struct Family {
    uint8_t highByte;
    uint8_t first;  // index of its list in kNormalization
};

// The indices must follow kNormalization: inserting a pair there shifts the start of every later
// family.
constexpr Family kFamilies[] = {{0x00, 0},  {0x01, 1},  {0x02, 4},  {0x03, 11}, {0x04, 12},
                                {0x05, 13}, {0x06, 20}, {0x7F, 21}, {0xFD, 22}, {0xFE, 23}};

// The last row of the code, or null without rows.
const GeometryRow* LastRowOf(uint16_t code) {
    const GeometryRow* last = nullptr;
    for (GeometryRowIterator it; it.IsValid(); it.Next())
        if (it.Current().code == code) last = &it.Current();
    return last;
}

// Without a matching row the range stays inverted, 65535 to 0, and any stays false.
struct CylinderBounds {
    bool any = false;
    uint16_t minimum = 65535;
    uint16_t maximum = 0;
};

CylinderBounds CylindersOf(uint16_t normalized) {
    CylinderBounds bounds;
    for (GeometryRowIterator it; it.IsValid(); it.Next()) {
        const GeometryRow& row = it.Current();
        if (row.code != normalized) continue;
        bounds.any = true;
        const auto low = static_cast<uint16_t>(row.minimumCylinders);
        const auto high = static_cast<uint16_t>(row.maximumCylinders);
        if (low < bounds.minimum) bounds.minimum = low;
        if (high > bounds.maximum) bounds.maximum = high;
    }
    return bounds;
}

}  // namespace

// The fixed value replaces the product; the rows with 2208 would otherwise start at 2 * 1 * 32 =
// 64 sectors.
uint32_t GeometryRow::MinimumSize() const {
    return fixedMinimum != 0 ? fixedMinimum : minimumCylinders * minimumHeads * minimumSectors;
}

uint32_t GeometryRow::MaximumSize() const { return maximumCylinders * maximumHeads * maximumSectors; }

// For example, 0x0207 is searched from index 4 and becomes 0x0206, 0x0210 has no pair and takes
// the default 0x0200, and a high byte outside kFamilies gives kNoGeometryCode.
uint16_t NormalizeGeometryCode(uint16_t code) {
    const auto high = static_cast<uint8_t>(code >> 8);
    for (const Family& family : kFamilies) {
        if (family.highByte != high) continue;
        // Has no bound of its own and depends on the kListEnd that closes the list.
        for (const CodePair* pair = &kNormalization[family.first];; ++pair)
            if (pair->code == code || pair->code == kListEnd) return pair->result;
    }
    return kNoGeometryCode;
}

bool HasGeometryRows(uint16_t code) { return LastRowOf(code) != nullptr; }

bool IsKnownGeometryCode(uint16_t code) {
    return HasGeometryRows(code) || NormalizeGeometryCode(code) != kNoGeometryCode;
}

uint16_t GetGeometryCodeFamily(uint16_t code) { return code & 0xFF00; }

uint32_t GetMaximumGeometrySize(uint16_t code) {
    const uint16_t normalized = NormalizeGeometryCode(code);
    if (normalized == kDefaultGeometryCode || normalized == kMaxBootGeometryCode) return LargeLogicalDriveLimit;
    uint32_t largest = 0;
    for (GeometryRowIterator it; it.IsValid(); it.Next())
        if (it.Current().code == normalized && it.Current().MaximumSize() > largest)
            largest = it.Current().MaximumSize();
    return largest;
}

// A code without rows gives 4294967295, just as the maximum gives 0, so the result is a real limit
// only for codes with rows.
uint32_t GetMinimumGeometrySize(uint16_t code) {
    const uint16_t normalized = NormalizeGeometryCode(code);
    uint32_t smallest = 4294967295u;
    for (GeometryRowIterator it; it.IsValid(); it.Next())
        if (it.Current().code == normalized && it.Current().MinimumSize() < smallest)
            smallest = it.Current().MinimumSize();
    return smallest;
}

uint16_t GetMaximumCylinders(uint16_t code) { return CylindersOf(NormalizeGeometryCode(code)).maximum; }

uint16_t GetMinimumCylinders(uint16_t code) { return CylindersOf(NormalizeGeometryCode(code)).minimum; }

// Keeps only the low 16 bits of the cylinders, so callers must stay within 65535.
void DiskGeometry::Set(uint8_t heads, uint8_t sectors, uint32_t cylinders) {
    std::memset(bytes_, 0, sizeof bytes_);
    const auto low = static_cast<uint16_t>(cylinders);
    bytes_[0] = static_cast<uint8_t>(low);
    bytes_[1] = static_cast<uint8_t>(low >> 8);
    bytes_[2] = heads;
    bytes_[5] = 0xFF;  // no write-precompensation cylinder
    bytes_[6] = 0xFF;
    bytes_[8] = heads > 8 ? 8 : 0;
    bytes_[12] = bytes_[0];  // landing zone
    bytes_[13] = bytes_[1];
    bytes_[14] = sectors;
    // The last byte brings the sum of the block to 0 modulo 256. With 255 heads, 63 sectors and
    // 1023 cylinders the other bytes add up to 1352, which is 72 modulo 256, so 184 is stored.
    uint8_t sum = 0;
    for (int i = 0; i < kSize - 1; ++i) sum = static_cast<uint8_t>(sum + bytes_[i]);
    bytes_[15] = static_cast<uint8_t>(-sum);
}

uint16_t DiskGeometry::GetCylinders() const { return static_cast<uint16_t>(bytes_[0] | bytes_[1] << 8); }

// With code 0x0300 and size 1000000, 255 heads of 32 sectors leave 4480 over, and the search goes
// down to 250 heads, where 125 cylinders fit exactly and the whole size is returned.
uint32_t DiskGeometry::FitSize(uint32_t size, uint16_t code) {
    const uint16_t normalized = NormalizeGeometryCode(code);
    for (GeometryRowIterator it; it.IsValid(); it.Next()) {
        const GeometryRow& row = it.Current();
        if (row.code != normalized || size < row.MinimumSize() || size > row.MaximumSize()) continue;
        bool kept = false;
        uint32_t best = size;
        uint8_t bestHeads = 0, bestSectors = 0;
        uint32_t bestCylinders = 0;
        // Goes from large to small and replaces only on a strictly smaller remainder, so a tie
        // keeps the larger head count, then the larger sector count. An exact fit sets best to 0
        // and ends both loops.
        for (unsigned heads = row.maximumHeads; heads >= row.minimumHeads && best != 0; --heads) {
            for (unsigned sectors = row.maximumSectors; sectors >= row.minimumSectors && best != 0; --sectors) {
                const uint32_t track = heads * sectors;
                const uint32_t cylinders = size / track;
                if (cylinders < row.minimumCylinders || cylinders > row.maximumCylinders) continue;
                const uint32_t remainder = size - cylinders * track;
                if (!kept || remainder < best) {
                    kept = true;
                    best = remainder;
                    bestHeads = static_cast<uint8_t>(heads);
                    bestSectors = static_cast<uint8_t>(sectors);
                    bestCylinders = cylinders;
                }
            }
        }
        if (kept) {
            Set(bestHeads, bestSectors, bestCylinders);
            return size - best;
        }
    }
    // No row decided: a size beyond every row keeps the last row's maxima.
    const GeometryRow* last = LastRowOf(normalized);
    // Without rows, or below the last row's minimum, the result is 0 and the stored bytes stay as
    // they were.
    if (last == nullptr || last->maximumHeads == 0 || last->maximumSectors == 0 || last->maximumCylinders == 0 ||
        size < last->MinimumSize())
        return 0;
    Set(last->maximumHeads, last->maximumSectors, last->maximumCylinders);
    return size;
}

uint32_t DiskGeometry::FitSizeKeepingHeadsAndSectors(uint32_t size, uint8_t heads, uint8_t sectors, uint16_t code) {
    const uint16_t normalized = NormalizeGeometryCode(code);
    const CylinderBounds bounds = CylindersOf(normalized);
    const uint32_t track = uint32_t{heads} * sectors;
    // The products cannot overflow, since 255 * 255 * 65535 is below 2^32. For 64 heads, 32
    // sectors and size 100000, a permitted range gives 48 cylinders and returns 98304.
    if (bounds.any && track != 0 && track * bounds.minimum <= size && size <= track * bounds.maximum) {
        const uint32_t cylinders = size / track;
        Set(heads, sectors, cylinders);
        return track * cylinders;
    }
    if (normalized == kDefaultGeometryCode || normalized == kMaxBootGeometryCode) {
        Set(heads, sectors, bounds.maximum);
        return size;
    }
    // Nothing is stored on this path; the result is the capacity with the cylinders already held.
    return track * GetCylinders();
}
