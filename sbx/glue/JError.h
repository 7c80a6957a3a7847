// Request errors: a numeric code (0 = none) and the focus key of the object
// the error concerns.
#pragma once

#include <string>

#include "values/QSignature.h"

// The codes the request and service layers raise themselves; any other code
// comes from the model, the scripting mode or the image store unchanged.
namespace RequestErrorCode {
inline constexpr int kNone = 0;
inline constexpr int kCommandNotInTable = 2561;    // command id not in the service's table of its kind
inline constexpr int kServiceNotInFactory = 2562;  // service id in no table of the factory
inline constexpr int kOutdatedPage = 2563;         // page stamp differs from the image's stamp
inline constexpr int kImageHeldByOtherUser = 2564;
inline constexpr int kFirmwareFileUnreadable = 2565;
}  // namespace RequestErrorCode

// How the object an error concerns is attached to it.
class ErrorContextFocus {
public:
    virtual bool IsValid() const { return signature_.IsValid(); }
    virtual void SetControllerFocus(const std::string& key) = 0;
    virtual void SetArrayFocus(const std::string& key) = 0;
    virtual void SetPhysicalDriveFocus(const std::string& key) = 0;
    virtual void SetLogicalDriveFocus(const std::string& key) = 0;

protected:
    ~ErrorContextFocus() = default;

private:
    CSignature signature_;
};

class JError : public ErrorContextFocus {
public:
    JError() = default;
    explicit JError(int code) : code_(code) {}

    // Every setter stores the one key: the last call wins, and the key text
    // itself tells the level.
    void SetControllerFocus(const std::string& key) override { focusKey_ = key; }
    void SetArrayFocus(const std::string& key) override { focusKey_ = key; }
    void SetPhysicalDriveFocus(const std::string& key) override { focusKey_ = key; }
    void SetLogicalDriveFocus(const std::string& key) override { focusKey_ = key; }
    virtual ~JError();

    bool Is(int code) const { return code_ == code; }
    int GetCode() const { return code_; }
    bool IsError() const { return code_ != RequestErrorCode::kNone; }
    std::string GetFocusKey() const { return focusKey_; }

    // The focus key cut after the named level; empty when that level is not in it.
    std::string GetControllerKey() const;
    std::string GetArrayKey() const;
    std::string GetLogicalDriveKey() const;
    std::string GetPhysicalDriveKey() const;

    bool operator==(const JError& other) const { return code_ == other.code_ && focusKey_ == other.focusKey_; }
    // Orders by code alone.
    bool operator<(const JError& other) const { return code_ < other.code_; }

private:
    int code_ = RequestErrorCode::kNone;
    std::string focusKey_;
};
