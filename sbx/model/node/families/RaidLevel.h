// RAID levels: stateless objects that answer what a fault-tolerance method
// needs and allows. A code without a level (4, and everything above 5) has no
// object; callers normalise controller codes first.
#pragma once

#include <memory>

class QArray;
class QError;
class QScsiController;

// RAID codes as the controller stores them in a logical drive's configuration.
inline constexpr unsigned char kRaid0Code = 0;
inline constexpr unsigned char kRaid4Code = 1;
inline constexpr unsigned char kRaid1Code = 2;
inline constexpr unsigned char kRaid5Code = 3;
inline constexpr unsigned char kDoubleParityShieldCode = 5;
inline constexpr unsigned char kUnknownRaidCode = 99;

namespace public_RAID {

class Raid {
public:
    virtual ~Raid() = default;
    virtual std::unique_ptr<Raid> Clone() const = 0;
    virtual int GetCode() const = 0;
    // True when the count satisfies the level's minimum; else assigns the
    // level's too-few code.
    virtual bool CheckMinimumDrives(unsigned drives, QError& error) const = 0;
    // The minimum rule over the array's data drives; defined with the array.
    virtual bool CheckArrayDrives(const QArray& array, QError& error) const;
    // True when the controller offers the level; defined with the controller
    // node and its RAID tables.
    virtual bool CheckRaidTable(QScsiController& controller, QError& error) const;
    // True (and the too-many code assigned) when the count is above the maximum.
    virtual bool ExceedsMaximumDrives(unsigned drives, QError& error) const = 0;
    // Drives' worth of user data on that many drives; 0 below the minimum.
    virtual unsigned GetDataDriveCount(unsigned drives) const = 0;
    virtual bool HasParity() const = 0;
    virtual bool IsFaultTolerant() const = 0;
    virtual unsigned GetMinimumDrives() const = 0;
    virtual unsigned GetMaximumDrives() const = 0;

protected:
    Raid() = default;
    Raid(const Raid&) = default;
    Raid& operator=(const Raid&) = default;
};

}  // namespace public_RAID

namespace private_ConcreteRAID {

class Raid0 : public public_RAID::Raid {
public:
    Raid0() = default;
    Raid0(const Raid0&) = default;
    std::unique_ptr<Raid> Clone() const override;
    int GetCode() const override;
    bool CheckMinimumDrives(unsigned drives, QError& error) const override;
    bool ExceedsMaximumDrives(unsigned drives, QError& error) const override;
    unsigned GetDataDriveCount(unsigned drives) const override;
    bool HasParity() const override;
    bool IsFaultTolerant() const override;
    unsigned GetMinimumDrives() const override;
    unsigned GetMaximumDrives() const override;
};

class Raid1 : public public_RAID::Raid {
public:
    Raid1() = default;
    Raid1(const Raid1&) = default;
    std::unique_ptr<Raid> Clone() const override;
    int GetCode() const override;
    bool CheckMinimumDrives(unsigned drives, QError& error) const override;
    bool ExceedsMaximumDrives(unsigned drives, QError& error) const override;
    unsigned GetDataDriveCount(unsigned drives) const override;
    bool HasParity() const override;
    bool IsFaultTolerant() const override;
    unsigned GetMinimumDrives() const override;
    unsigned GetMaximumDrives() const override;
};

class Raid4 : public public_RAID::Raid {
public:
    Raid4() = default;
    Raid4(const Raid4&) = default;
    std::unique_ptr<Raid> Clone() const override;
    int GetCode() const override;
    bool CheckMinimumDrives(unsigned drives, QError& error) const override;
    bool ExceedsMaximumDrives(unsigned drives, QError& error) const override;
    unsigned GetDataDriveCount(unsigned drives) const override;
    bool HasParity() const override;
    bool IsFaultTolerant() const override;
    unsigned GetMinimumDrives() const override;
    unsigned GetMaximumDrives() const override;
};

class Raid5 : public public_RAID::Raid {
public:
    Raid5() = default;
    Raid5(const Raid5&) = default;
    std::unique_ptr<Raid> Clone() const override;
    int GetCode() const override;
    bool CheckMinimumDrives(unsigned drives, QError& error) const override;
    bool ExceedsMaximumDrives(unsigned drives, QError& error) const override;
    unsigned GetDataDriveCount(unsigned drives) const override;
    bool HasParity() const override;
    bool IsFaultTolerant() const override;
    unsigned GetMinimumDrives() const override;
    unsigned GetMaximumDrives() const override;
};

class DoubleParityShield : public public_RAID::Raid {
public:
    DoubleParityShield() = default;
    DoubleParityShield(const DoubleParityShield&) = default;
    std::unique_ptr<Raid> Clone() const override;
    int GetCode() const override;
    bool CheckMinimumDrives(unsigned drives, QError& error) const override;
    bool CheckRaidTable(QScsiController& controller, QError& error) const override;
    bool ExceedsMaximumDrives(unsigned drives, QError& error) const override;
    unsigned GetDataDriveCount(unsigned drives) const override;
    bool HasParity() const override;
    bool IsFaultTolerant() const override;
    unsigned GetMinimumDrives() const override;
    unsigned GetMaximumDrives() const override;
};

}  // namespace private_ConcreteRAID

// A new level for codes 0, 1, 2, 3 and 5; null for every other code.
std::unique_ptr<public_RAID::Raid> CreateRaidLevel(unsigned code);
// The code itself up to 5, else 99.
unsigned char NormalizeRaidCode(unsigned char code);
unsigned char RaidCodeOf(const public_RAID::Raid& level);
unsigned DataDriveCountOf(const public_RAID::Raid& level, unsigned drives);
bool IsMoreThanThreeDrives(int count);
