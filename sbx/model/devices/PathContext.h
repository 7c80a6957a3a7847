// Path contexts: small chains of non-owning pointers that name one model
// object (controller, array, drive, tape, switch) and the cache it reads through.
#pragma once

#include <memory>
#include <utility>

#include "model/devices/SystemPropertySource.h"
#include "values/QSignature.h"

class QArray;
class QCache;
class QLogicalDrive;
class QPhysicalDrive;
class QScsiController;
class QTapeDevice;
class Switch;

// Receives the levels of a path, one setter per level; every setter does
// nothing unless a receiver wants that level.
class PathReceiver {
public:
    PathReceiver() = default;
    PathReceiver(const PathReceiver&) = default;
    PathReceiver& operator=(const PathReceiver&) = default;
    virtual ~PathReceiver() = default;

    virtual bool IsValid() const { return marker_.IsValid(); }
    virtual void SetController(int /*key*/) {}
    virtual void SetDiscovery(int /*index*/) {}
    virtual void SetFirstFurtherElement(int /*value*/) {}
    virtual void SetArray(int /*number*/) {}
    virtual void SetLogicalDrive(int /*number*/) {}
    virtual void SetPhysicalDrive(int /*deviceIndex*/) {}
    virtual void SetTapeDevice(int /*key*/) {}
    virtual void SetSecondFurtherElement(int /*value*/) {}
    virtual void SetThirdFurtherElement(int /*value*/) {}
    virtual void SetSwitch(int /*key*/) {}

private:
    CSignature marker_;
};

// Base of every path context.
class ContextCapsule {
public:
    ContextCapsule() = default;
    ContextCapsule(const ContextCapsule&) = default;
    ContextCapsule& operator=(const ContextCapsule&) = default;
    virtual ~ContextCapsule();
    // A copy of the whole path.
    virtual std::unique_ptr<ContextCapsule> Clone() const = 0;
    virtual bool IsValid() const;
    // Reports the keys of the named objects, outermost first.
    virtual void SendPath(PathReceiver& receiver) const = 0;

private:
    CSignature marker_;
};

// The context parts: each names one object, owns nothing, and clones the
// whole path it is part of.

class SystemPropertyContext {
public:
    virtual ~SystemPropertyContext();
    virtual bool IsValid() const;
    virtual std::unique_ptr<ContextCapsule> Clone() const = 0;
    bool HasSource() const;
    SystemPropertySource* GetSource() const;
    void SetSource(SystemPropertySource* source);

private:
    SystemPropertySource* source_ = nullptr;
};

class ScsiControllerContext {
public:
    virtual ~ScsiControllerContext();
    virtual bool IsValid() const;
    virtual std::unique_ptr<ContextCapsule> Clone() const = 0;
    bool HasController() const;
    QScsiController* GetController() const;
    void SetController(QScsiController* controller);

private:
    QScsiController* controller_ = nullptr;
};

class ArrayContext {
public:
    virtual ~ArrayContext();
    virtual bool IsValid() const;
    virtual std::unique_ptr<ContextCapsule> Clone() const = 0;
    bool HasArray() const;
    QArray* GetArray() const;
    void SetArray(QArray* array);
    // Reports the array number when an array is named.
    void SendLevel(PathReceiver& receiver) const;

private:
    QArray* array_ = nullptr;
};

class LogicalDriveContext {
public:
    virtual ~LogicalDriveContext();
    virtual bool IsValid() const;
    virtual std::unique_ptr<ContextCapsule> Clone() const = 0;
    bool HasLogicalDrive() const;
    QLogicalDrive* GetLogicalDrive() const;
    void SetLogicalDrive(QLogicalDrive* drive);
    // Reports the logical-drive number when a drive is named.
    void SendLevel(PathReceiver& receiver) const;

private:
    QLogicalDrive* logicalDrive_ = nullptr;
};

class PhysicalDriveContext {
public:
    virtual ~PhysicalDriveContext();
    virtual bool IsValid() const;
    virtual std::unique_ptr<ContextCapsule> Clone() const = 0;
    bool HasPhysicalDrive() const;
    QPhysicalDrive* GetPhysicalDrive() const;
    void SetPhysicalDrive(QPhysicalDrive* drive);

private:
    QPhysicalDrive* physicalDrive_ = nullptr;
};

class CacheContext {
public:
    virtual ~CacheContext();
    virtual bool IsValid() const;
    virtual std::unique_ptr<ContextCapsule> Clone() const = 0;
    bool HasCache() const;
    QCache* GetCache() const;
    void SetCache(QCache* cache);

private:
    QCache* cache_ = nullptr;
};

class TapeDeviceContext {
public:
    virtual ~TapeDeviceContext();
    virtual bool IsValid() const;
    virtual std::unique_ptr<ContextCapsule> Clone() const = 0;
    bool HasTapeDevice() const;
    QTapeDevice* GetTapeDevice() const;
    void SetTapeDevice(QTapeDevice* tape);

private:
    QTapeDevice* tapeDevice_ = nullptr;
};

class SwitchContext {
public:
    virtual ~SwitchContext();
    virtual bool IsValid() const;
    virtual std::unique_ptr<ContextCapsule> Clone() const = 0;
    bool HasSwitch() const;
    Switch* GetSwitch() const;
    void SetSwitch(Switch* aSwitch);

private:
    Switch* switch_ = nullptr;
};

// The path context with every kind of part; it names the deepest object
// set among array, logical drive, physical drive, tape and switch.
class OnePathContext : public ContextCapsule,
                       public SystemPropertyContext,
                       public ScsiControllerContext,
                       public ArrayContext,
                       public LogicalDriveContext,
                       public PhysicalDriveContext,
                       public CacheContext,
                       public TapeDeviceContext,
                       public SwitchContext {
public:
    OnePathContext();
    // Names the same objects as the source.
    OnePathContext(const OnePathContext& other);
    ~OnePathContext() override;
    std::unique_ptr<ContextCapsule> Clone() const override;
    bool IsValid() const override;
    // Controller key, array, logical drive, device index, tape and switch
    // key, each only when named.
    void SendPath(PathReceiver& receiver) const override;
};

// Owns a path context; empty when made without one.
class ContextHandle {
public:
    ContextHandle() = default;
    explicit ContextHandle(std::unique_ptr<ContextCapsule> context) : context_(std::move(context)) {}
    ContextCapsule* Get() const { return context_.get(); }

private:
    std::unique_ptr<ContextCapsule> context_;
};
