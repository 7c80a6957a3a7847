/*
 * Answers drive-count questions for each RAID level and makes level objects from controller codes.
 * A level supplies its bounds, its error codes and its number of redundant drives, and the shared
 * helpers call back into those virtual bounds to decide. The data-drive formulas, except that of
 * Raid0, run the minimum check first, so a count the level refuses gives 0. The maximum is a
 * separate question: a count above it still gets a data-drive figure, so a caller has to ask both.
 */
#include "model/node/families/RaidLevel.h"

#include "values/QError.h"

namespace {

// "No practical limit" as a maximum.
constexpr unsigned kUnlimitedDrives = 32767;

// Assigns the code and returns false in one expression, so a check can end with it.
bool Refuse(int code, QError& error) {
    error = QError(code);
    return false;
}

// The checks every level shares, over its own bounds and codes.
bool CheckAtLeast(const public_RAID::Raid& level, unsigned drives, int tooFew, QError& error) {
    // The error is written only on refusal; a count that passes leaves the caller's value as it
    // was.
    return drives >= level.GetMinimumDrives() || Refuse(tooFew, error);
}

// True is the bad outcome here, the reverse of the minimum check. The maximum itself is allowed:
// for Raid5, 14 drives give false and 15 give true with code 1069.
bool Exceeds(const public_RAID::Raid& level, unsigned drives, int tooMany, QError& error) {
    if (drives <= level.GetMaximumDrives()) return false;
    error = QError(tooMany);
    return true;
}

// The formula of a level once its minimum is met; 0 below it.
unsigned DataDrives(const public_RAID::Raid& level, unsigned drives, unsigned redundant) {
    // Takes the error code that the check may assign, since a data-drive count has no error to
    // report. The check also keeps the unsigned subtraction from wrapping: one drive less two
    // redundant ones would become a huge number instead of 0.
    QError scratch;
    return level.CheckMinimumDrives(drives, scratch) ? drives - redundant : 0;
}

}  // namespace

