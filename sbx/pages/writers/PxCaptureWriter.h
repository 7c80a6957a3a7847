// The line writers of a captured configuration: each call is one write of the
// output callback, which ends every text with a line break.
#pragma once

#include <cstdint>
#include <string>

#include "glue/OutputCallback.h"

class PxCaptureWriter {
public:
    // The callback is not owned and must outlive the writer.
    explicit PxCaptureWriter(OutputCallback& out) : out_(&out) {}
    virtual ~PxCaptureWriter() = default;

    virtual bool IsValid() const { return out_ != nullptr && out_->IsValid(); }
    virtual void BeginSection(const std::string& title) = 0;
    virtual void WriteComment(const std::string& text) = 0;
    virtual void WriteKeyValue(const std::string& key, const std::string& value) = 0;
    virtual void WriteKeyNumber(const std::string& key, std::uint32_t number) = 0;
    virtual void EndSection(const std::string& title) = 0;
    virtual void WriteEmptyLine() = 0;
    virtual void WriteLine(const std::string& text) { out_->Write(text); }

private:
    OutputCallback* out_;
};

// Setting lines "key= value", comment lines "; text", and an empty line after
// each section. Every byte below 0x20, and 0x7F, of a written text becomes
// "?", so a device text can never add a line of its own.
class PxIniWriter : public PxCaptureWriter {
public:
    explicit PxIniWriter(OutputCallback& out) : PxCaptureWriter(out) {}
    ~PxIniWriter() override = default;

    void BeginSection(const std::string& title) override { WriteComment(title); }
    void WriteComment(const std::string& text) override;
    void WriteKeyValue(const std::string& key, const std::string& value) override;
    void WriteKeyNumber(const std::string& key, std::uint32_t number) override;
    void EndSection(const std::string& title) override;
    void WriteEmptyLine() override { WriteLine(""); }

    // The text with every control byte as "?".
    static std::string OneLine(std::string text);
};
