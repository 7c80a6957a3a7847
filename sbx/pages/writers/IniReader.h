// The reader of scripting files: setting lines "key= value", read whole into
// an ordered list of pairs. Sections come from the keys, not from headers.
#pragma once

#include <istream>
#include <string>
#include <utility>
#include <vector>

class IniReader {
public:
    using Pair = std::pair<std::string, std::string>;
    using Iterator = std::vector<Pair>::const_iterator;

    // Reads the stream from its start to its end; the stream is not kept.
    explicit IniReader(std::istream& stream);
    virtual ~IniReader() = default;
    virtual bool IsValid() const { return true; }

    // The pairs in file order, duplicates kept.
    Iterator Begin() const { return pairs_.begin(); }
    Iterator End() const { return pairs_.end(); }

    // The pair a line gives, or false when it gives none (a comment, a blank line).
    static bool ReadLine(const std::string& line, Pair& pair);

private:
    std::vector<Pair> pairs_;
    std::istream* stream_;
};
