// Fills the host-controller table from a probe of each controller number.
#include "AdapterTable.h"

namespace vlm::ciss {

int FillAdapterTable(AdapterTable& table, const std::function<bool(int controller)>& exists) {
    table.fill(-1);
    int found = 0;
    for (int c = 0; c < kMaxControllers; ++c)
        if (exists(c)) table[found++] = c;
    return found;
}

}  // namespace vlm::ciss
