#include "save/ControllerSaveService.h"

#include "atoms/ControllerFields.h"
#include "base/FocusKeys.h"
#include "base/JErrorReceiver.h"
#include "common/ChoiceIds.h"
#include "common/ServiceMaps.h"
#include "glue/Focus.h"
#include "glue/JError.h"
#include "engine/ControllerImageContext.h"
#include "engine/Images.h"
#include "model/node/arrays/QArray.h"
#include "model/node/controller/QControllerSummary.h"
#include "model/node/controller/QScsiController.h"
#include "settings/ControllerSettingsService.h"

namespace Service {
namespace {

using G = GetMembers<ControllerSaveService>;
using S = SetMembers<ControllerSaveService>;

// "IS_SAVE_POSSIBLE", "HAS_EMPTY_ARRAYS"; "FOCUS".
constexpr ServiceMethodRow<G::Int> kInts[] = {{130, &ControllerSaveService::IsSavePossible},
                                              {85, &ControllerSaveService::HasEmptyArrays}};
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &ControllerSaveService::GetFocus}};
const GetServiceMethodTables<ControllerSaveService> kGetTables{
    NoValueRows{}, kInts, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, kStrings};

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

// The code of a changed setting the commit would drop because the edited
// controller holds no logical drive; 0 when there is none. The record must
// be refreshed and the controller active. A controller without logical
// drives reads its priorities as 0: the zeros a clear leaves are no loss,
// nor is the cache ratio a clear resets once the drives are gone; another
// ratio set in the same save is.
int DroppedSetting(const QControllerSummary& record, QScsiController& controller) {
    if (record.GetFlag(QControllerSummary::HasLogicalDrives)) return 0;
    const bool cleared = record.GetFlag(QControllerSummary::LogicalDriveRemoved);
    if (record.GetFlag(QControllerSummary::RebuildPriorityChanged) && RebuildPriorityAtom().Value() != 0)
        return kRebuildPriorityNotWritten;
    if (record.GetFlag(QControllerSummary::ExpandPriorityChanged) && ExpandPriorityAtom().Value() != 0)
        return kExpandPriorityNotWritten;
    if (record.GetFlag(QControllerSummary::CacheRatioChanged) && !(cleared && controller.HoldsResetCacheRatio()))
        return kCacheRatioNotWritten;
    if (record.GetFlag(QControllerSummary::BoxNameChanged)) return kBoxNameNotWritten;
    if (record.GetFlag(QControllerSummary::ConnectionNamesChanged)) return kConnectionNamesNotWritten;
    return 0;
}

// Whether the commit writes a changed setting: without a logical drive
// only the access list, the host attributes and the surface-scan delay.
bool WritesSettings(const QControllerSummary& record) {
    if (!record.GetFlag(QControllerSummary::SettingsChanged)) return false;
    return record.GetFlag(QControllerSummary::HasLogicalDrives) ||
           record.GetFlag(QControllerSummary::AccessListChanged) ||
           record.GetFlag(QControllerSummary::HostAttributesChanged) ||
           record.GetFlag(QControllerSummary::SurfaceDelayChanged);
}

}  // namespace

ControllerSaveService::ControllerSaveService(std::unique_ptr<ContextCapsule> context) : context_(std::move(context)) {
    if (const auto* image = dynamic_cast<const ControllerImageContext*>(context_.get())) image_ = image->GetImage();
}

ControllerSaveService::~ControllerSaveService() { image_ = nullptr; }

bool ControllerSaveService::IsValid() const {
    return marker_.IsValid() && image_ != nullptr && image_->IsValid() && image_->ReadController() != nullptr;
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
    const bool settings = record != nullptr && WritesSettings(*record);
    return BoolToYesNo(configuration || settings);
}

std::int32_t ControllerSaveService::HasEmptyArrays() {
    QScsiController* controller = Controller();
    if (controller == nullptr) return Choice::kNo;
    ActiveControllerGuard guard;
    ActivateController(*controller);
    const QScsiController::Arrays& arrays = controller->GetArrays();
    const bool found = AnyOf(ArraySlot(arrays, 0), ArraySlot(arrays, arrays.GetCapacity()),
                             [](const QArray* array) { return array->GetLogicalDrives().GetCount() == 0; });
    return BoolToYesNo(found);
}

std::string ControllerSaveService::GetFocus() {
    const Images::ControllerImage* image = Image();
    const QScsiController* controller = image ? image->ReadController() : nullptr;
    return controller ? Glue::GetFocusKey(*controller) : "";
}

void ControllerSaveService::Save(JErrorReceiver& receiver) {
    Images::ControllerImage* image = Image();
    if (image == nullptr) return;
    // A setting the commit would drop refuses the whole save: it must not
    // report success for a change it never wrote.
    if (QScsiController* controller = Controller()) {
        ActiveControllerGuard guard;
        ActivateController(*controller);
        (void)controller->GetConfigurationChanged();
        const QControllerSummary* record = controller->GetSummary();
        if (const int code = record != nullptr ? DroppedSetting(*record, *controller) : 0; code != 0) {
            JError refusal(code);
            refusal.SetControllerFocus(Glue::GetFocusKey(*controller));
            receiver.ReceiveError(refusal);
            return;
        }
    }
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
