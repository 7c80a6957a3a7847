// The values of a focus that ends at an array or at a tape device.
#include <string>

#include "base/FocusKeys.h"
#include "base/ValueConversions.h"
#include "common/ChoiceIds.h"
#include "common/ControllerValues.h"
#include "common/ServiceChecks.h"
#include "common/ServiceMaps.h"
#include "focus/FocussableIDGetService.h"
#include "model/node/arrays/QArray.h"
#include "model/devices/QTapeDevice.h"

namespace Service {
namespace {

// Precondition for the array values below: the service's focus must have an array, as the pointer
// is dereferenced directly. The reference is not const, although the service is, because
// pdriveChoices and sparePdrives bind the array's drives to non-const containers.
QArray& Array(const FocussableIDGetServiceImpl& service) { return *service.GetArray(); }
// The same precondition holds for the tape values. Const is enough here, since they only ask the
// device for its numbers and its report.
const QTapeDevice& Tape(const FocussableIDGetServiceImpl& service) { return *service.GetTapeDevice(); }

// Keeps the one item of a tape's property report it is made for.
class LocalStatusReceiver : public ITapeDevicePropertyReceiver {
public:
    void ReceiveStatus(int status) override { status_ = status; }
    void ReceiveRevisionText(const std::string&) override {}
    void ReceiveVendor(const std::string&) override {}
    void ReceiveProduct(const std::string&) override {}
    // This zero is what gets converted when the report delivers no status.
    int status_ = 0;
};

class LocalSerialNumberReceiver : public ITapeDevicePropertyReceiver {
public:
    void ReceiveStatus(int) override {}
    // The text kept here is the one the report sends through its revision callback; the vendor and
    // product texts are dropped.
    void ReceiveRevisionText(const std::string& text) override { text_ = text; }
    void ReceiveVendor(const std::string&) override {}
    void ReceiveProduct(const std::string&) override {}
    std::string text_;
};

class LocalVendorReceiver : public ITapeDevicePropertyReceiver {
public:
    void ReceiveStatus(int) override {}
    void ReceiveRevisionText(const std::string&) override {}
    void ReceiveVendor(const std::string& text) override { text_ = text; }
    void ReceiveProduct(const std::string&) override {}
    std::string text_;
};

class LocalProductReceiver : public ITapeDevicePropertyReceiver {
public:
    void ReceiveStatus(int) override {}
    void ReceiveRevisionText(const std::string&) override {}
    void ReceiveVendor(const std::string&) override {}
    void ReceiveProduct(const std::string& text) override { text_ = text; }
    std::string text_;
};

// Runs the device's whole report into a new receiver and returns the receiver by value, so the
// kept item does not depend on the device afterwards. Each value that uses it runs the report
// again. A Receiver type must be default constructible and keep its item in a public member, which
// the callers read directly.
template <class Receiver>
Receiver Report(const QTapeDevice& tape) {
    Receiver receiver;
    tape.ReportProperties(receiver);
    return receiver;
}

}  // namespace

// Array.

FocusText FocusOnArray::arrayId(const Impl& service) const { return ArrayLetter(Array(service).GetNumber()); }

FocusInt FocusOnArray::hasLdrives(const Impl& service) const {
    return BoolToYesNo(HasLogicalDriveCheck(Array(service)));
}

// The result is passed on without BoolToYesNo, since the helper already answers with a choice id.
FocusInt FocusOnArray::hasNoticeableChange(const Impl& service) const { return HasAnyStateOf(Array(service)); }

FocusInt FocusOnArray::hasSpare(const Impl& service) const {
    return BoolToYesNo(Array(service).GetDrives().HasSpares());
}

FocusInt FocusOnArray::hasSwvrSectors(const Impl& service) const {
    return BoolToYesNo(HasSwvrSectorsCheck(Array(service)));
}

FocusInt FocusOnArray::hasValidPartition(const Impl& service) const {
    return BoolToYesNo(HasValidPartitionCheck(Array(service)));
}

FocusInt FocusOnArray::isConfigured(const Impl& service) const {
    return BoolToYesNo(IsConfiguredCheck(Array(service)));
}

// The check looks for a failed data drive while the value states that there is none, hence the
// negation: a check result of true becomes No.
FocusInt FocusOnArray::hasNoFailedPdrive(const Impl& service) const {
    return BoolToYesNo(!HasFailedDataDriveCheck(Array(service)));
}

FocusText FocusOnArray::ldriveCount(const Impl& service) const {
    // The count comes back through the argument, so it starts at zero to have a defined value in
    // every case.
    uint16_t count = 0;
    Array(service).GetLogicalDriveCount(count);
    return ToText(static_cast<unsigned>(count));
}

FocusTextList FocusOnArray::pdriveChoices(const Impl& service) const {
    // The drives are seen through the general container type here, whose iterators walk physical
    // drives; sparePdrives needs the derived type instead.
    QContainer<QPhysicalDrive>& drives = Array(service).GetDrives();
    return CollectFocusKeys(QContainerIterator<QPhysicalDrive>::Begin(drives),
                            QContainerIterator<QPhysicalDrive>::End(drives));
}

FocusTextList FocusOnArray::sparePdrives(const Impl& service) const {
    // The derived container type must be kept, because the range of spares is reached through its
    // own SparesBegin and SparesEnd.
    QSparePhysicalDriveContainer& drives = Array(service).GetDrives();
    return CollectFocusKeys(drives.SparesBegin(), drives.SparesEnd());
}

// Only two answers are possible: any drive fault makes the array Failed, and everything else is
// Normal.
FocusInt FocusOnArray::status(const Impl& service) const {
    return Array(service).HasDriveFault() ? Choice::kFailed : Choice::kNormal;
}

FocusQuad FocusOnArray::unusedSpaceSize(const Impl& service) const {
    uint64_t size = 0;
    Array(service).GetFreeSize(size);
    return size;
}

// Tape device.

FocusText FocusOnTape::bus(const Impl& service) const { return ToText(Tape(service).GetBus() + 1); }
// The target number is shown as it is, while the bus number above is shown counted from one: bus 0
// and target 0 give the texts "1" and "0".
FocusText FocusOnTape::scsiId(const Impl& service) const { return ToText(Tape(service).GetTarget()); }

FocusText FocusOnTape::vlmProductId(const Impl& service) const {
    return Report<LocalProductReceiver>(Tape(service)).text_;
}

FocusText FocusOnTape::vlmVendorId(const Impl& service) const {
    return Report<LocalVendorReceiver>(Tape(service)).text_;
}

// Shows the text that LocalSerialNumberReceiver picked out of the report, or an empty text if the
// report sent none.
FocusText FocusOnTape::serialNumber(const Impl& service) const {
    return Report<LocalSerialNumberReceiver>(Tape(service)).text_;
}

// The raw status number is translated into a choice id and never shown as such.
FocusInt FocusOnTape::status(const Impl& service) const {
    return DeviceStatusToChoice(Report<LocalStatusReceiver>(Tape(service)).status_);
}

// These four questions about logical drives and partitions have a fixed answer for a tape, so the
// service is not consulted and no report is run.
FocusInt FocusOnTape::hasLdrives(const Impl&) const { return Choice::kNo; }
FocusInt FocusOnTape::hasNoticeableChange(const Impl&) const { return Choice::kNo; }
FocusInt FocusOnTape::hasSwvrSectors(const Impl&) const { return Choice::kNo; }
FocusInt FocusOnTape::hasValidPartition(const Impl&) const { return Choice::kNo; }

}  // namespace Service
