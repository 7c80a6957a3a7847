// The set-up program's profile (ini) writer: replaces, adds or removes one key line of a
// section and rewrites the whole file with CR LF line ends, under the whole-file lock the web
// server takes on the same files.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pvx/FileIo.h"

inline constexpr size_t kProfileLineLimit = 1023;

// The lines of a file's text: split at LF, one CR before it dropped; the empty remainder
// after the last line end is no line.
std::vector<std::string> SplitProfileLines(const std::string& text);

// Sets key in every "[section]" of lines (value) or removes its line (no value): a line is
// the key's line when the text before its first "=", trimmed, equals the key without regard
// to case; a key missing from the section goes after the section's last line, and a missing
// section is appended.
std::vector<std::string> EditProfileLines(const std::vector<std::string>& lines, const std::string& section,
                                          const std::string& key, const std::optional<std::string>& value);

// 1 done (also when there was nothing to do), 0 failed. A missing value removes the key. A
// new file gets mode 0600, as below.
int WritePrivateProfileString(const char* section, const char* key, const char* value, const char* path);

// Writes every line and CR LF over the file from its start and cuts it there, then closes it:
// 1 written (or nothing to write), 0 when a write or the close failed.
int WriteINIFile(const std::vector<std::string>& lines, Pvx::FileIo::File& file);
// The same for a path, opened and locked here. A missing file is created with mode 0600,
// whatever the umask, not the usual 0664: these files hold the login settings.
int WriteINIFile(const std::vector<std::string>& lines, const char* path);

// One key of a section in the file of a path id; an empty value removes it. 0 done, 1 failed.
int OsSetPrivateProfileString(const char* section, const char* key, const char* value, int id);
