// Size texts and sector conversions.
#include "glue/SizeTexts.h"

#include <cstdio>
#include <limits>

namespace {

// Turns sector counts into display texts and converts between sectors and larger units. The
// conversions use binary units, 2048 sectors to the megabyte, while drive sizes are shown in
// decimal ones, a million bytes each. Results that go back to whole numbers pass through Cut,
// which truncates and clamps, so sizes are not rounded up.
constexpr double kSectorsPerKilobyte = 2.0;
constexpr double kSectorsPerMegabyte = 2048.0;
constexpr double kSectorsPerGigabyte = 2097152.0;
constexpr double kSectorsPerTerabyte = 2147483648.0;
constexpr std::uint64_t kSectorBytes = 512;

// The number text carries its own trailing blank, so the unit is appended directly, without
// WithUnit.
struct NominalSize {
    std::uint64_t sectors;
    std::string_view number;
    std::string_view unit;
};

constexpr NominalSize kNominalSizes[] = {
    {636508, "330 ", kMegabyteUnitText},   {644700, "330 ", kMegabyteUnitText},   {1082808, "550 ", kMegabyteUnitText},
    {1091000, "550 ", kMegabyteUnitText},  {2042808, "1.05 ", kGigabyteUnitText}, {2051000, "1.05 ", kGigabyteUnitText},
    {4110000, "2.1 ", kGigabyteUnitText},  {8371888, "4.3 ", kGigabyteUnitText},  {8377808, "4.3 ", kGigabyteUnitText},
    {8380080, "4.3 ", kGigabyteUnitText},  {8386000, "4.3 ", kGigabyteUnitText},  {17765308, "9.1 ", kGigabyteUnitText},
    {17765332, "9.1 ", kGigabyteUnitText},
};

// Truncation toward zero; negative (and not-a-number) gives 0, too large the
// largest count.
std::uint64_t Cut(double value) {
    // Written as a negated comparison because every comparison with not-a-number is false; value
    // <= 0 would let it through.
    if (!(value > 0)) {
        return 0;
    }
    // The limit is 2 to the 64th, the first double that no longer fits. Converting it or anything
    // larger would be undefined.
    if (value >= 18446744073709551616.0) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return static_cast<std::uint64_t>(value);
}

// Goes through the signed type, so a count of 2 to the 63rd or more becomes negative, and Cut then
// gives 0.
double ToDouble(std::uint64_t sectors) { return static_cast<double>(static_cast<std::int64_t>(sectors)); }

std::string WithUnit(const char* number, std::string_view unit) {
    std::string text(number);
    text += ' ';
    text += unit;
    return text;
}

}  // namespace

// Exactly 2048 sectors still read as 1024 kilobytes; 2049 to 4095 read as 1 megabyte, since the
// fraction is cut.
std::string FormatSizeText(std::uint64_t sectors) {
    char number[32];
    if (sectors > 2048) {
        std::snprintf(number, sizeof number, "%6lld", static_cast<long long>(Cut(SectorsToMegabytes(sectors))));
        return WithUnit(number, kMegabyteUnitText);
    }
    // Down to 0 sectors in kilobytes too, so tiny sizes still read as sizes.
    std::snprintf(number, sizeof number, "%-3.0f", static_cast<double>(SectorsToKilobytes(sectors)));
    return WithUnit(number, kKilobyteUnitText);
}

std::string FormatPhysicalDriveSizeText(std::uint64_t sectors) {
    if (std::optional<std::string> nominal = NominalDriveSizeText(sectors)) {
        return *nominal;
    }
    return FormatDecimalSize(sectors);
}

// Matches exact counts only. 8380080 sectors give the nominal 4.3, while one sector more falls to
// the decimal computation and reads 4.2.
std::optional<std::string> NominalDriveSizeText(std::uint64_t sectors) {
    for (const NominalSize& row : kNominalSizes) {
        if (row.sectors == sectors) {
            std::string text(row.number);
            text += row.unit;
            return text;
        }
    }
    return std::nullopt;
}

// The tenth is cut, not rounded: 4290 megabytes give 4290 / 1000 = 4 and 290 / 100 = 2.
std::string FormatDecimalSize(std::uint64_t sectors) {
    long long megabytes = static_cast<long long>(Cut(ToDouble(sectors) * kSectorBytes / 1000000.0));
    char number[48];
    if (megabytes >= 1000) {
        std::snprintf(number, sizeof number, "%4lld.%1lld", megabytes / 1000, megabytes % 1000 / 100);
        return WithUnit(number, kGigabyteUnitText);
    }
    std::snprintf(number, sizeof number, "%6lld", megabytes);
    return WithUnit(number, kMegabyteUnitText);
}

std::uint64_t SectorsToKilobytes(std::uint64_t sectors) { return sectors >> 1; }

std::uint64_t KilobytesToSectors(double kilobytes) { return Cut(kilobytes * kSectorsPerKilobyte); }

double SectorsToMegabytes(std::uint64_t sectors) { return ToDouble(sectors) / kSectorsPerMegabyte; }

std::uint64_t MegabytesToSectors(double megabytes) { return Cut(megabytes * kSectorsPerMegabyte); }

// Gives the largest count that still cuts to the same whole megabyte: 1 becomes 2048 + 2047 =
// 4095.
std::uint64_t MegabytesToSectorsUpperBound(double megabytes) {
    std::uint64_t sectors = MegabytesToSectors(megabytes);
    constexpr std::uint64_t kLastSectorOfMegabyte = 2047;
    // Compared before adding, because the unsigned sum would wrap round to a small count.
    if (sectors > std::numeric_limits<std::uint64_t>::max() - kLastSectorOfMegabyte) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    return sectors + kLastSectorOfMegabyte;
}

double SectorsToGigabytes(std::uint64_t sectors) { return ToDouble(sectors) / kSectorsPerGigabyte; }

std::uint64_t GigabytesToSectors(double gigabytes) { return Cut(gigabytes * kSectorsPerGigabyte); }

double SectorsToTerabytes(std::uint64_t sectors) { return ToDouble(sectors) / kSectorsPerTerabyte; }

std::uint64_t TerabytesToSectors(double terabytes) { return Cut(terabytes * kSectorsPerTerabyte); }
