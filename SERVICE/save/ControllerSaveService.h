// Commits, re-reads, resets and brackets the edits of one controller image,
// and tells the save pages whether there is anything to save.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"
#include "values/QSignature.h"

class QScsiController;

namespace Images {
class ControllerImage;
}

namespace Service {

class ControllerSaveService {
public:
    // A context that is no image context, or holds no image, gives a service
    // that is not valid: its values are empty and its commands do nothing.
    explicit ControllerSaveService(std::unique_ptr<ContextCapsule> context);
    ControllerSaveService(const ControllerSaveService&) = delete;
    ControllerSaveService& operator=(const ControllerSaveService&) = delete;
    ~ControllerSaveService();

    bool IsValid() const;

    // "IS_SAVE_POSSIBLE": the commit would write something, by the commit's
    // own test (a changed configuration or changed settings).
    std::int32_t IsSavePossible();
    // "HAS_EMPTY_ARRAYS": some array of the edited controller has no logical drive.
    std::int32_t HasEmptyArrays();
    // "FOCUS": the edited controller's key.
    std::string GetFocus();

    // "SAVE": commit, then refresh, both reporting to the receiver.
    void Save(JErrorReceiver& receiver);
    // "REFRESH", "RESET".
    void Refresh(JErrorReceiver& receiver);
    void Reset(JErrorReceiver& receiver);
    // "BEGIN_TRANSACTION", "END_TRANSACTION", "UNDO_TRANSACTION".
    void BeginTransaction(JErrorReceiver& receiver);
    void EndTransaction(JErrorReceiver& receiver);
    void UndoTransaction(JErrorReceiver& receiver);

    const GetServiceMethodTables<ControllerSaveService>& GetMethodTables() const;
    const SetServiceMethodTables<ControllerSaveService>& SetMethodTables() const;

private:
    // The image when the service is valid, else null.
    Images::ControllerImage* Image() const;
    // The edited controller (the innermost open step's copy); null without one.
    QScsiController* Controller() const;

    CSignature marker_;
    std::unique_ptr<ContextCapsule> context_;
    Images::ControllerImage* image_ = nullptr;
};

}  // namespace Service
