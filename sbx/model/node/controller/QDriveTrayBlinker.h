// Lights the tray LEDs of the drives marked in a 256-byte drive map.
#pragma once

#include <cstdint>

class QScsiController;

class QDriveTrayBlinker {
public:
    explicit QDriveTrayBlinker(QScsiController* controller);
    bool IsValid() const;
    void MarkDrive(uint8_t bus, uint8_t target);
    // Sends the map at once, lit for the duration.
    void Blink(int duration);
    void StopAll();

private:
    uint8_t driveMap_[256] = {};
    QScsiController* controller_;
};
