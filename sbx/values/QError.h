// The model's error value: a code, the keys of the objects it concerns and
// an instance tag. Errors are values and are never thrown.
#pragma once

#include "values/QCodeSet.h"

// Instance tag: distinct among the errors created since the last moment at
// which no error existed. The two counters are process-wide by design.
class QTag {
public:
    QTag();
    QTag(const QTag& other);
    QTag& operator=(const QTag& other);
    virtual ~QTag();

    unsigned short GetValue() const { return value_; }

    static unsigned short LiveCount();

private:
    unsigned short value_;
};

class QError {
public:
    QError();
    explicit QError(int code);
    QError(const QError& other) = default;
    QError& operator=(const QError& other);
    virtual ~QError() = default;

    int GetCode() const { return code_; }
    bool HasCode(int code) const { return code_ == code; }
    unsigned short GetTag() const { return tag_.GetValue(); }
    // Errors compare by code only; ordered containers order them by tag.
    bool operator==(const QError& other) const { return code_ == other.code_; }
    bool operator<(const QError& other) const { return tag_.GetValue() < other.tag_.GetValue(); }

    void AddPhysicalDriveKey(unsigned short key) { physicalDrives_.Insert(key); }
    void AddLogicalDriveKey(unsigned short key) { logicalDrives_.Insert(key); }
    void AddArrayKey(unsigned short key) { arrays_.Insert(key); }
    void AddControllerKey(unsigned short key) { controllers_.Insert(key); }
    bool HasPhysicalDriveKeys() const { return !physicalDrives_.IsEmpty(); }
    bool HasLogicalDriveKeys() const { return !logicalDrives_.IsEmpty(); }
    bool HasArrayKeys() const { return !arrays_.IsEmpty(); }
    bool HasControllerKeys() const { return !controllers_.IsEmpty(); }
    const QCodeSet::Codes& GetPhysicalDriveKeys() const { return physicalDrives_.Range(); }
    const QCodeSet::Codes& GetLogicalDriveKeys() const { return logicalDrives_.Range(); }
    const QCodeSet::Codes& GetArrayKeys() const { return arrays_.Range(); }
    const QCodeSet::Codes& GetControllerKeys() const { return controllers_.Range(); }

    // Unites the other error's four key sets into this error's; code and tag stay.
    void AddKeys(const QError& keys);

private:
    QCodeSet physicalDrives_;
    QCodeSet logicalDrives_;
    QCodeSet arrays_;
    QCodeSet controllers_;
    int code_ = 0;
    QTag tag_;
};
