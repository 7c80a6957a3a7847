/*
 * Keeps a controller's host modes as lookup tables beside the raw attribute block they came from.
 * Load reads both blocks and builds the maps from mode number to text and from host to mode
 * number. The queries and checks answer from these tables without changing them. SetHostMode and
 * RemoveHost edit rows of the attribute block and finish with Save, which puts the whole block
 * into the controller's working data. The atoms act on the active controller, so each method that
 * uses them first activates the one it means.
 */
#include "model/node/access/HostMode.h"

#include <algorithm>
#include <cstring>

#include "atoms/RedundancyAccessFields.h"
#include "model/node/controller/QScsiController.h"

namespace {

// The host identifier is reached by raw offset, two bytes into the record, and is read and written
// there in both widths.
constexpr std::size_t kIdentityOffset = 2;

const uint8_t* Identity(const HOST_MODE_ATTRIBUTE& record) {
    return reinterpret_cast<const uint8_t*>(&record) + kIdentityOffset;
}

// The first eight bytes decide, whichever width the controller uses.
bool HasZeroName(const HOST_MODE_ATTRIBUTE& record) {
    const uint8_t* name = Identity(record);
    return std::all_of(name, name + WorldWideName::kShortLength, [](uint8_t b) { return b == 0; });
}

// Spreads the mark over the flag bytes, lowest byte first: 1 gives a first byte of 1 and zeros
// after it, 0 clears them all.
void SetRemovalMark(HOST_MODE_ATTRIBUTE& record, uint32_t mark) {
    for (std::size_t i = 0; i < sizeof record.abFlags; ++i) record.abFlags[i] = uint8_t(mark >> (8 * i));
}

}  // namespace

HostMode::HostMode(QScsiController& controller) : controller_(&controller) { Load(); }

HostMode::~HostMode() = default;

bool HostMode::IsValid() const { return CSignature::IsValid() && controller_ != nullptr && controller_->IsValid(); }

WorldWideName HostMode::HostOf(const HOST_MODE_ATTRIBUTE& record) const {
    return WorldWideName(Identity(record), longNames_);
}

void HostMode::Load() {
    modeMap_.clear();
    modeNames_.clear();
    hostMap_.clear();
    ActiveControllerGuard guard(*controller_);
    // Must be set before the host loop below, because HostOf reads identifiers in this width.
    longNames_ = !controller_->IsFibreAttached();
    const ReportHostModesData modes = HostModesAtom().Value();
    attributes_ = HostAttributesAtom().Value();
    for (std::size_t i = 0; i < modes.RowCount(); ++i) {
        const HOST_MODE_ENTRY& row = modes.rows[i];
        const char* name = reinterpret_cast<const char*>(row.abName);
        // The length is bounded by the field, since a name that fills it has no terminating zero.
        const std::string text(name, strnlen(name, sizeof row.abName));
        modeMap_[row.bMode] = text;
        modeNames_.push_back(text);
    }
    for (std::size_t i = 0; i < attributes_.RowCount(); ++i) {
        const HOST_MODE_ATTRIBUTE& record = attributes_.rows[i];
        // Nameless rows stay in attributes_ and go back with Save; they are only kept out of the
        // host map.
        if (HasZeroName(record)) continue;
        hostMap_[HostOf(record)] = record.bByte0;
    }
}

// Checks in order: host mode support, at least one physical drive, at least one drive not failed.
// The first that does not hold sets the error.
bool HostMode::CanConfigureHostModes(QScsiController& controller, QError& error) {
    ActiveControllerGuard guard(controller);
    if (!controller.SupportsHostModes()) {
        error = QError(kFaultNoHostModes);
        return false;
    }
    const auto& drives = controller.GetPhysicalDrives();
    if (drives.GetCount() == 0) {
        error = QError(kFaultNoPhysicalDrives);
        return false;
    }
    bool anyHealthy = false;
    for (uint16_t slot = 0; slot < kContainerCapacity<QPhysicalDrive> && !anyHealthy; ++slot)
        if (const QPhysicalDrive* drive = drives.Get(slot)) anyHealthy = !drive->IsFailed();
    if (!anyHealthy) {
        error = QError(kFaultAllDrivesFailed);
        return false;
    }
    return true;
}

