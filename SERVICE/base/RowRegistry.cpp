// Row registries: linear search, first registration wins.
#include "base/RowRegistry.h"

#include <stdexcept>

namespace Service {

namespace {
// Both ends are included: the array has kKindCount + 1 slots, so kind 8 is its last index.
bool IsKind(int kind) { return kind >= 0 && kind <= kKindCount; }
}  // namespace

void RowRegistry::RegisterRow(int id, int kind, int rowIndex) {
    if (!IsKind(kind)) throw std::out_of_range("no registry of this kind");
    // A repeated id is still appended, but FindRow stops at the earlier entry.
    kinds_[kind].push_back({id, rowIndex});
}

int RowRegistry::FindRow(int id, int kind) const {
    if (!IsKind(kind)) return kRowNotFound;
    for (const Entry& entry : kinds_[kind])
        if (entry.id == id) return entry.rowIndex;
    return kRowNotFound;
}

}  // namespace Service
