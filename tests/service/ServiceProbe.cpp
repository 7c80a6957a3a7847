/*
 * Interprets a line-based script against one service factory at a time and collects the output as
 * text lines. Run splits each line into words and hands them to a handler, which fetches its
 * service through GetSide or SetSide and appends to out_. Those two caches belong to the current
 * factory_, and EndStep empties them before dropping it. EndStep also reads the stamp for the
 * following step, so Step must call it before building a new factory. stamp_ outlives Run, which
 * lets successive Run calls on one probe act as successive requests.
 */
#include "ServiceProbe.h"

#include <sstream>
#include <stdexcept>

#include "base/Focussable.h"
#include "common/CommonService.h"
#include "common/ServiceIds.h"
#include "testing/RecordingReceiver.h"

namespace Service::Testing {
namespace {

std::vector<std::string> Words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

// Gives "[55,77,73]" for three values and "[]" for none, so an empty list still shows in the
// output.
template <class T>
std::string Join(const std::vector<T>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i != 0) text += ",";
        // Chosen at compile time, because std::to_string has no overload that takes a string.
        if constexpr (std::is_same_v<T, std::string>)
            text += values[i];
        else
            text += std::to_string(values[i]);
    }
    return text + "]";
}

// Empty text gives an empty list, since the first getline fails at once; an empty part, as in
// "3,,1", makes stoull throw.
template <class T>
std::vector<T> Numbers(const std::string& text) {
    std::vector<T> values;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');) values.push_back(T(std::stoull(part)));
    return values;
}

// An empty part between two commas is kept, but a trailing comma adds none: "a,,b" gives three
// texts and "a," gives one.
std::vector<std::string> Texts(const std::string& text) {
    std::vector<std::string> values;
    std::istringstream in(text);
    for (std::string part; std::getline(in, part, ',');) values.push_back(part);
    return values;
}

// Commands whose value is a secret: the switch service's passwords.
bool IsSecret(int serviceId, int commandId) { return serviceId == 36 && (commandId == 62 || commandId == 81); }

}  // namespace

ServiceProbe::ServiceProbe() = default;
ServiceProbe::~ServiceProbe() { EndStep(); }

std::vector<std::string> ServiceProbe::Run(const std::string& script) {
    out_.clear();
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> words = Words(line);
        if (words.empty() || words[0][0] == '#') continue;
        // These two commands are matched ahead of the factory check because they must work before
        // a factory exists.
        if (words[0] == "step")
            Step(words);
        else if (words[0] == "stamp" && words.size() == 2)
            stamp_ = Glue::StateTag(words[1], false);
        else if (!factory_)
            throw std::invalid_argument("no step before: " + line);
        else if (words[0] == "focus" && words.size() == 3)
            Focus(words);
        else if (words[0] == "get" && words.size() == 4)
            Get(words);
        else if (words[0] == "set" && (words.size() == 4 || words.size() == 5))
            Set(words);
        else
            throw std::invalid_argument("bad line: " + line);
    }
    // Closes the last step too, so a stamp its common service gives is already in stamp_ when the
    // next Run starts.
    EndStep();
    return out_;
}

void ServiceProbe::EndStep() {
    // The step's common service tells the stamp the next step sends.
    if (factory_) {
        // An error here prints nothing; if no common service comes back, the old stamp stays in
        // force.
        JError ignored;
        CountedHandle<GetService> common = factory_->CreateGetService(ServiceId::kCommon, focus_, ignored);
        if (common.Get() != nullptr) stamp_ = Glue::StateTag(common.Get()->GetString(232), false);
    }
    gets_.clear();
    sets_.clear();
    factory_.reset();
}

void ServiceProbe::Step(const std::vector<std::string>& words) {
    // Comes first because it may replace stamp_, which is read below.
    EndStep();
    if (words.size() < 3 || words.size() > 4) throw std::invalid_argument("bad step");
    focus_ = Glue::Focus(words[2] == "-" ? "" : words[2]);
    // The flag belongs to this step alone: stamp_ itself is kept unflagged and its text is copied
    // into a new tag.
    const Glue::StateTag stamp(stamp_.ToString(), words.size() == 4 && words[3] == "flagged");
    JError error;
    factory_ = CreateServiceFactory(Glue::User(words[1]), focus_, stamp, error);
    // A null factory also fails the cast and prints as "null"; later lines of the step then stop
    // at the factory check in Run.
    const bool concrete = dynamic_cast<ConcreteServiceFactory*>(factory_.get()) != nullptr;
    out_.push_back(std::string("factory ") + (concrete ? "concrete" : "null") + " " + std::to_string(error.GetCode()));
}

