/*
 * Works out one focus key in the constructor and afterwards only hands it out. An array in the
 * path leads to its last labelled logical drive; a path with just a controller leads to that
 * controller's last labelled array. The method table returns the stored string, so later changes
 * to the model do not show in it.
 */
#include "creation/NewUnconfiguredChildService.h"

#include "glue/Focus.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace Service {
namespace {

using G = GetMembers<NewUnconfiguredChildService>;

// "FOCUS".
constexpr ServiceMethodRow<G::String> kStrings[] = {{79, &NewUnconfiguredChildService::GetFocus}};
const GetServiceMethodTables<NewUnconfiguredChildService> kTables{
    NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, NoValueRows{}, kStrings};

// The element of the container's first or last label; null when it has none.
template <class Container>
auto* Labelled(Container& container, bool last) {
    const auto& labels = container.GetLabels();
    using Element = std::remove_reference_t<decltype(*container.Get(0))>;
    // An empty container has to leave here: 0 - 1 cast to uint16_t below would ask for label
    // 65535.
    if (labels.GetCount() == 0) return static_cast<Element*>(nullptr);
    return container.Get(labels.GetLabel(last ? uint16_t(labels.GetCount() - 1) : uint16_t(0)));
}

std::string AnswerFor(QArray& array) {
    const QLogicalDrive* drive = Labelled(array.GetLogicalDrives(), true);
    return drive != nullptr && !drive->IsConfigured() ? Glue::GetFocusKey(*drive) : "";
}

std::string AnswerFor(QScsiController& controller) {
    QArray* array = Labelled(controller.GetArrays(), true);
    if (array == nullptr) return "";
    const QLogicalDrive* first = Labelled(array->GetLogicalDrives(), false);
    // An array without logical drives counts as unconfigured. Otherwise its first drive alone
    // decides, so a configured first drive gives an empty key whatever the later drives are.
    return first == nullptr || !first->IsConfigured() ? Glue::GetFocusKey(*array) : "";
}

}  // namespace

NewUnconfiguredChildService::NewUnconfiguredChildService(std::unique_ptr<ContextCapsule> path)
    : path_(std::move(path)) {
    const auto* controllerContext = dynamic_cast<const ScsiControllerContext*>(path_.get());
    QScsiController* controller = controllerContext ? controllerContext->GetController() : nullptr;
    if (controller == nullptr) return;
    hasController_ = true;
    // The guard lives to the end of the constructor, so either AnswerFor call runs with this
    // controller active.
    ActiveControllerGuard guard;
    ActivateController(*controller);
    const auto* arrayContext = dynamic_cast<const ArrayContext*>(path_.get());
    if (arrayContext != nullptr && arrayContext->HasArray())
        answer_ = AnswerFor(*arrayContext->GetArray());
    else
        answer_ = AnswerFor(*controller);
}

const GetServiceMethodTables<NewUnconfiguredChildService>& NewUnconfiguredChildService::GetMethodTables() const {
    return kTables;
}

}  // namespace Service
