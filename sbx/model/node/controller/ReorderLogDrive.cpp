/*
 * Builds a permutation of the 32 logical drive numbers and hands it to the controller's cached
 * reorder command. Reset starts from the identity map and notes which numbers have drives; swaps
 * and compaction then change the map in memory only, until Apply writes it out. The Can... checks
 * report a refusal through the error and change nothing, so callers ask them before the matching
 * step. The numbers noted at the reset also serve to tell whether the controller's drives have
 * changed since.
 */
#include "model/node/controller/ReorderLogDrive.h"

#include <algorithm>
#include <memory>

#include "atoms/LogicalDriveStatusFields.h"
#include "model/devices/PathContext.h"
#include "model/node/controller/ActiveController.h"
#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QScsiController.h"

namespace {

// The error is written on a refusal only; a check that succeeds leaves the caller's error as it
// was.
bool Refuse(QError& error, int code) {
    error = QError(code);
    return false;
}

bool InRange(int position) { return position >= 0 && position < ReorderLogDrive::kPositions; }

}  // namespace

ReorderLogDrive::ReorderLogDrive(QScsiController* controller) : controller_(controller) { Reset(); }

// Arrays in container order, each array's drives in label order.
std::vector<uint16_t> ReorderLogDrive::NumbersOf(const QScsiController& controller) {
    std::vector<uint16_t> numbers;
    ForEachLogicalDrive(controller, [&numbers](const QLogicalDrive& drive) { numbers.push_back(drive.GetNumber()); });
    return numbers;
}

// A null controller leaves the identity map with no drive present. A number of 32 or more stays in
// present_ but marks no position.
void ReorderLogDrive::Reset() {
    for (int i = 0; i < kPositions; ++i) positions_[size_t(i)] = {uint16_t(i), false};
    present_.clear();
    if (controller_ == nullptr) return;
    present_ = NumbersOf(*controller_);
    for (const uint16_t number : present_)
        if (number < kPositions) positions_[number].present = true;
}

// Walks the drives anew and compares the lists element by element, so a changed order counts as a
// change too.
bool ReorderLogDrive::IsValid() const {
    return controller_ != nullptr && controller_->IsValid() && NumbersOf(*controller_) == present_;
}

bool ReorderLogDrive::CanSwap(int from, int to, QError& error) const {
    if (!InRange(from) || !InRange(to) || !positions_[size_t(from)].present)
        return Refuse(error, kFaultReorderNoDriveToMove);
    return true;
}

// The two entries trade places, so the numbers stay a permutation. Moving drive 2 to the empty
// number 1 gives position 1 the entry {2, present} and position 2 the entry {1, absent}. Ask
// CanSwap first: `to` is marked present whatever `from` held.
void ReorderLogDrive::Swap(int from, int to) {
    if (!InRange(from) || !InRange(to)) return;
    const Position moved = positions_[size_t(from)];
    positions_[size_t(from)] = positions_[size_t(to)];
    positions_[size_t(to)] = {moved.number, true};
}

namespace {

// The first number no drive had at the reset, and the first such number
// above it: 32 when there is none.
std::pair<int, int> FirstGap(const std::vector<uint16_t>& present) {
    auto has = [&present](int n) { return std::find(present.begin(), present.end(), n) != present.end(); };
    int gap = 0;
    while (gap < ReorderLogDrive::kPositions && has(gap)) ++gap;
    // From the gap on, this looks for the first number a drive does hold. Drives 0, 1, 4 and 6
    // give gap 2 and above 4; drives 0, 1 and 2 give 3 and 32, so there is nothing to pack.
    int above = gap;
    while (above < ReorderLogDrive::kPositions && !has(above)) ++above;
    return {gap, above};
}

}  // namespace

bool ReorderLogDrive::CanCompact(QError& error) const {
    const auto [gap, above] = FirstGap(present_);
    if (gap >= kPositions || above >= kPositions) return Refuse(error, kFaultReorderNoGap);
    return true;
}

// Drives 0, 2 and 5 give gap 1 and above 2: 2 moves to 1, then 5 to 2. Sorting keeps the drives'
// order and makes each target a number already vacated or never used. The numbers are those of the
// reset, so earlier swaps are not taken into account.
void ReorderLogDrive::Compact() {
    auto [gap, above] = FirstGap(present_);
    if (gap >= kPositions || above >= kPositions) return;
    std::vector<uint16_t> sorted = present_;
    std::sort(sorted.begin(), sorted.end());
    for (const uint16_t number : sorted) {
        if (number < above) continue;
        Swap(number, gap);
        ++gap;
    }
}

STRUCT ReorderLogDrive::GetMap() const {
    unsigned char map[kPositions];
    for (int i = 0; i < kPositions; ++i) map[i] = static_cast<unsigned char>(positions_[size_t(i)].number & 0xFF);
    return STRUCT(map, kPositions);
}

void ReorderLogDrive::Apply() const {
    if (controller_ == nullptr) return;
    // The atom is given no controller, so this one has to be the active one while the map is
    // assigned.
    ActiveControllerGuard guard(*controller_);
    DriveOrderAtom() = GetMap();
}

// A context that is not a controller's is refused with the same code as a controller without
// arrays. The configuration change is tested first, so 1106 wins when both refusals apply.
bool ReorderLogDrive::CanReorder(const ContextCapsule& context, QError& error) {
    const auto* part = dynamic_cast<const ScsiControllerContext*>(&context);
    QScsiController* controller = part != nullptr ? part->GetController() : nullptr;
    if (controller == nullptr) return Refuse(error, kFaultReorderWithoutArrays);
    ActiveControllerGuard guard(*controller);
    if (controller->GetConfigurationChanged()) return Refuse(error, kFaultReorderConfigurationChanged);
    if (controller->GetArrays().GetLabels().GetCount() == 0) return Refuse(error, kFaultReorderWithoutArrays);
    return true;
}
