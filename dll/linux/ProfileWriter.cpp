// Rewriting one key of a profile file.
#include "ProfileWriter.h"

#include <errno.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "OsSetup.h"

namespace {

// Edits a profile in memory and writes it back in place: the text is read whole, split into lines,
// edited as a vector and written over the same open file. WritePrivateProfileString first tries to
// create the file, and only an existing one goes through the reading and editing steps. The lock
// is taken before the read and the same File does the write, so the edit is based on text read
// under the lock. Both WriteINIFile forms end in the same write, cut and close.
constexpr const char* kWhiteSpace = " \t\r\n\v\f";
constexpr const char* kLineEnd = "\r\n";

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(kWhiteSpace);
    if (first == std::string::npos) return {};
    // A first character was found, so the search from the end succeeds too. For "  trustmode "
    // first is 2 and the last is 10, which gives 10 - 2 + 1 = 9 characters.
    return text.substr(first, text.find_last_not_of(kWhiteSpace) - first + 1);
}

// A section line begins with "[" (after white space, as the web server reads it).
bool IsSectionLine(const std::string& line) {
    const size_t first = line.find_first_not_of(kWhiteSpace);
    return first != std::string::npos && line[first] == '[';
}

bool IsKeyLine(const std::string& line, const std::string& key) {
    const size_t equals = line.find('=');
    if (equals == std::string::npos) return false;
    const std::string name = Trim(line.substr(0, equals));
    // The sizes must agree first: strncasecmp looks at key.size() characters only and would accept
    // a longer name that begins with the key.
    return name.size() == key.size() && strncasecmp(name.c_str(), key.c_str(), key.size()) == 0;
}

std::string Cut(std::string line) {
    // The limit counts bytes and applies to lines built here; lines taken from the file are copied
    // at full length.
    if (line.size() > kProfileLineLimit) line.resize(kProfileLineLimit);
    return line;
}

bool ReadWhole(Pvx::FileIo::File& file, std::string& text) {
    if (!file.SetOffSet(0)) return false;
    char buffer[8192];
    for (;;) {
        const ssize_t got = file.Read(buffer, sizeof buffer);
        // A read interrupted by a signal is repeated; another error fails the whole edit, so a
        // partly read text is never written back.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        text.append(buffer, static_cast<size_t>(got));
    }
}

}  // namespace

std::vector<std::string> SplitProfileLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return lines;
}

std::vector<std::string> EditProfileLines(const std::vector<std::string>& lines, const std::string& section,
                                          const std::string& key, const std::optional<std::string>& value) {
    std::vector<std::string> out;
    bool inSection = false, sectionFound = false, keyFound = false, keyInThisSection = false;
    size_t sectionEnd = 0;                // in out: after the current section's last non-blank line
    size_t insertAt = std::string::npos;  // the end of the first section found
    auto endSection = [&] {
        // Only the first matching section sets the insert position, so with repeated sections a
        // missing key goes into the first one.
        if (inSection && insertAt == std::string::npos) insertAt = sectionEnd;
    };
    for (const std::string& line : lines) {
        if (IsSectionLine(line)) {
            endSection();
            inSection = line.find(section) != std::string::npos;
            out.push_back(line);
            if (inSection) {
                sectionFound = true;
                keyInThisSection = false;
                sectionEnd = out.size();
            }
            continue;
        }
        // Only the first key line of each matching section is replaced or dropped; a repeat within
        // the same section is copied like other lines. The flag starts again at each matching
        // header, while keyFound holds for the whole file.
        if (inSection && !keyInThisSection && IsKeyLine(line, key)) {
            keyInThisSection = keyFound = true;
            if (value) {
                out.push_back(Cut(key + "=" + *value));
                sectionEnd = out.size();
            }
            continue;
        }
        out.push_back(line);
        // Blank lines don't move the end, so a new key lands before the gap that precedes the next
        // section. With the header, "A=1" and a blank line, sectionEnd stays 2 and the key is
        // inserted at index 2.
        if (inSection && !Trim(line).empty()) sectionEnd = out.size();
    }
    // The last section has no header after it to end it, so it is ended here; insertAt is
    // therefore set whenever sectionFound is.
    endSection();
    if (!value || keyFound) return out;
    if (sectionFound) {
        out.insert(out.begin() + static_cast<std::ptrdiff_t>(insertAt), Cut(key + "=" + *value));
    } else {
        // Header and key line form one element with a line end inside; the writer adds only the
        // final one.
        out.push_back(Cut("[" + section + "]" + kLineEnd + key + "=" + *value));
    }
    return out;
}

int WriteINIFile(const std::vector<std::string>& lines, Pvx::FileIo::File& file) {
    if (lines.empty()) return 1;
    std::string text;
    for (const std::string& line : lines) text += line + kLineEnd;
    // The cut comes after the write and removes the old tail when the new text is shorter; a
    // failed write skips it.
    const bool written = file.SetOffSet(0) && OsWriteAll(file, text.data(), text.size()) &&
                         ftruncate(file.Descriptor(), static_cast<off_t>(text.size())) == 0;
    // Closed in a statement of its own so that a failed write doesn't skip it; a write error may
    // also show up only at close.
    const bool closed = file.Close();
    return written && closed ? 1 : 0;
}

int WriteINIFile(const std::vector<std::string>& lines, const char* path) {
    if (lines.empty()) return 1;
    Pvx::FileIo::File file;
    bool created = false;
    if (!OsOpenOrCreate(file, path, 0600, created) || !OsIsRegularFile(file) || !OsLockFile(file)) return 0;
    return WriteINIFile(lines, file);
}

int WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path) {
    if (section == nullptr || key == nullptr) return 1;
    Pvx::FileIo::File file;
    // O_EXCL separates the two cases: success means a new file with nothing to read, EEXIST an
    // existing one to edit.
    if (file.Open(path, O_RDWR | O_CREAT | O_EXCL, 0600)) {
        // The umask also applies to the mode given to open: 0277 would leave 0400 of 0600, so the
        // mode is set again on the open file.
        if (fchmod(file.Descriptor(), 0600) != 0 || !OsLockFile(file)) return 0;
        if (value == nullptr) return file.Close() ? 1 : 0;  // the new file stays empty
        return WriteINIFile({Cut(std::string("[") + section + "]" + kLineEnd + key + "=" + value)}, file);
    }
    if (errno != EEXIST) return 0;
    // Asked before opening, because a process running as root can open a 0400 file for writing.
    if (!IsWrite(path)) {
        std::printf(kReadOnlyWarning, path);
        return 0;
    }
    std::string text;
    if (!file.Open(path, O_RDWR | kNoLinkFlags) || !OsIsRegularFile(file) || !OsLockFile(file) ||
        !ReadWhole(file, text))
        return 0;
    // An empty optional means removal, which differs from an empty string: that would write
    // "key=".
    std::optional<std::string> newValue;
    if (value != nullptr) newValue = value;
    return WriteINIFile(EditProfileLines(SplitProfileLines(text), section, key, newValue), file);
}

int OsSetPrivateProfileString(const char* section, const char* key, const char* value, int id) {
    const TavSetupString path(id);
    if (value != nullptr && value[0] == '\0') value = nullptr;
    // The result is turned round: the writer returns 1 for done, this function 0.
    return WritePrivateProfileString(section, key, value, path) == 1 ? 0 : 1;
}
