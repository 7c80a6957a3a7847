// The renumbering of one controller's logical drives: for each of the 32
// numbers, which existing drive is to carry it. The map goes into the
// controller's cached reorder command, from which a commit sends it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "values/QError.h"
#include "values/STRUCT.h"

class ContextCapsule;
class QScsiController;

// Refusals of the checks.
inline constexpr int kFaultReorderConfigurationChanged = 1106;
inline constexpr int kFaultReorderWithoutArrays = 1107;
inline constexpr int kFaultReorderNoDriveToMove = 1108;
inline constexpr int kFaultReorderNoGap = 1109;

class ReorderLogDrive {
public:
    static constexpr int kPositions = 32;

    // Keeps the controller (not owned) and resets.
    explicit ReorderLogDrive(QScsiController* controller);
    ReorderLogDrive(const ReorderLogDrive&) = default;
    ReorderLogDrive& operator=(const ReorderLogDrive&) = default;
    virtual ~ReorderLogDrive() = default;

    // The controller is valid and holds the drives present at the last reset.
    virtual bool IsValid() const;

    // Every number back to its own drive, from the controller's drives.
    void Reset();
    // False with 1108 when `from` holds no drive or a position is 32 or more.
    bool CanSwap(int from, int to, QError& error) const;
    // The drive at `from` takes number `to`; nothing for a position of 32 or more.
    void Swap(int from, int to);
    // False with 1109 unless a gap is followed by a drive.
    bool CanCompact(QError& error) const;
    // Packs the drives above the first gap down, in their order.
    void Compact();
    // Sets the map into the controller's cached reorder command.
    void Apply() const;

    // False with 1106 when the controller's configuration changed since it
    // was read, with 1107 when it has no array.
    static bool CanReorder(const ContextCapsule& context, QError& error);

    // The current number of the drive to carry `position`, and whether one does.
    uint16_t GetNumber(int position) const { return positions_.at(size_t(position)).number; }
    bool IsPresent(int position) const { return positions_.at(size_t(position)).present; }
    // Byte i: the current number of the drive to become number i.
    STRUCT GetMap() const;
    const std::vector<uint16_t>& GetPresentNumbers() const { return present_; }

private:
    struct Position {
        uint16_t number = 0;
        bool present = false;
    };

    static std::vector<uint16_t> NumbersOf(const QScsiController& controller);

    QScsiController* controller_;
    std::array<Position, kPositions> positions_{};
    std::vector<uint16_t> present_;
};
