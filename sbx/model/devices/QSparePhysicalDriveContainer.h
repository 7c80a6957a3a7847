// The physical drives of one array: the data drives in the container itself
// and the spares assigned to the array in a second container.
#pragma once

#include <cstdint>

#include "model/keys/QContainer.h"
#include "model/devices/QPhysicalDrive.h"

class QSparePhysicalDriveContainer : public QContainer<QPhysicalDrive> {
public:
    using Drives = QContainer<QPhysicalDrive>;
    using SpareIterator = QContainerIterator<QPhysicalDrive>;

    // Both parts empty; a new container counts as modified.
    QSparePhysicalDriveContainer() = default;
    // Deep copies of both parts, counts and modified flags included.
    QSparePhysicalDriveContainer(const QSparePhysicalDriveContainer&) = default;
    QSparePhysicalDriveContainer& operator=(const QSparePhysicalDriveContainer&) = default;
    // The spares go first, then the data drives.
    ~QSparePhysicalDriveContainer() override = default;

    // Stored at the drive's device index, replacing a spare there.
    void AddSpare(const QPhysicalDrive& drive) { spares_.Add(drive); }
    void RemoveSpare(const QPhysicalDrive& drive) {
        if (spares_.Contains(drive.GetDeviceIndex())) spares_.Remove(drive);
    }
    void ClearSpares() { spares_ = Drives(); }
    bool HasSpares() const { return spares_.GetCount() != 0; }
    uint16_t GetSpareCount() const { return spares_.GetCount(); }
    QPhysicalDrive GetSpareCopy(uint16_t index) const { return spares_.GetCopy(index); }
    // The spare at a device index, or null; the spares stay unmodified.
    QPhysicalDrive* GetSpare(uint16_t index) const { return spares_.Get(index); }

    // The spares in ascending device index; the data drives go through the
    // base container's iterators.
    SpareIterator SparesBegin() { return SpareIterator::Begin(spares_); }
    SpareIterator SparesEnd() { return SpareIterator::End(spares_); }

private:
    Drives spares_;
};
