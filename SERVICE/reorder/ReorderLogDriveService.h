// The renumbering of a controller's logical drives: the current numbers,
// two positions exchanged, the gaps closed, or the controller's own order
// again. Each command stores the whole order in the controller's cached
// reorder command, from which the save sends it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "common/ControllerPath.h"
#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class QScsiController;
class ReorderLogDrive;

namespace Service {

class ReorderLogDriveService {
public:
    // A path without a controller gives a service that is not valid.
    explicit ReorderLogDriveService(std::unique_ptr<ContextCapsule> path);
    ReorderLogDriveService(const ReorderLogDriveService&) = delete;
    ReorderLogDriveService& operator=(const ReorderLogDriveService&) = delete;
    ~ReorderLogDriveService();

    bool IsValid() const;

    // LDRIVE_ORDER: arrays by number, each array's drives in label order.
    std::vector<std::uint64_t> GetOrder();
    std::string GetFocus();

    // COMPACT_LDRIVES, "UNDO".
    void Compact(JErrorReceiver& receiver);
    void Undo(JErrorReceiver& receiver);
    // SWAP_LDRIVES: the first and the last element are the two positions;
    // an empty list or a position of 32 or more changes nothing.
    void Swap(const std::vector<unsigned long long>& positions, JErrorReceiver& receiver);

    const GetServiceMethodTables<ReorderLogDriveService>& GetMethodTables() const;
    const SetServiceMethodTables<ReorderLogDriveService>& SetMethodTables() const;

private:
    void Store();

    CSignature marker_;
    ControllerPath path_;
    std::shared_ptr<ReorderLogDrive> reorder_;
};

}  // namespace Service
