// The logical-drive deletion pages: the controller's logical drives by the
// warnings the page shows, and the deletion of one drive from the image.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class QArray;
class QLogicalDrive;
class QScsiController;

namespace Service {

class LogicalDriveDeleteService {
public:
    // A path without a controller gives a service that is not valid; the
    // array and the logical drive are taken when the path holds them.
    explicit LogicalDriveDeleteService(std::unique_ptr<ContextCapsule> path);
    LogicalDriveDeleteService(const LogicalDriveDeleteService&) = delete;
    LogicalDriveDeleteService& operator=(const LogicalDriveDeleteService&) = delete;
    ~LogicalDriveDeleteService();

    bool IsValid() const;

    // "LDRIVE_CONFIGURED_CHOICES", "LDRIVE_DATA_LOSS_CHOICES",
    // "LDRIVE_PARTITION_CHOICES", "LDRIVE__CHOICES": over every array.
    std::vector<std::string> GetConfiguredChoices();
    std::vector<std::string> GetDataLossChoices();
    std::vector<std::string> GetPartitionChoices();
    std::vector<std::string> GetSwvrChoices();
    // The logical drive's key, else the array's, else the controller's.
    std::string GetFocus();

    // "DELETE_LDRIVE": the service's drive, or the drive a key names; a key
    // that names no drive of the controller changes nothing. Nothing is
    // reported.
    void DeleteLogicalDrive(JErrorReceiver& receiver);
    void DeleteLogicalDriveAt(const std::string& key, JErrorReceiver& receiver);

    const GetServiceMethodTables<LogicalDriveDeleteService>& GetMethodTables() const;
    const SetServiceMethodTables<LogicalDriveDeleteService>& SetMethodTables() const;

private:
    template <class Predicate>
    std::vector<std::string> Collect(Predicate predicate);

    CSignature marker_;
    std::unique_ptr<ContextCapsule> path_;
    QScsiController* controller_ = nullptr;
    QArray* array_ = nullptr;
    QLogicalDrive* drive_ = nullptr;
};

}  // namespace Service
