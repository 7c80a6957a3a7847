// Output callbacks: pages write text without knowing where it goes. A
// callback takes the text, a sink writes a named page variable into one, and
// a source receives the finished page at the end of a request.
#pragma once

#include <memory>
#include <ostream>
#include <string>

#include "values/QSignature.h"
#include "model/keys/CountedHandle.h"

class OutputCallback {
public:
    virtual void Write(const std::string& text) = 0;
    virtual void Flush() {}
    virtual ~OutputCallback() = default;
    virtual bool IsValid() const { return signature_.IsValid(); }
    // A new copy that writes to the same place.
    virtual std::unique_ptr<OutputCallback> Clone() const = 0;

    // The marker and the callback's own test, for holders of a callback.
    bool IsValidCallback() const { return signature_.IsValid() && IsValid(); }

private:
    CSignature signature_;
};

class OutputCallbackSink {
public:
    // Writes the value of the named page variable into the callback.
    virtual void WriteTag(const std::string& name, OutputCallback& out) = 0;
    virtual ~OutputCallbackSink() = default;
    virtual bool IsValid() const { return signature_.IsValid(); }

private:
    CSignature signature_;
};

class OutputCallbackSource {
public:
    // Keeps the finished page for as long as it answers page variables.
    virtual void SetSink(CountedHandle<OutputCallbackSink> sink) = 0;
    virtual ~OutputCallbackSource() = default;
    virtual bool IsValid() const { return true; }
};

namespace Glue {

// Each text goes to the stream as one line, flushed at once. The stream is
// not owned and must outlive the callback and its clones.
class OstreamOutputCallback : public OutputCallback {
public:
    explicit OstreamOutputCallback(std::ostream& stream) : stream_(&stream) {}

    void Write(const std::string& text) override;
    bool IsValid() const override { return true; }
    std::unique_ptr<OutputCallback> Clone() const override;

private:
    std::ostream* stream_;
};

}  // namespace Glue