// The handle is stored even when it is empty, so a failed creation is tried and reported once per
// step and later lines get the same null.
GetService* ServiceProbe::GetSide(int serviceId) {
    auto at = gets_.find(serviceId);
    if (at == gets_.end()) {
        JError error;
        at = gets_.emplace(serviceId, factory_->CreateGetService(serviceId, focus_, error)).first;
        out_.push_back("get " + std::to_string(serviceId) + " error " + std::to_string(error.GetCode()));
    }
    return at->second.Get();
}

// Keeps its own map, since one service id can have both a Get and a Set side.
SetService* ServiceProbe::SetSide(int serviceId) {
    auto at = sets_.find(serviceId);
    if (at == sets_.end()) {
        JError error;
        at = sets_.emplace(serviceId, factory_->CreateSetService(serviceId, focus_, error)).first;
        out_.push_back("set " + std::to_string(serviceId) + " error " + std::to_string(error.GetCode()) +
                       (at->second.Get() == nullptr ? " empty" : ""));
    }
    return at->second.Get();
}

void ServiceProbe::Focus(const std::vector<std::string>& words) {
    GetService* service = GetSide(std::stoi(words[1]));
    // The cast yields null both for a missing service and for one that is not a Focussable, so the
    // two print alike.
    auto* focussable = dynamic_cast<Focussable*>(service);
    if (focussable == nullptr) {
        out_.push_back("not focussable");
        return;
    }
    focussable->SetFocus(words[2]);
}

void ServiceProbe::Get(const std::vector<std::string>& words) {
    GetService* service = GetSide(std::stoi(words[1]));
    const int kind = std::stoi(words[2]);
    const int id = std::stoi(words[3]);
    std::string value;
    // Null is tested ahead of the kind, so without a service even an unknown kind prints "no
    // service".
    if (service == nullptr)
        value = "no service";
    else if (kind == 1)
        value = Join(service->GetIntList(id));
    else if (kind == 2)
        value = std::to_string(service->GetInt(id));
    else if (kind == 3)
        value = Join(service->GetQuadList(id));
    else if (kind == 4)
        value = std::to_string(service->GetQuad(id));
    else if (kind == 5)
        value = Join(service->GetPercentList(id));
    else if (kind == 6)
        value = std::to_string(service->GetPercent(id));
    else if (kind == 7)
        value = Join(service->GetStringList(id));
    else if (kind == 8)
        value = service->GetString(id);
    else
        throw std::invalid_argument("bad kind " + words[2]);
    out_.push_back(words[1] + " " + words[2] + " " + words[3] + " = " + value);
}

void ServiceProbe::Set(const std::vector<std::string>& words) {
    const int serviceId = std::stoi(words[1]);
    SetService* service = SetSide(serviceId);
    const int command = std::stoi(words[2]);
    const int kind = std::stoi(words[3]);
    const std::string value = words.size() == 5 ? words[4] : "";
    // Printed before the null check, so a command to a missing service still leaves its line.
    out_.push_back("run " + words[1] + " " + words[2] + " " + words[3] +
                   (value.empty() ? "" : " " + (IsSecret(serviceId, command) ? std::string("***") : value)));
    if (service == nullptr) return;
    RecordingReceiver receiver;
    switch (kind) {
        case 1: service->Set(command, receiver); break;
        case 2: service->Set(command, Option::EnChoice{std::stoi(value)}, receiver); break;
        case 3: service->Set(command, (unsigned long long)std::stoull(value), receiver); break;
        case 4: service->Set(command, Numbers<unsigned long long>(value), receiver); break;
        case 5: {
            // "75,25" becomes Percent{75, 25} in the order written; any other count of numbers
            // throws before the service is called.
            const std::vector<unsigned> parts = Numbers<unsigned>(value);
            if (parts.size() != 2) throw std::invalid_argument("a percentage pair is two numbers");
            service->Set(command, Unit::Percent{std::uint8_t(parts[0]), std::uint8_t(parts[1])}, receiver);
            break;
        }
        case 6: service->Set(command, (unsigned short)std::stoul(value), receiver); break;
        case 7: service->Set(command, Texts(value), receiver); break;
        case 8: service->Set(command, value, receiver); break;
        default: throw std::invalid_argument("bad kind " + words[3]);
    }
    for (std::string event : receiver.events) {
        // The hook of a secret command shows no value.
        if (IsSecret(serviceId, command) && event.rfind("hook", 0) == 0) {
            // Looks for the second space: "hook8 62 abc" is cut after the 62 and becomes "hook8 62
            // ***". An event without a second space has no value to hide and stays whole.
            const std::size_t space = event.find(' ', event.find(' ') + 1);
            if (space != std::string::npos) event = event.substr(0, space) + " ***";
        }
        out_.push_back("  " + event);
    }
}

}  // namespace Service::Testing
