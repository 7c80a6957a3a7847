// The process-wide key list and the rule that picks a key from it.
#include "model/keys/KeyGenerator.h"

#include <memory>

#include "model/keys/IdentityInterfaces.h"

namespace {

using IdentityCount = ReferenceCount<QIdentity<DKey>>;

// Builds the list before main even when no key is asked for during start-up.
[[maybe_unused]] const KeyGenerator::ReferenceCountList& builtBeforeMain = KeyGenerator::GetReferenceCountList();

}  // namespace

KeyGenerator::ReferenceCountList::~ReferenceCountList() {
    // Drops the list's own use of every entry. An entry some object still
    // holds (one that outlives the list) stays alive for that holder.
    for (IdentityCount* entry : *this) {
        entry->Release();
        if (entry->Count() <= 0) delete entry;
    }
}

KeyGenerator::ReferenceCountList& KeyGenerator::GetReferenceCountList() {
    // Made on first use, so a key asked for by another unit's start-up code
    // finds the list built, and the list outlives every object made before it.
    static ReferenceCountList list;
    return list;
}

KeyGenerator::~KeyGenerator() = default;

void KeyGenerator::AssignKey(IKeyReceiver& receiver) {
    ReferenceCountList& list = GetReferenceCountList();
    for (IdentityCount* entry : list) {
        if (entry->Count() == 1) {
            receiver.SetKey(ReferenceHolder(entry));
            return;
        }
    }
    // The next key would be 0xFFFF (no key), and wrapping would hand out keys
    // still held, so the list stops growing there.
    if (list.size() >= DKey::kMaximum) {
        receiver.SetKey(ReferenceHolder());
        return;
    }
    const DKey key(static_cast<uint16_t>(list.size() + 1));
    auto identity = std::make_unique<QIdentity<DKey>>(key);
    auto entry = std::make_unique<IdentityCount>(identity.get(), 1);
    identity.release();
    list.push_back(entry.get());
    receiver.SetKey(ReferenceHolder(entry.release()));
}
