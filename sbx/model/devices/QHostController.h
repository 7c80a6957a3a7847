// Host adapters: the cards (or the system board) through which the machine
// reaches a controller, and the owning holder they travel in.
#pragma once

#include <cstdint>
#include <memory>

#include "values/QSignature.h"
#include "model/keys/DKey.h"
#include "model/keys/IdentityInterfaces.h"
#include "model/keys/SlotNumber.h"
#include "model/parts/WorldWideNameSource.h"

class QBusInterface;

// Scopes the type codes of the adapter classes; code 5 is not used.
class QHostControllerType {
public:
    enum EnHostControllerType : int {
        kSystemBoardHostController = 0,
        kEisaCorvaleHostController = 1,
        kPciCorvaleHostController = 2,
        kFibreCorvaleHostController = 3,
        kPciLindrumHostController = 4,
        kPciEmulexHostController = 6,
        kPciCiss7HostController = 7,
        kPciCiss8HostController = 8,
        kPciCiss9HostController = 9,
        kGenericHostController = 10,
        kPciCiss11HostController = 11,
        kPciCiss12HostController = 12,
    };
};

// The location an adapter answers when it has none.
inline constexpr uint32_t kNoPciLocation = 0xFFFFFFFF;

class QHostController : public QSignature, public QHostControllerType, public IIdentity, public WorldWideNameSource {
public:
    ~QHostController() override;
    // Live, and either no bus interface with handle 0 or both set.
    bool IsValid() const override;
    virtual int GetType() const = 0;
    virtual std::unique_ptr<QHostController> Clone() const = 0;
    virtual bool IsFibreHostAdapter() const = 0;

    // IIdentity: no slot and no location unless a class has them; never a key.
    bool HasSlotNumber() const override;
    SlotNumber GetSlotNumber() const override;
    bool HasPciLocation() const override;
    // The library's loop address of the handle when the class has a location
    // and a bus interface; otherwise kNoPciLocation.
    uint32_t GetPciLocation() const override;
    bool HasKey() const override;
    DKey GetKey() const override;

    // The name text the library reports for the handle, in the short form;
    // empty without a bus interface or when the call fails.
    WorldWideName GetWorldWideName() const override;

    uint16_t GetHandle() const;
    QBusInterface* GetBusInterface() const { return bus_; }

protected:
    QHostController();
    QHostController(QBusInterface* bus, uint16_t handle);
    QHostController(const QHostController& other);
    QHostController& operator=(const QHostController&) = delete;

private:
    QBusInterface* bus_ = nullptr;  // not owned
    uint16_t handle_ = 0;
};

// The controllers inside the server: no bus interface, no slot, no location.
class QSystemBoardHostController : public QHostController {
public:
    QSystemBoardHostController() = default;
    QSystemBoardHostController(const QSystemBoardHostController&) = default;
    int GetType() const override { return kSystemBoardHostController; }
    std::unique_ptr<QHostController> Clone() const override;
    bool IsFibreHostAdapter() const override { return true; }
};

// The slot the library reports for the handle; none without a bus interface.
SlotNumber ReadHostSlotNumber(QBusInterface* bus, uint16_t handle);

// An adapter found on a bus: `Type` its code, `ReadsSlot` whether it asks the
// library for its slot once, `HasLocation` whether it answers a location.
template <class Self, int Type, bool ReadsSlot, bool HasLocation>
class QBusHostController : public QHostController {
public:
    QBusHostController(QBusInterface* bus, uint16_t handle)
        : QHostController(bus, handle), slot_(ReadsSlot ? ReadHostSlotNumber(bus, handle) : SlotNumber()) {}
    QBusHostController(const QBusHostController&) = default;

    int GetType() const override { return Type; }
    std::unique_ptr<QHostController> Clone() const override {
        return std::make_unique<Self>(static_cast<const Self&>(*this));
    }
    bool IsFibreHostAdapter() const override { return true; }
    bool HasSlotNumber() const override { return ReadsSlot && !slot_.IsNone(); }
    SlotNumber GetSlotNumber() const override { return slot_; }
    bool HasPciLocation() const override { return HasLocation; }

private:
    SlotNumber slot_;
};

