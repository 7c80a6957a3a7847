#include "save/ControllerSaveService.h"

#include "base/FocusKeys.h"
#include "base/JErrorReceiver.h"
#include "common/ChoiceIds.h"
#include "dialog/glue/Focus.h"
#include "engine/ControllerImageContext.h"
#include "engine/Images.h"
#include "model/QArray.h"
#include "model/QControllerSummary.h"
#include "model/QScsiController.h"

namespace Service {
namespace {

using G = GetMembers<ControllerSaveService>;
using S = SetMembers<ControllerSaveService>;

// "IS_SAVE_POSSIBLE", "HAS_EMPTY_ARRAYS"; "FOCUS".
constexpr ServiceMethodRow<G::Int> kInts[] = {{130, &ControllerSaveService::IsSavePossible},
                                              {85, &ControllerSaveService::HasEmptyArrays}};
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &ControllerSaveService::GetFocus}};
const GetServiceMethodTables<ControllerSaveService> kGetTables{NoValueRows{}, kInts,         NoValueRows{},
                                                               NoValueRows{}, NoValueRows{}, NoValueRows{},
                                                               NoValueRows{}, kStrings};

// "SAVE", "REFRESH", "RESET", "BEGIN_TRANSACTION", "END_TRANSACTION", "UNDO_TRANSACTION".
constexpr ServiceMethodRow<S::Plain> kPlain[] = {
    {68, &ControllerSaveService::Save},           {64, &ControllerSaveService::Refresh},
    {67, &ControllerSaveService::Reset},          {13, &ControllerSaveService::BeginTransaction},
    {36, &ControllerSaveService::EndTransaction}, {79, &ControllerSaveService::UndoTransaction}};
const SetServiceMethodTables<ControllerSaveService> kSetTables{kPlain,          NoCommandRows{}, NoCommandRows{},
                                                               NoCommandRows{}, NoCommandRows{}, NoCommandRows{},
                                                               NoCommandRows{}, NoCommandRows{}};

// The arrays of a controller in array-number order, as a walk over slots.
class ArraySlot {
public:
    ArraySlot(const QScsiController::Arrays& arrays, uint16_t slot) : arrays_(&arrays), slot_(slot) { Skip(); }
    const QArray* Current() const { return arrays_->Get(slot_); }
    ArraySlot operator++(int) {
        ArraySlot before = *this;
        ++slot_;
        Skip();
        return before;
    }
    bool operator==(const ArraySlot& other) const { return slot_ == other.slot_; }

private:
    void Skip() {
        while (slot_ < arrays_->GetCapacity() && arrays_->Get(slot_) == nullptr) ++slot_;
    }
    const QScsiController::Arrays* arrays_;
    uint16_t slot_;
};

}  // namespace

ControllerSaveService::ControllerSaveService(std::unique_ptr<ContextCapsule> context) : context_(std::move(context)) {
    if (const auto* image = dynamic_cast<const ControllerImageContext*>(context_.get())) image_ = image->GetImage();
}

ControllerSaveService::~ControllerSaveService() { image_ = nullptr; }

bool ControllerSaveService::IsValid() const {
    return marker_.IsValid() && image_ != nullptr && image_->IsValid() && image_->GetController() != nullptr;
}

Images::ControllerImage* ControllerSaveService::Image() const { return IsValid() ? image_ : nullptr; }

QScsiController* ControllerSaveService::Controller() const {
    Images::ControllerImage* image = Image();
    return image ? image->GetController() : nullptr;
}

std::int32_t ControllerSaveService::IsSavePossible() {
    QScsiController* controller = Controller();
    if (controller == nullptr) return Choice::kNo;
    ActiveControllerGuard guard;
    ActivateController(*controller);
    // The configuration flag refreshes the record the settings flag is read from.
    const bool configuration = controller->GetConfigurationChanged();
    const QControllerSummary* record = controller->GetSummary();
    const bool settings = record != nullptr && record->GetFlag(QControllerSummary::SettingsChanged);
    return configuration || settings ? Choice::kYes : Choice::kNo;
}

std::int32_t ControllerSaveService::HasEmptyArrays() {
    QScsiController* controller = Controller();
    if (controller == nullptr) return Choice::kNo;
    ActiveControllerGuard guard;
    ActivateController(*controller);
    const QScsiController::Arrays& arrays = controller->GetArrays();
    const bool found = AnyOf(ArraySlot(arrays, 0), ArraySlot(arrays, arrays.GetCapacity()),
                             [](const QArray* array) { return array->GetLogicalDrives().GetCount() == 0; });
    return found ? Choice::kYes : Choice::kNo;
}

std::string ControllerSaveService::GetFocus() {
    const QScsiController* controller = Controller();
    return controller ? Glue::GetFocusKey(*controller) : "";
}

void ControllerSaveService::Save(JErrorReceiver& receiver) {
    Images::ControllerImage* image = Image();
    if (image == nullptr) return;
    image->Commit(receiver);
    image->Refresh(receiver);
}

void ControllerSaveService::Refresh(JErrorReceiver& receiver) {
    if (Images::ControllerImage* image = Image()) image->Refresh(receiver);
}

void ControllerSaveService::Reset(JErrorReceiver&) {
    if (Images::ControllerImage* image = Image()) image->Revert();
}

void ControllerSaveService::BeginTransaction(JErrorReceiver&) {
    if (Images::ControllerImage* image = Image()) image->BeginStep();
}

void ControllerSaveService::EndTransaction(JErrorReceiver&) {
    if (Images::ControllerImage* image = Image()) image->AcceptStep();
}

void ControllerSaveService::UndoTransaction(JErrorReceiver&) {
    if (Images::ControllerImage* image = Image()) image->DiscardStep();
}

const GetServiceMethodTables<ControllerSaveService>& ControllerSaveService::GetMethodTables() const {
    return kGetTables;
}

const SetServiceMethodTables<ControllerSaveService>& ControllerSaveService::SetMethodTables() const {
    return kSetTables;
}

}  // namespace Service
