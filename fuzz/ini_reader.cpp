// Scripting input files as anyone may leave them: every pair has a key that is
// neither empty nor a comment, no pair holds a line break, and a file written
// back from the pairs reads as the same pairs.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "glue/OutputCallback.h"
#include "pages/writers/IniReader.h"
#include "pages/writers/PxCaptureWriter.h"

namespace {

void Check(bool good, const char* what) {
    if (good) return;
    std::fprintf(stderr, "%s\n", what);
    std::abort();
}

bool Trimmed(const std::string& text) {
    return text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' && text.back() != '\t');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    IniReader reader(stream);
    std::vector<IniReader::Pair> pairs(reader.Begin(), reader.End());
    for (const auto& [key, value] : pairs) {
        Check(!key.empty() && key.front() != ';', "an empty or comment key");
        Check(key.find('\n') == std::string::npos && value.find('\n') == std::string::npos, "a pair spans lines");
        Check(Trimmed(value), "a value keeps blanks");
    }
    // Settings written back read as the same pairs, with control bytes as "?".
    std::ostringstream file;
    Glue::OstreamOutputCallback out(file);
    PxIniWriter writer(out);
    std::vector<IniReader::Pair> expected;
    for (const auto& [key, value] : pairs) {
        if (key.find('=') != std::string::npos || !Trimmed(key)) continue;
        writer.WriteKeyValue(key, value);
        expected.emplace_back(PxIniWriter::OneLine(key), PxIniWriter::OneLine(value));
    }
    std::istringstream again(file.str());
    IniReader back(again);
    Check(std::vector<IniReader::Pair>(back.Begin(), back.End()) == expected, "written pairs read back otherwise");
    return 0;
}
