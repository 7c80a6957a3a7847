// The keyword dictionary interface: page tags, commands and choice values
// between their texts and their ids.
#pragma once

#include <string>

class StringDictionary {
public:
    virtual std::string GetPageTagText(int id) const = 0;
    virtual std::string GetCommandText(int id) const = 0;
    virtual std::string GetChoiceText(int id) const = 0;
    virtual int GetPageTagId(std::string text) const = 0;
    virtual int GetCommandId(std::string text) const = 0;
    virtual int GetChoiceId(std::string text) const = 0;
    virtual ~StringDictionary() = 0;
    virtual bool IsValid() const { return true; }
};

inline StringDictionary::~StringDictionary() = default;
