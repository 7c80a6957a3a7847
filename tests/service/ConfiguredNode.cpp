/*
 * Builds a controller node through a fixed sequence: physical drives, then the RAID table, then
 * one array per requested number, and last the context handed down. Each array is constructed from
 * the drive list and the table, so both must be filled in before the loop over the numbers.
 */
#include "ConfiguredNode.h"

#include "model/node/controller/ActiveController.h"
#include "model/node/families/ControllerRaidTable.h"
#include "model/node/families/LocalControllers.h"
#include "model/node/arrays/QArray.h"
#include "model/node/arrays/QLogicalDrive.h"

std::unique_ptr<QScsiController> ReadConfiguredNode(QBusInterface& bus, NEXA_HANDLE handle,
                                                    const std::vector<uint8_t>& logicalDrives) {
    auto node = std::make_unique<QScsiController>(OnePathContext(), bus, handle, QDefaultController());
    ActiveControllerGuard guard(*node);
    const ContextHandle path = node->GetContextHandle();
    const QDriveBitmap present = node->GetPresentDrives();
    for (BusTargetRange it = present.Begin(), end = present.End(); it.HasMore(end); it.Next())
        node->GetPhysicalDrives().Add(QPhysicalDrive(*path.Get(), static_cast<uint8_t>(it.GetBus()),
                                                     static_cast<uint8_t>(it.GetTarget()), node->GetKeyValue(), 0,
                                                     false));
    const std::unique_ptr<ControllerRaidTable> table = node->CreateRaidTable();
    for (uint8_t number : logicalDrives) {
        // A new group on each pass keeps every array at one logical drive; a number given twice
        // would yield two arrays.
        QArray::LogicalDrives group;
        group.Add(QLogicalDrive(*path.Get(), node->GetKey(), *table, number, false, false));
        // The array gets its drive set from the bitmap of its single logical drive.
        const QDriveBitmap drives = group.Get(number)->GetDriveBitmap();
        node->GetArrays().Add(
            QArray(*path.Get(), node->GetKey(), drives, node->GetPhysicalDrives(), group, *table, false));
    }
    node->DistributeContext();
    return node;
}
