// The command layer's bus interface over libNexa's own call table, for targets that run
// commands behind the stand-in information manager.
#pragma once

#include <cstdlib>

#include "NexaExports.h"
#include "commands/binding/QBusInterface.h"

namespace standin {

// libNexa's own table; host registration stays out, it would load the real information manager.
inline NexaCallTable RealCallTable() {
    NexaCallTable table{};
    if (LoadCallTable(kNexaTableVersion512, table.data()) == 0) std::abort();
    table[kSlotRegisterHostContext] = nullptr;
    table[kSlotUnRegisterHostContext] = nullptr;
    return table;
}

class RealBusInterface : public QBusInterface {
public:
    explicit RealBusInterface(QHostContext& host) : QBusInterface(host, RealCallTable()) {}
};

}  // namespace standin
