// Size texts of the pages and the conversions between sector counts and
// kilo-, mega-, giga- and terabytes. Sizes are counts of 512-byte sectors.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The unit texts are page-engine markup that the server translates.
inline constexpr std::string_view kKilobyteUnitText = "<!=/SBX-QN/KB=Message>KB<!/KB>";
inline constexpr std::string_view kMegabyteUnitText = "<!=/SBX-QN/MB=Message>MB<!/MB>";
inline constexpr std::string_view kGigabyteUnitText = "<!=/SBX-QN/GB=Message>GB<!/GB>";
inline constexpr std::string_view kTerabyteUnitText = "<!=/SBX-QN/TB=Message>TB<!/TB>";

// A logical size in units of 1024: KB up to 2048 sectors, MB above.
std::string FormatSizeText(std::uint64_t sectors);
// A drive capacity: the marketed size of older drive models, else decimal.
std::string FormatPhysicalDriveSizeText(std::uint64_t sectors);
// The marketed size text of a drive model's exact sector count, if listed.
std::optional<std::string> NominalDriveSizeText(std::uint64_t sectors);
// Whole decimal megabytes, or gigabytes with one truncated decimal.
std::string FormatDecimalSize(std::uint64_t sectors);

// Conversions to sectors cut toward zero; negative values give 0.
std::uint64_t SectorsToKilobytes(std::uint64_t sectors);
std::uint64_t KilobytesToSectors(double kilobytes);
double SectorsToMegabytes(std::uint64_t sectors);
std::uint64_t MegabytesToSectors(double megabytes);
// The largest count whose whole megabytes equal the whole megabytes given.
std::uint64_t MegabytesToSectorsUpperBound(double megabytes);
double SectorsToGigabytes(std::uint64_t sectors);
std::uint64_t GigabytesToSectors(double gigabytes);
double SectorsToTerabytes(std::uint64_t sectors);
std::uint64_t TerabytesToSectors(double terabytes);
