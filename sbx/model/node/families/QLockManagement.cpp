/*
 * Widens the lease to four bytes at offset 0 and puts the reclaim flag in one byte at offset 4 of
 * the fetched command, then stores and sends it.
 */
#include "model/node/families/QLockManagement.h"

QLockManagement::~QLockManagement() = default;

bool QLockManagement::IsValid() const { return QSignature::IsValid(); }

uint32_t QLockManagement::Execute(uint16_t lease, bool reclaim) {
    QCache* cache = current_.Get();
    if (cache == nullptr) return kFailed;
    QCmdLockManagement command;
    cache->Fetch(command);
    command.SetCursor(0).Put(uint32_t{lease}).SetCursor(4).Put(uint8_t{reclaim ? uint8_t{1} : uint8_t{0}});
    cache->Store(command);
    return static_cast<uint32_t>(cache->SendLockManagement(command));
}
