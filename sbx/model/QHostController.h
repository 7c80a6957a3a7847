// Host adapters: the cards (or the system board) through which the machine
// reaches a controller, and the owning holder they travel in.
#pragma once

#include <cstdint>
#include <memory>

#include "model/values/QSignature.h"
#include "model/QAbstractController.h"
#include "model/WorldWideNameSource.h"

class DKey;
class SlotNumber;

// Scopes the type codes of the adapter classes.
class QHostControllerType {
public:
    enum EnHostControllerType : int;
};

class QHostController : public QSignature,
                        public QHostControllerType,
                        public IIdentity,
                        public WorldWideNameSource {
public:
    ~QHostController() override;
    bool IsValid() const override;
    virtual int GetType() const = 0;
    virtual std::unique_ptr<QHostController> Clone() const = 0;
    virtual bool IsFibreHostAdapter() const = 0;

    uint16_t GetHandle() const;

protected:
    QHostController();
    QHostController(const QHostController& other);
    QHostController& operator=(const QHostController&) = delete;
};

// Owns one adapter, or none; copies clone it.
class QHostControllerPtr {
public:
    QHostControllerPtr();
    explicit QHostControllerPtr(const QHostController& adapter);
    QHostControllerPtr(const QHostControllerPtr& other);
    QHostControllerPtr& operator=(const QHostControllerPtr& other);
    ~QHostControllerPtr();

    bool IsValid() const;  // true for an empty holder
    bool operator==(const QHostControllerPtr& other) const;
    bool operator<(const QHostControllerPtr& other) const;  // by handle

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
