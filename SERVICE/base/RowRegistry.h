// Which row of a service's method table answers an id, one registry per kind:
// entries stay in registration order and the first entry with an id answers.
#pragma once

#include <array>
#include <vector>

namespace Service {

// Value kinds and command argument kinds are numbered 1 to 8; kind 0 exists
// and stays empty.
inline constexpr int kKindCount = 8;
inline constexpr int kRowNotFound = -1;

class RowRegistry {
public:
    // Throws std::out_of_range for a kind outside 0 to 8.
    void RegisterRow(int id, int kind, int rowIndex);
    // The row index of the first entry with the id, or kRowNotFound; also for
    // a kind outside 0 to 8.
    int FindRow(int id, int kind) const;

private:
    struct Entry {
        int id;
        int rowIndex;
    };
    std::array<std::vector<Entry>, kKindCount + 1> kinds_;
};

}  // namespace Service
