#include "base/ValueConversions.h"

#include <list>
#include <vector>

#include "atoms/LogicalDriveStatusFields.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"
#include "model/devices/QPhysicalDrive.h"
#include "model/node/controller/QScsiController.h"

namespace Service {

namespace {

template <class Holder, class Raw>
void Store(Holder& out, Raw value) {
    out.Set(static_cast<decltype(out.Get())>(value));
}

// The getters of the model that fill a plain number.
template <class Raw, class Object, class Holder>
void Read(const Object& object, const Object& (Object::*getter)(Raw&) const, Holder& out) {
    Raw value = 0;
    (object.*getter)(value);
    Store(out, value);
}

}  // namespace

void ExtractInto(const QArray& array, ArrayNumberValue& out) { Store(out, array.GetNumber()); }
void ExtractInto(const QArray& array, ArrayUnusedSpaceValue& out) { Read(array, &QArray::GetFreeSize, out); }
void ExtractInto(const QArray& array, ArrayLogicalDriveCountValue& out) {
    Read(array, &QArray::GetLogicalDriveCount, out);
}
void ExtractInto(const QLogicalDrive& drive, StripeSizeValue& out) { Read(drive, &QLogicalDrive::GetStripeSize, out); }
void ExtractInto(const QLogicalDrive& drive, LogicalDriveConfiguredValue& out) {
    Read(drive, &QLogicalDrive::IsConfigured, out);
}
void ExtractInto(const QLogicalDrive& drive, HeadsValue& out) { Read(drive, &QLogicalDrive::GetHeads, out); }
void ExtractInto(const QLogicalDrive& drive, SectorsPerTrackValue& out) {
    Read(drive, &QLogicalDrive::GetSectorsPerTrack, out);
}
void ExtractInto(const QLogicalDrive& drive, CylindersValue& out) { Read(drive, &QLogicalDrive::GetCylinders, out); }
void ExtractInto(const QPhysicalDrive& drive, BusValue& out) { Store(out, drive.GetBus()); }
void ExtractInto(const QPhysicalDrive& drive, IsArrayMemberValue& out) { Store(out, drive.IsArrayMember() ? 1 : 0); }
void ExtractInto(const QPhysicalDrive& drive, IsSpareValue& out) { Store(out, drive.IsSpare() ? 1 : 0); }

std::string GetLogicalDriveStructureText(const QLogicalDrive& drive) {
    AccessNameAtom atom;
    drive.BindDataAtom(atom);
    std::string text;
    return AppendFieldText(text, atom.Value());
}

int32_t HasAnyStateOf(QScsiController& controller) {
    std::vector<int> reasons;
    controller.GetChangeReasons(reasons);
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
