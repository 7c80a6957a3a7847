// What the commit step reads of a volume before it deletes it: the partition-table headers
// and the signature blocks, over libNexa's real call table behind the stand-in information
// manager, whose controller answers every command (the status, the configuration with the
// volume's size, each sector) with the input. The first byte picks the logical drive.
#include <cstdint>

#include "NexaStandIn.h"
#include "RealBus.h"
#include "commands/cache/QCache.h"
#include "model/parts/EFIDisk.h"
#include "model/parts/LogicalDriveSignature.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static QHostContext host;
    static standin::RealBusInterface bus(host);
    const NEXA_HANDLE h = standin::Controller(kNexaInterfaceCiss);
    standin::SetAnswer(data, size);
    const int drive = data[0] % 32;

    QCache cache(bus, h, 2, 16, 32, 2, QCommandCapabilitySet(QCommandCapabilitySet::Map{}));
    const EFIDisk disk(drive, &cache);
    if (disk.HasHeader()) disk.ClearHeaders();
    cache.ClearFaults();
    const LogicalDriveSignature signature(drive, &cache);
    if (signature.IsPresent()) signature.Erase();
    QCurrentCache::Set(nullptr);
    return 0;
}
