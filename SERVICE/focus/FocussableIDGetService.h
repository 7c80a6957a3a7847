// The focused-item service: the values pages ask about the controller,
// array, logical drive, physical drive or tape device a focus names. The
// implementation resolves the focus into model objects and answers each
// value from the state of the focused kind, with the controller active.
#pragma once

#include <memory>
#include <string>

#include "base/Focussable.h"
#include "focus/ServiceState.h"
#include "interfaces/ServiceMethodTables.h"
#include "model/devices/PathContext.h"

class QArray;
class QLogicalDrive;
class QPhysicalDrive;
class QScsiController;
class QTapeDevice;

namespace Service {

class FocussableIDGetServiceImpl : public Focussable, public PathReceiver {
public:
    // The focus is the context's own path.
    explicit FocussableIDGetServiceImpl(std::unique_ptr<ContextCapsule> context);
    FocussableIDGetServiceImpl(const FocussableIDGetServiceImpl&) = delete;
    FocussableIDGetServiceImpl& operator=(const FocussableIDGetServiceImpl&) = delete;
    ~FocussableIDGetServiceImpl() override;

    // False without a controller: such a service answers empty values.
    bool IsValid() const override;
    // The deepest level of the key whose object the controller holds decides
    // the state; a level naming no object is skipped.
    void SetFocus(const std::string& focusKey) override;
    // The key of the construction focus, whatever was focused later.
    std::string GetFocusKey() override;

    QScsiController* GetController() const { return controller_; }
    QArray* GetArray() const { return array_; }
    QLogicalDrive* GetLogicalDrive() const { return logicalDrive_; }
    QPhysicalDrive* GetPhysicalDrive() const { return physicalDrive_; }
    const QTapeDevice* GetTapeDevice() const { return tapeDevice_; }

#define VLM_IMPL_VALUE(Type, name) Type name();
    VLM_FOCUS_OPERATIONS(VLM_IMPL_VALUE)
#undef VLM_IMPL_VALUE

private:
    // The focus levels, sent by the focus in key order.
    void SetController(int key) override;
    void SetArray(int number) override;
    void SetLogicalDrive(int number) override;
    void SetPhysicalDrive(int deviceIndex) override;
    void SetTapeDevice(int deviceIndex) override;

    // The state's answer with the controller active.
    template <class Type>
    Type Answer(Type (ServiceState::*operation)(const FocussableIDGetServiceImpl&) const) const;

    CSignature marker_;
    std::unique_ptr<ContextCapsule> context_;
    ServiceState plain_;
    FocusOnPdrive onPhysicalDrive_;
    FocusOnLdrive onLogicalDrive_;
    FocusOnTape onTape_;
    FocusOnArray onArray_;
    FocusOnController onController_;
    QScsiController* controller_ = nullptr;
    QArray* array_ = nullptr;
    QLogicalDrive* logicalDrive_ = nullptr;
    QPhysicalDrive* physicalDrive_ = nullptr;
    const QTapeDevice* tapeDevice_ = nullptr;
    const ServiceState* state_ = &plain_;
};

class FocussableIDGetService : public Focussable {
public:
    explicit FocussableIDGetService(std::unique_ptr<ContextCapsule> context);
    FocussableIDGetService(const FocussableIDGetService&) = delete;
    FocussableIDGetService& operator=(const FocussableIDGetService&) = delete;
    ~FocussableIDGetService() override;

    bool IsValid() const override;
    void SetFocus(const std::string& focusKey) override { impl_->SetFocus(focusKey); }
    std::string GetFocusKey() override { return impl_->GetFocusKey(); }

#define VLM_SERVICE_VALUE(Type, name) \
    Type name() { return impl_->name(); }
    VLM_FOCUS_OPERATIONS(VLM_SERVICE_VALUE)
#undef VLM_SERVICE_VALUE

    const GetServiceMethodTables<FocussableIDGetService>& GetMethodTables() const;

private:
    CSignature marker_;
    std::unique_ptr<FocussableIDGetServiceImpl> impl_;
};

}  // namespace Service