namespace private_ConcreteRAID {

// Copies as the concrete type, so a caller holding only a base pointer gets the same level back,
// as an object it owns.
std::unique_ptr<public_RAID::Raid> Raid0::Clone() const { return std::make_unique<Raid0>(*this); }
int Raid0::GetCode() const { return kRaid0Code; }
bool Raid0::CheckMinimumDrives(unsigned drives, QError& error) const {
    return CheckAtLeast(*this, drives, 1067, error);
}
bool Raid0::ExceedsMaximumDrives(unsigned drives, QError& error) const { return Exceeds(*this, drives, 1072, error); }
// Nothing is redundant, so every drive counts; 0 drives give 0 without a check.
unsigned Raid0::GetDataDriveCount(unsigned drives) const { return drives; }
bool Raid0::HasParity() const { return false; }
bool Raid0::IsFaultTolerant() const { return false; }
unsigned Raid0::GetMinimumDrives() const { return 1; }
unsigned Raid0::GetMaximumDrives() const { return kUnlimitedDrives; }

std::unique_ptr<public_RAID::Raid> Raid1::Clone() const { return std::make_unique<Raid1>(*this); }
int Raid1::GetCode() const { return kRaid1Code; }
bool Raid1::CheckMinimumDrives(unsigned drives, QError& error) const {
    // Mirrors pair their drives: an odd count never passes.
    if (drives % 2 != 0) return Refuse(1052, error);
    // Zero is even and passes the test above, so the minimum of 2 is what refuses it, with the
    // same code.
    return CheckAtLeast(*this, drives, 1052, error);
}
bool Raid1::ExceedsMaximumDrives(unsigned drives, QError& error) const { return Exceeds(*this, drives, 1071, error); }
// The redundancy grows with the count, so the fixed subtraction of DataDrives does not fit: 4
// drives give 2, 6 give 3, and 3 give 0 because the check refuses odd counts.
unsigned Raid1::GetDataDriveCount(unsigned drives) const {
    QError scratch;
    return CheckMinimumDrives(drives, scratch) ? drives / 2 : 0;
}
bool Raid1::HasParity() const { return false; }
bool Raid1::IsFaultTolerant() const { return true; }
unsigned Raid1::GetMinimumDrives() const { return 2; }
unsigned Raid1::GetMaximumDrives() const { return kUnlimitedDrives; }

std::unique_ptr<public_RAID::Raid> Raid4::Clone() const { return std::make_unique<Raid4>(*this); }
int Raid4::GetCode() const { return kRaid4Code; }
bool Raid4::CheckMinimumDrives(unsigned drives, QError& error) const {
    return CheckAtLeast(*this, drives, 1051, error);
}
bool Raid4::ExceedsMaximumDrives(unsigned drives, QError& error) const { return Exceeds(*this, drives, 1070, error); }
// One drive's worth goes to parity: 3 drives give 2, and 2 drives give 0.
unsigned Raid4::GetDataDriveCount(unsigned drives) const { return DataDrives(*this, drives, 1); }
bool Raid4::HasParity() const { return true; }
bool Raid4::IsFaultTolerant() const { return true; }
unsigned Raid4::GetMinimumDrives() const { return 3; }
unsigned Raid4::GetMaximumDrives() const { return 14; }

std::unique_ptr<public_RAID::Raid> Raid5::Clone() const { return std::make_unique<Raid5>(*this); }
int Raid5::GetCode() const { return kRaid5Code; }
bool Raid5::CheckMinimumDrives(unsigned drives, QError& error) const {
    return CheckAtLeast(*this, drives, 1050, error);
}
bool Raid5::ExceedsMaximumDrives(unsigned drives, QError& error) const { return Exceeds(*this, drives, 1069, error); }
// Same arithmetic as Raid4; the two levels differ in their code and error numbers, not in their
// bounds.
unsigned Raid5::GetDataDriveCount(unsigned drives) const { return DataDrives(*this, drives, 1); }
bool Raid5::HasParity() const { return true; }
bool Raid5::IsFaultTolerant() const { return true; }
unsigned Raid5::GetMinimumDrives() const { return 3; }
unsigned Raid5::GetMaximumDrives() const { return 14; }

std::unique_ptr<public_RAID::Raid> DoubleParityShield::Clone() const {
    return std::make_unique<DoubleParityShield>(*this);
}
int DoubleParityShield::GetCode() const { return kDoubleParityShieldCode; }
bool DoubleParityShield::CheckMinimumDrives(unsigned drives, QError& error) const {
    return CheckAtLeast(*this, drives, 1100, error);
}
bool DoubleParityShield::ExceedsMaximumDrives(unsigned drives, QError& error) const {
    return Exceeds(*this, drives, 1099, error);
}
// Two drives' worth are redundant, so the minimum of 4 leaves 2 for data.
unsigned DoubleParityShield::GetDataDriveCount(unsigned drives) const { return DataDrives(*this, drives, 2); }
bool DoubleParityShield::HasParity() const { return true; }
bool DoubleParityShield::IsFaultTolerant() const { return true; }
unsigned DoubleParityShield::GetMinimumDrives() const { return 4; }
unsigned DoubleParityShield::GetMaximumDrives() const { return kUnlimitedDrives; }

}  // namespace private_ConcreteRAID

// The code is compared at full width, so 256 is not mistaken for 0. The caller owns the result and
// must test it for null before use.
std::unique_ptr<public_RAID::Raid> CreateRaidLevel(unsigned code) {
    switch (code) {
        case kRaid0Code: return std::make_unique<private_ConcreteRAID::Raid0>();
        case kRaid4Code: return std::make_unique<private_ConcreteRAID::Raid4>();
        case kRaid1Code: return std::make_unique<private_ConcreteRAID::Raid1>();
        case kRaid5Code: return std::make_unique<private_ConcreteRAID::Raid5>();
        case kDoubleParityShieldCode: return std::make_unique<private_ConcreteRAID::DoubleParityShield>();
        default: return nullptr;
    }
}

// Code 4 passes through unchanged although CreateRaidLevel has no level for it, so a normalised
// code can still yield null.
unsigned char NormalizeRaidCode(unsigned char code) {
    return code <= kDoubleParityShieldCode ? code : kUnknownRaidCode;
}

// The narrowing loses nothing for the levels here, whose codes are at most 5.
unsigned char RaidCodeOf(const public_RAID::Raid& level) { return static_cast<unsigned char>(level.GetCode()); }

unsigned DataDriveCountOf(const public_RAID::Raid& level, unsigned drives) { return level.GetDataDriveCount(drives); }

// The count is signed, so a negative one gives false.
bool IsMoreThanThreeDrives(int count) { return count > 3; }
