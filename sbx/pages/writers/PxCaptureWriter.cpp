// The ini writer of the capture report.
#include "pages/writers/PxCaptureWriter.h"

#include <string_view>

namespace {

constexpr std::string_view kEquals = "=";
constexpr std::string_view kComment = ";";
constexpr std::string_view kBlank = " ";

}  // namespace

void PxIniWriter::WriteComment(const std::string& text) {
    std::string line(kComment);
    line += kBlank;
    line += OneLine(text);
    WriteLine(line);
}

// The key is cleaned like the value, so neither can break the line.
void PxIniWriter::WriteKeyValue(const std::string& key, const std::string& value) {
    std::string line = OneLine(key);
    line += kEquals;
    line += kBlank;
    line += OneLine(value);
    WriteLine(line);
}

void PxIniWriter::WriteKeyNumber(const std::string& key, std::uint32_t number) {
    WriteKeyValue(key, std::to_string(number));
}

// The title is not needed: every section ends with the same empty line, which IniReader skips.
void PxIniWriter::EndSection(const std::string&) { WriteEmptyLine(); }

std::string PxIniWriter::OneLine(std::string text) {
    for (char& c : text) {
        // Where char is signed, byte 0x80 would compare as -128, below 0x20, and be replaced; as
        // unsigned it passes unchanged.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return text;
}
