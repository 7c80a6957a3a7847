// Command-line grammar of the main program: splits the joined command line into
// options and their arguments, validates them against a table of option words
// and calls the handler of the target object that each chosen word names.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

inline constexpr std::string_view kDefaultOptionMarkers = "/";
inline constexpr std::string_view kDefaultSeparators = " ";

template <class Target>
class CommandLineParser {
public:
    // A member operation of the target that takes the option's argument text and
    // returns the exit status; virtual operations dispatch on the dynamic class.
    using Handler = int (Target::*)(const std::string&);

    explicit CommandLineParser(std::string commandLine) : commandLine_(std::move(commandLine)) {}

    // A word registered twice keeps its first handler.
    void AddOption(const std::string& word, Handler handler) { optionTable_.emplace(word, handler); }
    void SetDefaultHandler(Handler handler) { defaultHandler_ = handler; }
    void SetErrorHandler(Handler handler) { errorHandler_ = handler; }
    void SetTarget(Target* target) { target_ = target; }
    void SetOptionMarkers(std::string markers) { markers_ = std::move(markers); }
    void SetSeparators(std::string separators) { separators_ = std::move(separators); }
    // A negative maximum means no limit.
    void SetMaximumOptions(int maximum) { maximumOptions_ = maximum; }

    int Dispatch() {
        if (commandLine_.empty() && defaultHandler_ != nullptr) {
            return Call(defaultHandler_, commandLine_);
        }
        if (!Tokenize() || !Validate()) {
            return errorHandler_ != nullptr ? Call(errorHandler_, commandLine_) : 0;
        }
        int result = 0;
        for (const auto& [word, handler] : optionTable_) {
            auto parsed = parsedOptions_.find(word);
            if (parsed != parsedOptions_.end()) {
                result = Call(handler, parsed->second);
            }
        }
        return result;
    }

private:
    bool IsMarker(char c) const { return markers_.find(c) != std::string::npos; }

    // A token runs up to the next separator; the next token starts at the next
    // character that is not one. A line that starts with a separator therefore
    // yields an empty first token.
    std::vector<std::string> Split() const {
        std::vector<std::string> tokens;
        std::size_t position = 0;
        for (;;) {
            const std::size_t end = commandLine_.find_first_of(separators_, position);
            tokens.push_back(commandLine_.substr(position, end - position));
            if (end == std::string::npos) {
                break;
            }
            position = commandLine_.find_first_not_of(separators_, end);
            if (position == std::string::npos) {
                break;
            }
        }
        return tokens;
    }

    // Fills the parsed options; false when an option word or a token is empty.
    bool Tokenize() {
        const std::vector<std::string> tokens = Split();
        const char separator = separators_.empty() ? ' ' : separators_.front();
        bool ok = true;
        std::size_t i = 0;
        while (i < tokens.size()) {
            if (tokens[i].empty()) {
                // Neither option nor argument: skip it so the walk always advances.
                ok = false;
                ++i;
                continue;
            }
            std::string word;
            if (IsMarker(tokens[i].front())) {
                word = tokens[i].substr(1);
                ++i;
            }
            std::string argument;
            while (i < tokens.size() && !tokens[i].empty() && !IsMarker(tokens[i].front())) {
                argument += tokens[i];
                argument += separator;
                ++i;
            }
            if (!argument.empty()) {
                argument.pop_back();
            }
            // A repeated word keeps its first argument.
            parsedOptions_.emplace(word, std::move(argument));
            if (word.empty()) {
                ok = false;
            }
        }
        return ok;
    }

    bool Validate() const {
        if (maximumOptions_ >= 0 && parsedOptions_.size() > static_cast<std::size_t>(maximumOptions_)) {
            return false;
        }
        for (const auto& parsed : parsedOptions_) {
            if (optionTable_.find(parsed.first) == optionTable_.end()) {
                return false;
            }
        }
        return true;
    }

    int Call(Handler handler, const std::string& argument) {
        return target_ != nullptr ? (target_->*handler)(argument) : 0;
    }

    std::string markers_{kDefaultOptionMarkers};
    std::string separators_{kDefaultSeparators};
    std::string commandLine_;
    int maximumOptions_ = -1;
    std::map<std::string, std::string> parsedOptions_;
    std::map<std::string, Handler> optionTable_;
    Target* target_ = nullptr;
    Handler defaultHandler_ = nullptr;
    Handler errorHandler_ = nullptr;
};
