/*
 * Shows and changes the order of a controller's logical drives through one reorder rule that the
 * constructor gets from the controller. The commands change that rule and then call Store, which
 * applies it, so a change is not left in the rule alone. Without a controller there is no rule,
 * and the commands do nothing.
 */
#include "reorder/ReorderLogDriveService.h"

#include "model/node/controller/ModelWalk.h"
#include "model/node/controller/QScsiController.h"
#include "model/node/controller/ReorderLogDrive.h"

namespace Service {
namespace {

using G = GetMembers<ReorderLogDriveService>;
using S = SetMembers<ReorderLogDriveService>;

// LDRIVE_ORDER, "FOCUS".
constexpr ServiceMethodRow<G::QuadList> kQuadLists[] = {{253, &ReorderLogDriveService::GetOrder}};
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &ReorderLogDriveService::GetFocus}};
// Slots go by position; the empty ones stand for value kinds this service does not answer.
const GetServiceMethodTables<ReorderLogDriveService> kGetTables{
    NoValueRows{}, NoValueRows{}, kQuadLists, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, kStrings};

// COMPACT_LDRIVES, "UNDO"; SWAP_LDRIVES.
constexpr ServiceMethodRow<S::Plain> kPlain[] = {{83, &ReorderLogDriveService::Compact},
                                                 {78, &ReorderLogDriveService::Undo}};
constexpr ServiceMethodRow<S::NumberList> kNumberLists[] = {{82, &ReorderLogDriveService::Swap}};
const SetServiceMethodTables<ReorderLogDriveService> kSetTables{kPlain,          NoCommandRows{}, NoCommandRows{},
                                                                kNumberLists,    NoCommandRows{}, NoCommandRows{},
                                                                NoCommandRows{}, NoCommandRows{}};

}  // namespace

ReorderLogDriveService::ReorderLogDriveService(std::unique_ptr<ContextCapsule> path) : path_(std::move(path)) {
    // Without a controller reorder_ stays null, which IsValid reports and each command tests
    // before use.
    if (QScsiController* controller = path_.Controller()) reorder_ = controller->CreateReorderRule(0);
}

ReorderLogDriveService::~ReorderLogDriveService() { reorder_.reset(); }

bool ReorderLogDriveService::IsValid() const { return marker_.IsValid() && path_.IsValid() && reorder_ != nullptr; }

std::vector<std::uint64_t> ReorderLogDriveService::GetOrder() {
    return path_.WithController([](QScsiController& controller) {
        std::vector<std::uint64_t> numbers;
        // The numbers come from the model's drives, not from reorder_, in the order of the walk.
        ForEachLogicalDrive(controller, [&](const QLogicalDrive& drive) { numbers.push_back(drive.GetNumber()); });
        return numbers;
    });
}

std::string ReorderLogDriveService::GetFocus() { return path_.FocusKey(); }

// Uses reorder_ unchecked, so callers must have tested it.
void ReorderLogDriveService::Store() { reorder_->Apply(); }

void ReorderLogDriveService::Compact(JErrorReceiver&) {
    if (!reorder_) return;
    reorder_->Compact();
    Store();
}

void ReorderLogDriveService::Undo(JErrorReceiver&) {
    if (!reorder_) return;
    // The reset changes only the rule; Store is still needed to pass the restored order on.
    reorder_->Reset();
    Store();
}

void ReorderLogDriveService::Swap(const std::vector<unsigned long long>& positions, JErrorReceiver&) {
    if (!reorder_ || positions.empty()) return;
    // Elements between the ends are ignored: 4, 7, 9 swaps positions 4 and 9. A single element
    // names the same position twice.
    const unsigned long long from = positions.front();
    const unsigned long long to = positions.back();
    // Checked before the casts to int, where 4294967296 would typically turn into position 0.
    if (from >= ReorderLogDrive::kPositions || to >= ReorderLogDrive::kPositions) return;
    reorder_->Swap(int(from), int(to));
    Store();
}

const GetServiceMethodTables<ReorderLogDriveService>& ReorderLogDriveService::GetMethodTables() const {
    return kGetTables;
}

const SetServiceMethodTables<ReorderLogDriveService>& ReorderLogDriveService::SetMethodTables() const {
    return kSetTables;
}

}  // namespace Service
