// A command receiver for the tests: it writes every hook call and error it
// hears as one line, in order.
#pragma once

#include <string>
#include <vector>

#include "base/JErrorReceiver.h"
#include "glue/JError.h"

namespace Service::Testing {

// Turns what a command reports into text lines that a test can compare as a whole. Each hook
// override makes a string of its value and hands it to Add with its own kind number, 1 to 8, while
// OnError writes its line directly. Both append to the same public vector, so hooks and errors
// stay in the order they came; nothing here clears it between commands.
class RecordingReceiver : public JErrorReceiver {
public:
    ~RecordingReceiver() override = default;
    void OnError(const JError& error) override {
        events.push_back("error " + std::to_string(error.GetCode()) + " '" + error.GetFocusKey() + "'");
    }

    std::vector<std::string> events;

protected:
    void OnCommand(int id) override { Add(1, id, ""); }
    void OnChoiceCommand(int id, const Option::EnChoice& v) override { Add(2, id, std::to_string(v.id)); }
    void OnNumberCommand(int id, const unsigned long long& v) override { Add(3, id, std::to_string(v)); }
    void OnNumberListCommand(int id, const std::vector<unsigned long long>& v) override {
        std::string text;
        // The comma goes in front of every number but the first: 3, 5 and 8 become "3,5,8".
        for (unsigned long long n : v) text += (text.empty() ? "" : ",") + std::to_string(n);
        Add(4, id, text);
    }
    void OnPercentCommand(int id, const Unit::Percent& v) override {
        Add(5, id, std::to_string(v.first) + "/" + std::to_string(v.second));
    }
    void OnShortCommand(int id, const unsigned short& v) override { Add(6, id, std::to_string(v)); }
    void OnTextListCommand(int id, const std::vector<std::string>& v) override {
        std::string text;
        for (const std::string& s : v) text += (text.empty() ? "" : ",") + s;
        Add(7, id, text);
    }
    void OnTextCommand(int id, const std::string& v) override { Add(8, id, v); }

private:
    void Add(int kind, int id, const std::string& value) {
        // An empty value leaves out the last blank too: kind 1 with id 7 gives "hook1 7", and kind
        // 5 with 50/100 gives "hook5 7 50/100".
        events.push_back("hook" + std::to_string(kind) + " " + std::to_string(id) + (value.empty() ? "" : " " + value));
    }
};

}  // namespace Service::Testing