// Two lookups, host to number and number to text. The text is also empty when the host's number
// matches none of the offered modes.
std::string HostMode::GetHostModeName(const WorldWideName& host) const {
    const auto known = hostMap_.find(host);
    if (known == hostMap_.end()) return {};
    const auto mode = modeMap_.find(known->second);
    return mode != modeMap_.end() ? mode->second : std::string();
}

bool HostMode::HasModeName(const std::string& name) const {
    return std::find(modeNames_.begin(), modeNames_.end(), name) != modeNames_.end();
}

bool HostMode::CanAddHost(const WorldWideName& host, QError& error) const {
    // A known host needs no new row, so it passes even when the table is full.
    if (IsHostKnown(host)) return true;
    // Nameless records count as no host but still take rows: a full table
    // would drop the new record.
    if (hostMap_.size() >= GetMaxHosts() || attributes_.RowCount() >= HostAttributesData::kCapacity) {
        error = QError(kFaultTooManyHostModeHosts);
        return false;
    }
    return true;
}

int HostMode::FindRecord(const WorldWideName& host) const {
    for (std::size_t i = 0; i < attributes_.RowCount(); ++i)
        if (HostOf(attributes_.rows[i]) == host) return static_cast<int>(i);
    return -1;
}

void HostMode::SetHostMode(const WorldWideName& host, const std::string& modeName) {
    // Searches by text in order of mode number, so the lowest number wins if two modes share a
    // name.
    const auto mode = std::find_if(modeMap_.begin(), modeMap_.end(),
                                   [&modeName](const auto& entry) { return entry.second == modeName; });
    if (mode != modeMap_.end() && !host.IsEmpty()) {
        const uint8_t number = mode->first;
        if (IsHostKnown(host)) {
            hostMap_[host] = number;
            const int row = FindRecord(host);
            if (row >= 0) {
                attributes_.rows[row].bByte0 = number;
                // Clears a mark left by an earlier RemoveHost; otherwise the host would get its
                // mode and still be marked for removal.
                SetRemovalMark(attributes_.rows[row], 0);
            }
        } else if (attributes_.RowCount() < HostAttributesData::kCapacity) {
            // The new record goes just past the last row: with 5 rows it fills rows[5], and the
            // count then becomes 6.
            HOST_MODE_ATTRIBUTE& record = attributes_.rows[attributes_.RowCount()];
            std::memset(static_cast<void*>(&record), 0, sizeof record);
            record.bByte0 = number;
            const auto& bytes = host.GetBytes();
            const std::size_t width = longNames_ ? WorldWideName::kLongLength : WorldWideName::kShortLength;
            std::memcpy(reinterpret_cast<uint8_t*>(&record) + kIdentityOffset, bytes.data(),
                        std::min(width, bytes.size()));
            attributes_.count = static_cast<uint32_t>(attributes_.RowCount() + 1);
            hostMap_[host] = number;
        }
    }
    Save();
}

bool HostMode::CanRemoveHost(const WorldWideName& host, QError& error) const {
    const int row = FindRecord(host);
    if (row < 0) {
        error = QError(kFaultHostWithoutRecord);
        return false;
    }
    if (attributes_.rows[row].bByte1 == 1) {
        error = QError(kFaultHostProtected);
        return false;
    }
    return true;
}

// Does not test for protection itself, so call CanRemoveHost first. The row and the host map entry
// both stay, which lets a later SetHostMode find the row and reuse it.
void HostMode::RemoveHost(const WorldWideName& host) {
    const int row = FindRecord(host);
    if (row >= 0) SetRemovalMark(attributes_.rows[row], 1);
    Save();
}

void HostMode::Save() {
    ActiveControllerGuard guard(*controller_);
    HostAttributesAtom() = attributes_;
    controller_->PrepareCommit();
}

void HostMode::CopyTo(QScsiController& other) const {
    ActiveControllerGuard guard(*controller_);
    // Read afresh from the working data, not from attributes_, so only edits that went through
    // Save are carried over. The read has to come before the other controller is activated.
    const HostAttributesData attributes = HostAttributesAtom().Value();
    other.Activate();
    HostAttributesAtom() = attributes;
    other.PrepareCommit();
}
