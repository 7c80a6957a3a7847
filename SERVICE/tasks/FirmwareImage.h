// The firmware image a flash command names: a file root reads and sends to
// the controller as code, so only a file only root can have written is taken.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace Service {

inline constexpr std::size_t kMaxFirmwareImageSize = std::size_t{16} << 20;

// The whole file, or false with the image empty: for a relative path, a link,
// anything but a regular file, a file not owned by root or that group or
// others may write, an empty file, one above the bound, or a short read.
bool ReadFirmwareImage(const std::string& path, std::vector<unsigned char>& image);

}  // namespace Service
