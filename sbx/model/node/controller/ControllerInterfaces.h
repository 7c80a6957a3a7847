// The small interfaces through which the array and drive model reaches a
// controller node: its drive maps, redundancy partner and switch list.
#pragma once

#include "model/keys/AspectHandle.h"
#include "model/keys/ReferenceCount.h"

class IControllerIdentityReceiver;
class QDriveBitmap;
class QScsiController;
class Switch;

class IControllerDriveMap {
public:
    virtual QDriveBitmap GetPresentDrives() const = 0;
    virtual QDriveBitmap GetExternalDrives() const = 0;
    // An empty bitmap of the controller's geometry.
    virtual QDriveBitmap NewDriveBitmap() const = 0;
    virtual ~IControllerDriveMap() = default;

protected:
    IControllerDriveMap() = default;
    IControllerDriveMap(const IControllerDriveMap&) = default;
    IControllerDriveMap& operator=(const IControllerDriveMap&) = default;
};

// Its table has no destructor, so deletion through it is not allowed.
class IRedundantStateModifier {
public:
    virtual bool IsValid() const = 0;
    // Writes this controller's identity into the partner's stored texts.
    virtual void RecordAsPartnerOf(QScsiController& other) = 0;
    virtual void AddRedundancyFault(int index) = 0;

protected:
    IRedundantStateModifier() = default;
    IRedundantStateModifier(const IRedundantStateModifier&) = default;
    IRedundantStateModifier& operator=(const IRedundantStateModifier&) = default;
    ~IRedundantStateModifier() = default;
};

class IRedundantControllerIdentityProvider {
public:
    virtual ~IRedundantControllerIdentityProvider() = default;
    virtual bool IsValid() const = 0;
    // Reports the partner identity stored by RecordAsPartnerOf.
    virtual void DescribeStoredLocation(IControllerIdentityReceiver& receiver) const = 0;

protected:
    IRedundantControllerIdentityProvider() = default;
    IRedundantControllerIdentityProvider(const IRedundantControllerIdentityProvider&) = default;
    IRedundantControllerIdentityProvider& operator=(const IRedundantControllerIdentityProvider&) = default;
};

class RedundantControllerDataAccessAspect;

class RedundantControllerDataAccessAspectProvider {
public:
    virtual ~RedundantControllerDataAccessAspectProvider() = default;
    virtual bool IsValid() const = 0;
    virtual bool HasRedundancyData() const = 0;
    virtual bool IsRedundancyDataAccessInUse() const = 0;
    // Made on first use; the handle accounts for one use and keeps the
    // aspect's count alive past its provider.
    virtual AspectHandle<RedundantControllerDataAccessAspect> GetRedundancyDataAccess() = 0;

protected:
    RedundantControllerDataAccessAspectProvider() = default;
    RedundantControllerDataAccessAspectProvider(const RedundantControllerDataAccessAspectProvider&) = default;
    RedundantControllerDataAccessAspectProvider& operator=(const RedundantControllerDataAccessAspectProvider&) =
        default;
};

class SwitchSink {
public:
    virtual ~SwitchSink() = default;
    virtual void AddSwitch(const Switch& aSwitch) = 0;

protected:
    SwitchSink() = default;
    SwitchSink(const SwitchSink&) = default;
    SwitchSink& operator=(const SwitchSink&) = default;
};
