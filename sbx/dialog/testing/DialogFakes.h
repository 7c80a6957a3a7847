// Stand-ins for the tests of the dialog engine and its pages: services that
// answer set values and write down what they are asked and told, an output
// callback that keeps its lines, and a factory that hands those services out.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/GetService.h"
#include "base/JErrorReceiver.h"
#include "base/SetService.h"
#include "glue/JError.h"
#include "glue/OutputCallback.h"
#include "factory/ServiceFactory.h"
#include "model/keys/CountedHandle.h"

namespace DialogTesting {

using Log = std::vector<std::string>;

inline std::string Join(const std::vector<unsigned long long>& numbers) {
    std::string text;
    for (unsigned long long n : numbers) text += (text.empty() ? "" : ",") + std::to_string(n);
    return text;
}

// Answers the 32-bit values and texts it was given, counts reads, writes
// "valid <name>" to the log when its own test is asked, and throws on one id.
class FakeGetService : public Service::GetService {
public:
    explicit FakeGetService(std::string name = "", Log* log = nullptr) : name_(std::move(name)), log_(log) {}

    std::map<int, std::int32_t> ints;
    std::map<int, std::string> texts;
    int throwOn = -1;
    int reads = 0;

    const std::string& Name() const { return name_; }
    // Makes the marker read as that of a destroyed object, or live again.
    void SetMarker(unsigned char marker) { *reinterpret_cast<unsigned char*>(static_cast<CSignature*>(this)) = marker; }

    bool IsValid() const override {
        if (log_ != nullptr) log_->push_back("valid " + name_);
        return HasValidSignature();
    }
    std::vector<std::int32_t> GetIntList(int id) override { return Read(id), std::vector<std::int32_t>{}; }
    std::int32_t GetInt(int id) override {
        Read(id);
        const auto it = ints.find(id);
        return it == ints.end() ? 0 : it->second;
    }
    std::vector<std::uint64_t> GetQuadList(int id) override { return Read(id), std::vector<std::uint64_t>{}; }
    std::uint64_t GetQuad(int id) override { return Read(id), 0; }
    std::vector<std::uint16_t> GetPercentList(int id) override { return Read(id), std::vector<std::uint16_t>{}; }
    std::uint16_t GetPercent(int id) override { return Read(id), 0; }
    std::vector<std::string> GetStringList(int id) override { return Read(id), std::vector<std::string>{}; }
    std::string GetString(int id) override {
        Read(id);
        const auto it = texts.find(id);
        return it == texts.end() ? "" : it->second;
    }

private:
    void Read(int id) {
        ++reads;
        if (id == throwOn) throw std::runtime_error("service read failed");
    }

    std::string name_;
    Log* log_;
};

// Takes every command id below 256 of every kind and writes
// "<name> <id> [value]" to the log; reports an error for the ids given,
// throws for one id.
class RecordingSetService : public Service::SetService {
public:
    RecordingSetService(std::string name, Log* log) : name_(std::move(name)), log_(log) {
        for (int kind = 1; kind <= Service::kKindCount; ++kind)
            for (int id = 0; id < 256; ++id) RegisterRow(id, kind, id);
    }

    std::map<int, int> failures;  // command id -> error code
    int throwOn = -1;

private:
    void Record(int id, const std::string& value, Service::JErrorReceiver& receiver) {
        log_->push_back(name_ + " " + std::to_string(id) + (value.empty() ? "" : " " + value));
        if (id == throwOn) throw std::runtime_error("command failed");
        const auto it = failures.find(id);
        if (it != failures.end()) receiver.ReceiveError(JError(it->second));
    }
    void Invoke(int id, Service::JErrorReceiver& r) override { Record(id, "", r); }
    void Invoke(int id, const Option::EnChoice& v, Service::JErrorReceiver& r) override {
        Record(id, "choice " + std::to_string(v.id), r);
    }
    void Invoke(int id, const unsigned long long& v, Service::JErrorReceiver& r) override {
        Record(id, "number " + std::to_string(v), r);
    }
    void Invoke(int id, const std::vector<unsigned long long>& v, Service::JErrorReceiver& r) override {
        Record(id, "list " + Join(v), r);
    }
    void Invoke(int id, const Unit::Percent& v, Service::JErrorReceiver& r) override {
        Record(id, "percent " + std::to_string(v.first) + ":" + std::to_string(v.second), r);
    }
    void Invoke(int id, const unsigned short& v, Service::JErrorReceiver& r) override {
        Record(id, "short " + std::to_string(v), r);
    }
    void Invoke(int id, const std::string& v, Service::JErrorReceiver& r) override {
        Record(id, "text '" + v + "'", r);
    }
    void Invoke(int id, const std::vector<std::string>&, Service::JErrorReceiver& r) override {
        Record(id, "texts", r);
    }

    std::string name_;
    Log* log_;
};

// A receiver that keeps the errors it hears.
class KeepingReceiver : public Service::JErrorReceiver {
public:
    void OnError(const JError& error) override { errors.push_back(error.GetCode()); }
    std::vector<int> errors;
};

class RecordingOutput : public OutputCallback {
public:
    void Write(const std::string& text) override { lines.push_back(text); }
    std::unique_ptr<OutputCallback> Clone() const override { return std::make_unique<RecordingOutput>(*this); }
    std::vector<std::string> lines;
};

// Hands out a FakeGetService named "<id>" and a RecordingSetService named
// "set<id>" for every id, writing "get <id> <focus>" and "set <id> <focus>"
// to the log. Set ids in emptySets get an empty handle.
class RecordingFactory : public Service::ServiceFactory {
public:
    explicit RecordingFactory(Log* log) : log_(log) {}

    std::vector<int> emptySets;
    std::map<int, int> failures;      // command id -> error code, on every set service
    int throwOn = -1;                 // command id that throws, on every set service
    std::map<int, JError> setErrors;  // service id -> error the factory reports

    CountedHandle<Service::GetService> CreateGetService(int id, const Glue::Focus& focus, JError&) override {
        log_->push_back("get " + std::to_string(id) + " " + focus.GetKey());
        auto* service = new FakeGetService(std::to_string(id));
        service->texts[79] = focus.GetKey();
        return CountedHandle<Service::GetService>(service);
    }
    CountedHandle<Service::SetService> CreateSetService(int id, const Glue::Focus& focus, JError& error) override {
        log_->push_back("set " + std::to_string(id) + " " + focus.GetKey());
        const auto reported = setErrors.find(id);
        if (reported != setErrors.end()) error = reported->second;
        for (int empty : emptySets)
            if (empty == id) return CountedHandle<Service::SetService>();
        auto* service = new RecordingSetService("set" + std::to_string(id), log_);
        service->failures = failures;
        service->throwOn = throwOn;
        return CountedHandle<Service::SetService>(service);
    }

private:
    Log* log_;
};

}  // namespace DialogTesting
