// Orders logical-drive focus keys of one controller by logical-drive number.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

class QScsiController;

namespace Service {

class LogicalDriveFocusSorter {
public:
    using Keys = std::vector<std::string>;

    // Keys of one number after the first, and keys that name no array or
    // logical drive of the controller, are dropped.
    LogicalDriveFocusSorter(QScsiController& controller, Keys::const_iterator first, Keys::const_iterator last);
    LogicalDriveFocusSorter(const LogicalDriveFocusSorter&) = delete;
    LogicalDriveFocusSorter& operator=(const LogicalDriveFocusSorter&) = delete;
    virtual ~LogicalDriveFocusSorter();

    Keys::const_iterator Begin() const { return sorted_.begin(); }
    Keys::const_iterator End() const { return sorted_.end(); }

private:
    std::map<std::uint8_t, std::string> byNumber_;
    Keys sorted_;
};

}  // namespace Service
