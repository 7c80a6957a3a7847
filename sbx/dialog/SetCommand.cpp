/*
 * Decides from the form of a text which kind of command it becomes, and passes a command's id and
 * value to the service. MakeCommandFromText only turns a name into an id; MakeCommand then tries
 * its rules in a fixed order. The readers return nothing on a mismatch instead of throwing, so the
 * next rule gets its turn, and the text rule at the end takes whatever is left.
 */
#include "dialog/SetCommand.h"

#include <cstdint>
#include <optional>

#include "base/JErrorReceiver.h"
#include "base/SetService.h"
#include "glue/HTTPStringDictionary.h"
#include "glue/TextUtilities.h"

namespace Glue {

SetCommand::~SetCommand() = default;

void SetNoParametersCommand::Apply(Service::SetService& service, Service::JErrorReceiver& receiver) const {
    service.Set(id_, receiver);
}

template <class Value>
void SetParameterCommand<Value>::Apply(Service::SetService& service, Service::JErrorReceiver& receiver) const {
    service.Set(id_, value_, receiver);
}

// The template's Apply is defined in this file only, so a further value type needs a line here as
// well as in the header, or users of it will not link.
template class SetParameterCommand<Option::EnChoice>;
template class SetParameterCommand<unsigned long long>;
template class SetParameterCommand<std::vector<unsigned long long>>;
template class SetParameterCommand<Unit::Percent>;
template class SetParameterCommand<std::string>;

namespace {

bool AllDigits(const std::string& text, std::size_t from, std::size_t to) {
    // An empty run is not a number, which keeps "" and the missing half of a pair out.
    if (from >= to) return false;
    for (std::size_t i = from; i < to; ++i)
        if (!IsDecimalDigit(text[i])) return false;
    return true;
}

// The decimal value of a digit run; nothing when it does not fit 64 bits.
std::optional<unsigned long long> ReadRun(const std::string& text, std::size_t from, std::size_t to) {
    unsigned long long value = 0;
    for (std::size_t i = from; i < to; ++i) {
        const unsigned digit = static_cast<unsigned>(text[i] - '0');
        // Tests before multiplying, so nothing wraps. After 1844674407370955161 a digit 5 still
        // fits, but for 6 the limit drops to 1844674407370955160 and the run is refused.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

// Two digit runs, each at most 100, around exactly one other character.
std::optional<Unit::Percent> ReadPercentPair(const std::string& value) {
    std::size_t first = 0;
    while (first < value.size() && IsDecimalDigit(value[first])) ++first;
    if (first == 0 || first + 2 > value.size()) return std::nullopt;
    if (!AllDigits(value, first + 1, value.size())) return std::nullopt;
    const auto a = ReadRun(value, 0, first);
    const auto b = ReadRun(value, first + 1, value.size());
    // The bound applies to the value and not to the digit count, so leading zeros are fine; it
    // also makes the casts to 8 bits lossless.
    if (!a || !b || *a > 100 || *b > 100) return std::nullopt;
    return Unit::Percent{static_cast<std::uint8_t>(*a), static_cast<std::uint8_t>(*b)};
}

// Digit runs joined by single "+", a trailing "+" allowed.
std::optional<std::vector<unsigned long long>> ReadNumberList(const std::string& value) {
    if (value.empty() || !IsDecimalDigit(value[0])) return std::nullopt;
    std::vector<unsigned long long> numbers;
    std::size_t at = 0;
    while (at < value.size()) {
        std::size_t end = at;
        while (end < value.size() && IsDecimalDigit(value[end])) ++end;
        if (end == at) return std::nullopt;  // "++" or a character that is neither
        const auto number = ReadRun(value, at, end);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
        if (end < value.size() && value[end] != '+') return std::nullopt;
        // Steps over the "+". For "12+" this lands on the end of the text and the loop stops,
        // which is why a trailing "+" is allowed.
        at = end + 1;
    }
    return numbers;
}

}  // namespace

std::unique_ptr<SetCommand> MakeCommand(int commandId, const std::string& value) {
    if (value == "DEFAULT") return std::make_unique<SetNoParametersCommand>(commandId);
    const int choice = HTTPStringDictionary().GetChoiceId(value);
    if (choice != kUnknownChoiceId)
        return std::make_unique<SetParameterCommand<Option::EnChoice>>(commandId, Option::EnChoice{choice});
    // Must come before the list: "1+2" is a pair, while "101+2" fails the limit and becomes the
    // list 101, 2.
    if (const auto percent = ReadPercentPair(value))
        return std::make_unique<SetParameterCommand<Unit::Percent>>(commandId, *percent);
    if (AllDigits(value, 0, value.size())) {
        // A number too big for 64 bits falls through; the list reader refuses it as well, so it
        // ends as text.
        if (const auto number = ReadRun(value, 0, value.size()))
            return std::make_unique<SetParameterCommand<unsigned long long>>(commandId, *number);
    }
    if (auto numbers = ReadNumberList(value))
        return std::make_unique<SetParameterCommand<std::vector<unsigned long long>>>(commandId, std::move(*numbers));
    // A leading "*" forces text: "*17" matches no earlier rule and gives the text "17". Only one
    // star is dropped.
    const std::string text = !value.empty() && value[0] == '*' ? value.substr(1) : value;
    return std::make_unique<SetParameterCommand<std::string>>(commandId, text);
}

std::unique_ptr<SetCommand> MakeCommandFromText(const std::string& name, const std::string& value) {
    return MakeCommand(HTTPStringDictionary().GetCommandId(name), value);
}

}  // namespace Glue
