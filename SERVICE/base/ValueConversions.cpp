/*
 * Reads properties of model objects for the service values: a logical drive's configured flag
 * through a typed holder, its name text through a data atom, and the change codes of controllers,
 * arrays and drives, which are collected into a local list and reduced to YES or NO by
 * HasAnyStateIn.
 */
#include "base/ValueConversions.h"

#include <list>
#include <vector>

#include "atoms/LogicalDriveStatusFields.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace Service {

namespace {

template <class Holder, class Raw>
void Store(Holder& out, Raw value) {
    // The cast goes to the type the holder's Get returns, so the model's raw type may differ from
    // it.
    out.Set(static_cast<decltype(out.Get())>(value));
}

// The getters of the model that fill a plain number.
template <class Raw, class Object, class Holder>
void Read(const Object& object, const Object& (Object::*getter)(Raw&) const, Holder& out) {
    // Starts at 0, which is what the holder receives if the getter writes nothing.
    Raw value = 0;
    (object.*getter)(value);
    Store(out, value);
}

}  // namespace

void ExtractInto(const QLogicalDrive& drive, LogicalDriveConfiguredValue& out) {
    Read(drive, &QLogicalDrive::IsConfigured, out);
}

std::string GetLogicalDriveStructureText(const QLogicalDrive& drive) {
    AccessNameAtom atom;
    // The atom must be bound to the drive before Value is read.
    drive.BindDataAtom(atom);
    std::string text;
    return AppendFieldText(text, atom.Value());
}

int32_t HasAnyStateOf(QScsiController& controller) {
    std::vector<int> reasons;
    controller.GetChangeReasons(reasons);
    // Codes 5 and 2 give YES because of the 2; an empty list gives NO.
    return HasAnyStateIn(reasons);
}

int32_t HasAnyStateOf(QArray& array) {
    std::list<int> kinds;
    array.GetChangeKinds(kinds);
    return HasAnyStateIn(kinds);
}

int32_t HasAnyStateOf(QLogicalDrive& drive) {
    std::list<int> state;
    drive.GetChangeState(state);
    return HasAnyStateIn(state);
}

}  // namespace Service
