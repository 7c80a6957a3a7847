// Making the local and remote device iterators of one host.
#include "commands/devices/NexaDeviceSource.h"

// Passes the stored host handle and call table, together with the caller's rows, to the iterator
// constructors. A walk compares its iterator with the default-built end one, which is at its end
// from the start.
NexaLocalDeviceIterator NexaDeviceSource::Local(const DeviceMatchRecord* first, const DeviceMatchRecord* end) const {
    return NexaLocalDeviceIterator(host_, table_, first, end);
}

NexaLocalDeviceIterator NexaDeviceSource::LocalEnd() const { return NexaLocalDeviceIterator(); }

NexaRemoteDeviceIterator NexaDeviceSource::Remote(NEXA_HANDLE controller, const DeviceMatchRecord* first,
                                                  const DeviceMatchRecord* end) const {
    return NexaRemoteDeviceIterator(host_, table_, controller, first, end);
}

NexaRemoteDeviceIterator NexaDeviceSource::RemoteEnd() const { return NexaRemoteDeviceIterator(); }