class QEisaCorvaleHostController
    : public QBusHostController<QEisaCorvaleHostController, QHostControllerType::kEisaCorvaleHostController, true,
                                true> {
public:
    using QBusHostController::QBusHostController;
};

class QPciCorvaleHostController
    : public QBusHostController<QPciCorvaleHostController, QHostControllerType::kPciCorvaleHostController, true, true> {
public:
    using QBusHostController::QBusHostController;
};

class QFibreCorvaleHostController
    : public QBusHostController<QFibreCorvaleHostController, QHostControllerType::kFibreCorvaleHostController, false,
                                true> {
public:
    using QBusHostController::QBusHostController;
};

class QPciLindrumHostController
    : public QBusHostController<QPciLindrumHostController, QHostControllerType::kPciLindrumHostController, true, true> {
public:
    using QBusHostController::QBusHostController;
};

class QPciEmulexHostController
    : public QBusHostController<QPciEmulexHostController, QHostControllerType::kPciEmulexHostController, true, true> {
public:
    using QBusHostController::QBusHostController;
};

class QGenericHostController
    : public QBusHostController<QGenericHostController, QHostControllerType::kGenericHostController, true, true> {
public:
    using QBusHostController::QBusHostController;
};

// The 16-byte host name of a CISS controller acting as host adapter: the
// controller-parameters bytes 140 to 155 when its firmware is 2.34 or later;
// empty when either read fails or the firmware is older.
WorldWideName ReadCissHostName(QBusInterface* bus, uint16_t handle);

// A CISS controller acting as the host side of a shared enclosure; N is the
// type code of the models it serves. Its name is read once, at construction.
template <int N>
class QPciCissHostController : public QBusHostController<QPciCissHostController<N>, N, true, false> {
    static_assert(N == QHostControllerType::kPciCiss7HostController ||
                  N == QHostControllerType::kPciCiss8HostController ||
                  N == QHostControllerType::kPciCiss9HostController ||
                  N == QHostControllerType::kPciCiss11HostController ||
                  N == QHostControllerType::kPciCiss12HostController);

public:
    QPciCissHostController(QBusInterface* bus, uint16_t handle)
        : QBusHostController<QPciCissHostController<N>, N, true, false>(bus, handle),
          name_(ReadCissHostName(bus, handle)) {}
    QPciCissHostController(const QPciCissHostController&) = default;

    bool IsFibreHostAdapter() const override { return false; }
    WorldWideName GetWorldWideName() const override { return name_; }

private:
    WorldWideName name_;
};

// Owns one adapter, or none; copies clone it.
class QHostControllerPtr {
public:
    QHostControllerPtr();
    explicit QHostControllerPtr(const QHostController& adapter);
    QHostControllerPtr(const QHostControllerPtr& other);  // an empty source gives an empty copy
    QHostControllerPtr& operator=(const QHostControllerPtr& other);
    ~QHostControllerPtr();

    bool IsEmpty() const { return adapter_ == nullptr; }
    bool IsValid() const;  // true for an empty holder
    // Same type, handle and identity answers; two empty holders are equal.
    bool operator==(const QHostControllerPtr& other) const;
    // By handle; an empty holder before any adapter.
    bool operator<(const QHostControllerPtr& other) const;

    // An empty holder answers type -1, handle 0, an empty name, no slot,
    // location or key.
    int GetType() const;
    uint16_t GetHandle() const;
    WorldWideName GetWorldWideName() const;
    bool IsFibreHostAdapter() const;
    bool HasSlotNumber() const;
    SlotNumber GetSlotNumber() const;
    bool HasPciLocation() const;
    uint32_t GetPciLocation() const;
    bool HasKey() const;
    DKey GetKey() const;

private:
    std::unique_ptr<QHostController> adapter_;
};
