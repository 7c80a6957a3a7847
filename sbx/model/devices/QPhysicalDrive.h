// One disk drive on an array controller: its address, faults, derived
// geometry and flags, the identify properties read on demand through its
// cache, its enclosure position and the stamp a commit gives it.
#pragma once

#include <cstdint>
#include <memory>

#include "model/devices/ContextReceiver.h"
#include "model/devices/DeviceIndex.h"
#include "values/QErrorList.h"
#include "values/QSignature.h"

class ContextCapsule;
class QArray;
class QCache;
class QCmdIdPhysicalDrive;
class QScsiController;
class STRING;
template <class T, class QCmd, int offset>
class QPhysicalDriveDataAtom;
template <class T, class QCmd, int offset, int bit, int width>
class QPhysicalDriveBitfieldDataAtom;
template <class S, int len, class QCmd, int offset>
class QPhysicalDriveStringDataAtom;

// Fault codes of a drive.
inline constexpr int kFaultDriveFailed = 274;
inline constexpr int kFaultDriveStamp = 275;

// Takes the transfer properties of a drive, in slot order.
class QPhysDrivePropertyReceiver {
public:
    virtual void ReceiveTransferMode(int mode) = 0;
    virtual void ReceiveWide(bool wide) = 0;
    virtual void ReceiveWideActive(bool active) = 0;
    virtual ~QPhysDrivePropertyReceiver() = default;
    virtual bool IsValid() const { return true; }
};

class QPhysicalDrive : public CSignature, public ContextReceiver<QScsiController>, public ContextReceiver<QArray> {
public:
    // An empty drive: no context and no cache, address 0/0.
    QPhysicalDrive();
    // Reads nothing of a failed drive: it gets fault 274, no geometry and no
    // maker flag.
    QPhysicalDrive(const ContextCapsule& context, uint8_t bus, uint8_t target, int controllerKey, int locationSupport,
                   bool failed);
    QPhysicalDrive(const QPhysicalDrive& other);
    QPhysicalDrive& operator=(const QPhysicalDrive& other);
    ~QPhysicalDrive() override;

    // Keeps a clone that names this drive, and the clone's cache.
    void ReceiveContext(const ContextCapsule& context) override;
    std::unique_ptr<ContextCapsule> GetContext() const;
    bool IsValid() const;

    void GetBus(uint8_t& bus) const { bus = bus_; }
    void GetTarget(uint8_t& target) const { target = target_; }
    uint8_t GetBus() const { return bus_; }
    uint8_t GetTarget() const { return target_; }
    uint16_t GetDeviceIndex() const { return DeviceIndex(bus_, target_); }
    void GetDeviceIndex(uint16_t& index) const { index = GetDeviceIndex(); }
    int GetControllerKey() const { return controllerKey_; }
    uint8_t GetHeads() const { return heads_; }
    uint16_t GetSectorsPerTrack() const { return sectorsPerTrack_; }
    bool IsMakerDrive() const { return makerDrive_ != 0; }
    QCache* GetCache() const { return cache_; }

    // Same bus, target and controller key.
    bool operator==(const QPhysicalDrive& other) const;
    bool operator!=(const QPhysicalDrive& other) const { return !(*this == other); }
    // By device index.
    bool operator<(const QPhysicalDrive& other) const { return GetDeviceIndex() < other.GetDeviceIndex(); }

    QErrorListIterator GetFaults() const { return faults_->GetIterator(); }
    const QErrorList& GetFaultList() const { return *faults_; }
    bool IsHealthy() const { return !faults_->HasErrors(); }
    bool IsFailed() const { return faults_->Contains(kFaultDriveFailed); }
    // Adds the drive's device index to the keys, then every key to each fault.
    void AddFaultKeys(QError keys);

    void IsExternal(bool& external) const { external = external_ != 0; }
    void IsArrayMember(bool& member) const { member = arrayMember_ != 0; }
    void IsSpare(bool& spare) const { spare = spare_ != 0; }
    bool IsExternal() const { return external_ != 0; }
    bool IsArrayMember() const { return arrayMember_ != 0; }
    bool IsSpare() const { return spare_ != 0; }
    void SetArrayMember(bool member) { arrayMember_ = member ? 1 : 0; }
    void SetSpare(bool spare) { spare_ = spare ? 1 : 0; }

    // Point an atom built by the caller at this drive.
    void Bind(QPhysicalDriveDataAtom<unsigned long, QCmdIdPhysicalDrive, 4>& atom) const;
    void Bind(QPhysicalDriveDataAtom<unsigned long, QCmdIdPhysicalDrive, 8>& atom) const;
    void Bind(QPhysicalDriveStringDataAtom<STRING, 40, QCmdIdPhysicalDrive, 12>& atom) const;
    void Bind(QPhysicalDriveStringDataAtom<STRING, 8, QCmdIdPhysicalDrive, 92>& atom) const;
    void Bind(QPhysicalDriveDataAtom<unsigned char, QCmdIdPhysicalDrive, 101>& atom) const;
    void Bind(QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 0, 1>& atom) const;
    void Bind(QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 3, 1>& atom) const;
    void Bind(QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 5, 1>& atom) const;
    void Bind(QPhysicalDriveBitfieldDataAtom<unsigned char, QCmdIdPhysicalDrive, 106, 7, 1>& atom) const;

    // Transfer mode, wide and wide active, in that order.
    void ReportProperties(QPhysDrivePropertyReceiver& receiver) const;

    // False unless the family reports positions, the drive has a box whose
    // bus parameters report bays, and the drive has a bay.
    void HasLocation(bool& has) const;
    bool HasLocation() const;
    // 255 when none is reported.
    void GetBoxNumber(uint8_t& box) const;
    void GetBayNumber(uint8_t& bay) const;

    // Prepares the drive's reserved area; see the source for the steps.
    void Stamp();
    // Lights the drive's tray for the seconds given; only a healthy drive.
    void BlinkLeds(int seconds);

private:
    void TakeContext(const ContextCapsule& context);
    void ReadIdentity(bool failed);

    QErrorList faultList_;
    QErrorList* faults_ = &faultList_;  // always this drive's own list
    uint8_t bus_ = 0;
    uint8_t target_ = 0;
    uint8_t heads_ = 0;
    uint16_t sectorsPerTrack_ = 0;
    uint8_t makerDrive_ = 0;
    uint8_t external_ = 0;
    uint8_t arrayMember_ = 0;
    uint8_t spare_ = 0;
    int32_t controllerKey_ = 0;
    QCache* cache_ = nullptr;
    int32_t locationSupport_ = 0;
    std::unique_ptr<ContextCapsule> context_;
};
