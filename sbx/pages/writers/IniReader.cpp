// Line syntax of scripting files: only blanks and tabs are trimmed, so a
// carriage return stays at the end of its line's value; a ";" starts a
// comment only at the start of a key.
#include "pages/writers/IniReader.h"

#include <cstddef>

namespace {

constexpr const char* kBlanks = " \t";

}  // namespace

IniReader::IniReader(std::istream& stream) : stream_(&stream) {
    // Read from the start to the end whatever the stream's position, so a
    // stream that cannot seek (a pipe) still gives all it holds.
    stream_->clear();
    if (stream_->tellg() != std::istream::pos_type(-1)) stream_->seekg(0, std::ios::beg);
    // Through read(), which turns a failing read (a folder) into the stream's
    // state instead of an exception; what was read before it stays.
    std::string text;
    char buffer[4096];
    while (stream_->read(buffer, sizeof buffer) || stream_->gcount() > 0) {
        text.append(buffer, static_cast<std::size_t>(stream_->gcount()));
        if (!*stream_) break;
    }
    if (text.empty()) return;
    text += '\n';

    std::string::size_type start = 0;
    while (start <= text.size()) {
        std::string::size_type stop = text.find('\n', start);
        if (stop == std::string::npos) stop = text.size();
        Pair pair;
        if (ReadLine(text.substr(start, stop - start), pair)) pairs_.push_back(std::move(pair));
        start = stop + 1;
    }
}

bool IniReader::ReadLine(const std::string& line, Pair& pair) {
    const std::string::size_type equals = line.find('=');
    std::string key;
    std::string value;
    if (equals == std::string::npos) {
        const std::string::size_type first = line.find_first_not_of(kBlanks);
        if (first != std::string::npos) key = line.substr(first);
    } else {
        if (equals == 0) {
            key = line;
        } else {
            const std::string::size_type first = line.find_first_not_of(kBlanks);
            if (first < equals) {
                const std::string::size_type last = line.find_last_not_of(kBlanks, equals - 1);
                key = line.substr(first, last - first + 1);
            }
        }
        const std::string::size_type first = line.find_first_not_of(kBlanks, equals + 1);
        if (first != std::string::npos) {
            const std::string::size_type last = line.find_last_not_of(kBlanks);
            value = line.substr(first, last - first + 1);
        }
    }
    if (key.empty() || key.front() == ';') return false;
    pair = {std::move(key), std::move(value)};
    return true;
}
