// Form search among the home-page folder, the extension directory, the user's cache folder and
// the stored members of form archives, per language; translations from ".fmg" files.
#include "pages/FormSearch.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/ExtensionRegistry.h"
#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/ZymoStrings.h"
#include "core/WorkingSet.h"
#include "pages/PageEngine.h"

namespace {

constexpr uint32_t kCategorySearch = 0x4000000;
constexpr uint32_t kCategoryFound = 0xC000000;
// The fixed part of a ZIP local file header; the member's name, the extra field and the data
// follow it.
constexpr size_t kZipHeaderSize = 30;
constexpr uint32_t kZipLocalSignature = 0x04034B50;
constexpr size_t kCopyPiece = 4096;
// A longer name ends the scan of the archive, which keeps the name buffer in ScanArchive fixed in
// size.
constexpr size_t kMaxMemberName = 259;

int ConnectionNumber(const HTTPRequest* request) { return request != nullptr ? request->AcceptedSocket : -1; }

bool EndsWithCaseBlind(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// The name with a final ".htm" as ".frm", or empty when it has none.
std::string FormNameOf(const std::string& name) {
    if (!EndsWithCaseBlind(name, ".htm")) return std::string();
    return name.substr(0, name.size() - 4) + ".frm";
}

// The "/" after the folder is required, so "/srv/form2/x.htm" is not under "/srv/form". The folder
// must come without a trailing slash, which callers remove first.
bool Under(const std::string& path, const std::string& folder) {
    return !folder.empty() && path.size() > folder.size() &&
           strncasecmp(path.c_str(), folder.c_str(), folder.size()) == 0 && path[folder.size()] == '/';
}

// Compares whole steps between slashes: "/a/../b" has a parent step, while "/a..b" has none.
bool HasParentStep(const std::string& path) {
    for (size_t at = 0; at <= path.size();) {
        size_t slash = path.find('/', at);
        size_t end = slash == std::string::npos ? path.size() : slash;
        if (path.compare(at, end - at, "..") == 0) return true;
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    return false;
}

uint16_t Little16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// Built byte by byte, so neither the byte order nor the alignment of the buffer matters: 50 4B 03
// 04 gives 0x04034B50, the local header signature.
uint32_t Little32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

// read may return fewer bytes than asked for, so it is repeated until the buffer is full. An end
// of file before that counts as failure, which ends the scan at a cut-off header.
bool ReadFully(int fd, void* buffer, size_t size) {
    auto* p = static_cast<unsigned char*>(buffer);
    while (size > 0) {
        ssize_t n = ::read(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Copies count bytes from fd into a new private file; false when a read or write failed.
bool CopyMember(int fd, uint32_t count, const std::string& target) {
    // O_NOFOLLOW refuses a symbolic link in the target's place. The mode given here applies just
    // when the file is created, so the fchmod that follows also narrows a file that was already
    // there.
    int out = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) return false;
    ::fchmod(out, 0600);
    char piece[kCopyPiece];
    bool fine = true;
    while (count > 0) {
        size_t want = count < sizeof piece ? count : sizeof piece;
        ssize_t got = ::read(fd, piece, want);
        if (got <= 0) break;  // the archive ends early: what was there is the copy
        // A short write counts as failure, for instance on a full disk.
        if (::write(out, piece, static_cast<size_t>(got)) != got) {
            fine = false;
            break;
        }
        count -= static_cast<uint32_t>(got);
    }
    // close can be the first call to report a failed write, so its result counts too.
    if (::close(out) != 0) fine = false;
    return fine;
}

// Scans the archive's stored members for the wanted name; with copy the member goes into the
// user's cache folder. 1 when found (and copied when asked).
int ScanArchive(HTTPRequest* request, const char* archive, const char* member, const char* urlBase, bool copy,
                std::string* output) {
    if (archive == nullptr || member == nullptr) return 0;
    std::string wanted = member;
    while (!wanted.empty() && wanted[0] == '/') wanted.erase(0, 1);
    // A request for "x.htm" is also met by a stored "x.frm". Whichever of the two comes first in
    // the archive wins.
    std::string form = FormNameOf(wanted);
    if (wanted.empty()) return 0;
    int fd = ::open(archive, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    int found = 0;
    unsigned char header[kZipHeaderSize];
    while (ReadFully(fd, header, sizeof header)) {
        // Offset 8 is the compression method, and 0 means stored. The scan ends at the first
        // compressed member and also at the central directory, whose signature differs.
        if (Little32(header) != kZipLocalSignature || Little16(header + 8) != 0) break;
        // Offset 22 is the uncompressed size. For a stored member it is also the length of the
        // data, so it serves for skipping and for copying.
        uint32_t size = Little32(header + 22);
        size_t nameLength = Little16(header + 26);
        size_t extraLength = Little16(header + 28);
        // Tested before the name is read, because the length comes from the file and the buffer
        // holds 259 characters and the terminator.
        if (nameLength > kMaxMemberName) break;
        char name[kMaxMemberName + 1];
        if (!ReadFully(fd, name, nameLength)) break;
        name[nameLength] = '\0';
        // Skips the extra field, so the descriptor stands at the member's data; both the skip
        // below and CopyMember start from there.
        if (::lseek(fd, static_cast<off_t>(extraLength), SEEK_CUR) < 0) break;
        std::string text(name, nameLength);
        bool match = (text.size() == wanted.size() && strcasecmp(text.c_str(), wanted.c_str()) == 0) ||
                     (!form.empty() && text.size() == form.size() && strcasecmp(text.c_str(), form.c_str()) == 0);
        if (!match) {
            if (::lseek(fd, static_cast<off_t>(size), SEEK_CUR) < 0) break;
            continue;
        }
        // A member's name never leads out of the cache folder.
        if (HasParentStep(text) || text.find('\\') != std::string::npos) break;
        // When the caller's slot is already filled, it is enough to know that the member exists,
        // so no file is written.
        if (!copy) {
            found = 1;
            break;
        }
        std::string target = BuildUserCacheDirectory(request);
        std::string base = urlBase != nullptr ? urlBase : "/";
        // Keeps members of different extensions apart. With base "/mail" and member "a/x.htm" the
        // cache folder is followed by "mail/a/x.htm"; the base "/" adds nothing.
        if (base.size() > 1) target += (base[0] == '/' ? base.substr(1) : base) + "/";
        target += text;
        // The folders must exist before the copy. The copy is put on the request's temporary file
        // list and counted as found just when both steps succeed.
        if (VlmZymoBuildDirectory(target.c_str()) == 0 && CopyMember(fd, size, target)) {
            VlmZymoPushFileName(request, &request->TempFileList, target.c_str(), 1);
            if (output != nullptr) *output = target;
            found = 1;
        }
        break;
    }
    ::close(fd);
    return found;
}

bool CandidateExists(const char* candidate) {
    // Just a regular file counts, so a folder with the name of a form is not taken for one.
    struct stat status;
    return OSStat(candidate, &status) == 0 && S_ISREG(status.st_mode);
}

// Fills the slot, debug rows apart; the one check of CheckFile and CheckTranslateFile.
int CheckOne(HTTPRequest* request, const char* candidate, char* slot, const char* member, const char* urlBase) {
    if (candidate == nullptr || slot == nullptr) return 0;
    bool empty = slot[0] == '\0';
    std::string found;
    int exists;
    if (member != nullptr) {
        exists = ScanArchive(request, candidate, member, urlBase, empty, &found);
    } else {
        exists = CandidateExists(candidate) ? 1 : 0;
        found = candidate;
    }
    // A path that would not fit is not stored at all, since a shortened one could name another
    // file.
    if (exists != 0 && empty && found.size() < kEnginePathSize) {
        std::snprintf(slot, kEnginePathSize, "%s", found.c_str());
    }
    return exists;
}

void Trace(const char* function, const HTTPRequest* request, const char* what, const std::string& text) {
    if (VlmZymoDebugCategoryOn(kCategorySearch)) {
        VlmZymoDebugPrint("%s[%d]: %s '%s'\n", function, ConnectionNumber(request), what, text.c_str());
    }
}

// Where a path lies: its part after the extension directory, the home-page folder or the user's
// cache folder (then the URL base counts as "/" and cached is set). False when in none.
bool RelativePart(const HTTPRequest* request, const std::string& directory, const std::string& path,
                  std::string* relative, bool* cached) {
    *cached = false;
    std::string homepage = ConfigurationBase(request) + "/homepage";
    std::string cache = GetUserPortDirectory(request);
    // The first folder that contains the path wins, so the extension directory comes before the
    // home-page and cache folders when they lie inside each other.
    const std::string* folders[] = {&directory, &homepage, &cache};
    for (const std::string* folder : folders) {
        // The part keeps its leading slash: with the folder "/srv/ext", the path
        // "/srv/ext/a/x.htm" gives "/a/x.htm". Callers rely on this when they join folder and
        // part.
        if (!Under(path, *folder)) continue;
        *relative = path.substr(folder->size());
        *cached = folder == &cache;
        return true;
    }
    return false;
}

// The archives of the URL base (its entries of the server's archive list).
std::vector<std::string> ArchivesOf(const HTTPRequest* request, const std::string& urlBase) {
    std::vector<std::string> names;
    if (request->Server == nullptr) return names;
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    for (const ZymoArchive* a = request->Server->Archives; a != nullptr; a = a->Next) {
        if (a->ExtensionName != nullptr && a->ArchiveName != nullptr &&
            strcasecmp(a->ExtensionName, urlBase.c_str()) == 0)
            names.emplace_back(a->ArchiveName);
    }
    return names;
}

// A home-page copy listed as having a newer file in the extension base, unchanged since start-up.
bool StaleHomePageCopy(const HTTPRequest* request, const char* path) {
    if (request->Server == nullptr) return false;
    size_t length = std::strlen(path);
    uint32_t recorded = 0;
    bool listed = false;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (const ZymoHomePageFile* f = request->Server->NewerFiles; f != nullptr; f = f->Next) {
            if (f->Name != nullptr && f->Length == length && strcasecmp(f->Name, path) == 0) {
                recorded = f->Time;
                listed = true;
                break;
            }
        }
    }
    if (!listed) return false;
    struct stat status;
    // A copy that can no longer be read does not count as stale.
    return OSStat(path, &status) == 0 && static_cast<uint32_t>(status.st_mtime) <= recorded;
}

void WriteSearchRow(IsapiECB* ecb, ZymoTagWriter writer, const std::string& candidate, bool found) {
    std::string shown = HtmlEscaped(candidate);
    if (found) {
        writer(ecb, "<tr> <td><b>%s</b> </td>", shown.c_str());
        writer(ecb, "%s", " <td> <b><!=FileFound>Found<!/FileFound></b> </td> </tr>\r\n");
    } else {
        writer(ecb, "<tr> <td>%s </td>", shown.c_str());
        writer(ecb, "%s", " <td> <!=FileNotFound>Not Found<!/FileNotFound> </td> </tr>\r\n");
    }
}

}  // namespace

// Checks one candidate and, with a writer, adds its row to the search table. The row tells what
// was found at this place even when an earlier candidate already fills the slot. An archive is
// shown with its member in brackets.
int CheckFile(HTTPRequest* request, const char* candidate, char* slot, const char* member, const char* urlBase,
              ZymoTagWriter writer, int mode) {
    int found = CheckOne(request, candidate, slot, member, urlBase);
    if (found != 0) Trace("CheckFile", request, "found", candidate);
    if (writer != nullptr && mode != -1 && request != nullptr && request->Ecb != nullptr) {
        std::string shown = candidate != nullptr ? candidate : "";
        if (member != nullptr) shown += std::string(" [") + member + "]";
        WriteSearchRow(request->Ecb, writer, shown, found != 0);
    }
    return found;
}

// The same check for translation files, without a table row.
int CheckTranslateFile(HTTPRequest* request, const char* candidate, char* slot, const char* member,
                       const char* urlBase) {
    int found = CheckOne(request, candidate, slot, member, urlBase);
    if (found != 0) Trace("CheckTranslateFile", request, "found", candidate);
    return found;
}

int ExtractArchiveMember(HTTPRequest* request, const char* archive, const char* member, const char* urlBase,
                         std::string* output) {
    if (request == nullptr) return 0;
    // Asks for a copy in any case, so unlike a search with a filled slot a match is extracted
    // here.
    return ScanArchive(request, archive, member, urlBase, true, output);
}

// Splits the mapped path into folder and relative part, then looks for that part per language in
// the home-page folder and the extension's own directory. Each has its own slot, and the choice
// between the two is made at the end. The path is replaced when a file was chosen and else stays
// as it was.
int VlmZymoSearchHtmlForm(IsapiECB* ecb, const ZYMOIsapiReference* extension, char* path, char* relative, char* urlBase,
                          int* htmPosition, int* cacheFlag, ZymoTagWriter writer, int mode) {
    // Set before the first return, so a caller reads defined values after each outcome.
    if (htmPosition != nullptr) *htmPosition = -1;
    if (cacheFlag != nullptr) *cacheFlag = 0;
    // Comes before the null checks, because the description call passes neither a path nor an
    // extension.
    if (writer != nullptr && mode == -1) {
        writer(ecb, "%s", "</pre>Display the directory search paths for the target of a URL.<pre>");
        return 0;
    }
    if (ecb == nullptr || ecb->ConnID == nullptr || path == nullptr) return 0;
    HTTPRequest* request = ecb->ConnID;
    if (extension == nullptr) extension = request->Extension;
    std::string file = path;
    std::string directory = extension != nullptr ? extension->UrlBase : "";
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    std::string base = extension != nullptr && extension->Name[0] != '\0' ? extension->Name : "/";
    Trace("VlmZymoSearchHtmlForm", request, "form", file);

    std::string part;
    bool cached = false;
    bool inside = RelativePart(request, directory, file, &part, &cached);
    if (cached) base.assign(1, '/');  // assign: operator= of a literal draws a false -Wrestrict here
    if (!inside) {
        // A path outside every form folder stays as it is.
        size_t slash = file.rfind('/');
        part = slash == std::string::npos ? "/" + file : file.substr(slash);
    }
    // Both exits that have a relative part hand out the results here. It captures by reference, so
    // it gives the values at the time of the call. For "/a/index.htm" the position is 8, and
    // without ".htm" it is -1.
    auto give = [&] {
        if (relative != nullptr) std::snprintf(relative, kEnginePathSize, "%s", part.c_str());
        if (urlBase != nullptr) std::snprintf(urlBase, kEnginePathSize, "%s", base.c_str());
        size_t htm = part.find(".htm");
        if (htmPosition != nullptr) *htmPosition = htm == std::string::npos ? -1 : static_cast<int>(htm);
        if (cacheFlag != nullptr) *cacheFlag = cached ? 1 : 0;
    };
    if (writer != nullptr) {
        writer(ecb, "%s",
               "<table border=1 cellpadding=2>\r\n<tr> <td><b><!=MappedFile>Mapped File:<!/MappedFile></b> </td>");
        writer(ecb, " <td>%s </td> </tr>\r\n", HtmlEscaped(file).c_str());
    }
    // No search is made for such a path; the caller gets its last step as the relative part, and
    // the path is left unchanged.
    if (!inside) {
        give();
        if (writer != nullptr) writer(ecb, "%s", "</table>\r\n");
        return 0;
    }
    Trace("VlmZymoSearchHtmlForm", request, "RequestedFile", part);

    std::vector<std::string> languages;
    std::string language = request->Language != nullptr ? request->Language : "";
    // The order is the order of preference: for "DEU" the folders "/DEU", "/ENG" and then the one
    // without a language. A language that begins with ENG is not added, since "/ENG" follows
    // anyway.
    if (!language.empty() && strncasecmp(language.c_str(), "ENG", 3) != 0) languages.push_back("/" + language);
    languages.push_back("/ENG");
    languages.emplace_back();

    std::string configuration = ConfigurationBase(request);
    std::string cache = GetUserPortDirectory(request);
    // The home-page folder holds a subfolder for each extension base, while the extension's
    // directory already is that base. With base "/mail", "/x.htm" in DEU is
    // "homepage/DEU/mail/x.htm" in the one and "DEU/x.htm" in the other.
    std::string prefix = base == "/" ? "" : base;
    std::string formPart = part.find(".htm") != std::string::npos ? FormNameOf(part) : std::string();
    std::vector<std::string> archives = ArchivesOf(request, base);
    char home[kEnginePathSize] = "";
    char own[kEnginePathSize] = "";
    // Without a debug table a candidate whose slot is filled is not looked at: every look is a
    // file-system call of the request.
    auto check = [&](const std::string& candidate, char* slot, const char* member) {
        if (slot[0] != '\0' && writer == nullptr) return;
        CheckFile(request, candidate.c_str(), slot, member, base.c_str(), writer, mode);
    };
    // Nothing lies in a language folder that is not there: one look at the folder spares a look
    // at each of its candidates (the debug table still shows every candidate).
    auto folderThere = [&](const std::string& folder, const char* slot) {
        if (writer != nullptr) return true;
        struct stat status;
        return slot[0] == '\0' && OSStat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    };
    for (const std::string& l : languages) {
        // One filled slot does not end the search, so a home-page file in the user's language can
        // meet an own file in English in the choice below.
        if (home[0] != '\0' && own[0] != '\0') break;
        // The requested name is tried before its ".frm" form, and because a filled slot is kept,
        // "x.htm" wins over "x.frm" in the same folder.
        std::vector<std::string> names = {part};
        if (!formPart.empty()) names.push_back(formPart);
        std::string homeFolder = configuration + "/homepage" + l;
        std::string ownFolder = directory + l;
        bool homeThere = l.empty() || folderThere(homeFolder, home);
        bool ownThere = l.empty() || directory.empty() || folderThere(ownFolder, own);
        for (const std::string& name : names) {
            if (homeThere) check(homeFolder + prefix + name, home, nullptr);
            if (!directory.empty() && ownThere) check(ownFolder + name, own, nullptr);
            // The cache folder has no language folders, so it is looked at in the last round. It
            // shares the slot of the extension's own files.
            if (l.empty() && cached) check(cache + name, own, nullptr);
        }
        // Archives come after the loose files of the same language, so a loose file wins over a
        // stored member. The requested name alone is passed, because the archive scan tries the
        // ".frm" form itself.
        for (const std::string& archive : archives) {
            if (homeThere) check(homeFolder + prefix + "/" + archive, home, part.c_str());
            if (!directory.empty() && ownThere) check(ownFolder + "/" + archive, own, part.c_str());
        }
    }

    std::string choice;
    // With both found the home-page file normally wins, as the local replacement of the
    // extension's own. There are two exceptions: it is a plain ".htm" while the extension has a
    // ".frm", or it is a stale copy.
    if (home[0] != '\0' && own[0] != '\0') {
        std::string h = home;
        std::string e = own;
        if (EndsWithCaseBlind(h, ".htm") && EndsWithCaseBlind(e, ".frm")) {
            choice = e;
        } else {
            choice = StaleHomePageCopy(request, home) ? e : h;
        }
    } else {
        choice = home[0] != '\0' ? home : own;
    }
    // ".htm" and ".frm" are equally long, so the tail fits for either. When "/x.htm" was asked for
    // and "x.frm" chosen, the part becomes "/x.frm", and the position reported for ".htm" is -1.
    if (!choice.empty()) {
        // The relative part is the tail of the chosen path, as long as it was.
        if (choice.size() >= part.size()) part = choice.substr(choice.size() - part.size());
        std::snprintf(path, kEnginePathSize, "%s", choice.c_str());
        Trace("VlmZymoSearchHtmlForm", request, "found", choice);
    } else if (VlmZymoDebugCategoryOn(kCategorySearch)) {
        VlmZymoDebugPrint("VlmZymoSearchHtmlForm[%d]: no file\n", ConnectionNumber(request));
    }
    // Must come after the part was taken from the chosen file, or the caller would get the name
    // that was asked for and not the one that was found.
    give();
    if (writer != nullptr) {
        writer(ecb, "%s", "<tr> <td><b><!=SelectedFile>Selected File:<!/SelectedFile></b> </td>");
        writer(ecb, " <td>%s </td> </tr>\r\n", HtmlEscaped(path).c_str());
        writer(ecb, "%s",
               "<tr> <td colspan=2><form method=GET>URL: <input type=text name=Url size=60> "
               "<input type=submit value=Search></form> </td> </tr>\r\n</table>\r\n");
    }
    return 0;
}

namespace {

// A file name given after "=" in a tag: letters, digits, '_' and '-' only.
bool IsTranslationBaseName(const std::string& name) {
    // An empty name is refused as well: a tag such as "Title=" would otherwise look for a file
    // called just ".fmg".
    if (name.empty()) return false;
    for (char c : name) {
        // The cast is needed because isalnum is undefined for negative values, which plain char
        // may have for bytes above 127.
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '-') return false;
    }
    return true;
}

// The name of a "=" or "/" tag token: the text after the kind up to "=" or the final ">".
std::string SectionName(const char* token, size_t length) {
    // Removes the three characters at the start and the ">" at the end: "<!=FileFound>" has 13
    // characters and leaves the 9 of "FileFound". The length must be at least 4, which the caller
    // checks.
    std::string body(token + 3, length - 4);
    return body.substr(0, body.find('='));
}

}  // namespace

// Finds one translation file for the request's language and writes the text between "<!=Name>" and
// "<!/Name>" from it. Returns 1 when the section was met, even if it is empty, and 0 without a
// language, a file or the section.
int LookUpTranslation(IsapiECB* ecb, ZymoTagWriter writer, const char* extensionDirectory, const char* formPath,
                      const char* urlBase, const char* tagText) {
    if (ecb == nullptr || ecb->ConnID == nullptr || writer == nullptr || tagText == nullptr) return 0;
    HTTPRequest* request = ecb->ConnID;
    if (request->Language == nullptr || request->Language[0] == '\0') return 0;
    std::string language = request->Language;
    std::string text = tagText;
    std::string name;
    std::string fileName;
    std::string base;
    std::string directory = extensionDirectory != nullptr ? extensionDirectory : "";
    while (directory.size() > 1 && directory.back() == '/') directory.pop_back();
    size_t equal = text.find('=');
    // "Title=common" means the section "Title" of "common.fmg" under the given URL base. A plain
    // "Title" is looked up in the file that belongs to the form itself, so "/a/x.frm" leads to
    // "/a/x.fmg".
    if (equal != std::string::npos) {
        name = text.substr(0, equal);
        std::string given = text.substr(equal + 1);
        // Request text must not name files outside the folders.
        if (!IsTranslationBaseName(given)) return 0;
        fileName = "/" + given + ".fmg";
        base = urlBase != nullptr ? urlBase : "";
    } else {
        name = text;
        // The root extension "/" leaves the base empty, so no extra folder is added to the path.
        if (request->Extension != nullptr && std::strlen(request->Extension->Name) > 1) base = request->Extension->Name;
        bool cached = false;
        if (formPath == nullptr || !RelativePart(request, directory, formPath, &fileName, &cached)) return 0;
        std::string folder = "/" + language;
        // The form may itself come from a language folder, and the candidates below add that
        // folder again. "/DEU/x.frm" therefore becomes "/x.frm". The test for the slash keeps a
        // folder such as "/DEUX" from being cut.
        if (fileName.size() > folder.size() && strncasecmp(fileName.c_str(), folder.c_str(), folder.size()) == 0 &&
            fileName[folder.size()] == '/') {
            fileName.erase(0, folder.size());
        }
        if (EndsWithCaseBlind(fileName, ".frm")) fileName.replace(fileName.size() - 4, 4, ".fmg");
    }
    if (HasParentStep(fileName)) return 0;
    std::string prefix = base.size() > 1 ? base : "";
    std::string configuration = ConfigurationBase(request);
    char slot[kEnginePathSize] = "";
    // The home-page folder comes first, then the extension's directory, then the archives of both;
    // the first file found is the one that is read, and a section missing in it is not looked for
    // in the others.
    CheckTranslateFile(request, (configuration + "/homepage/" + language + prefix + fileName).c_str(), slot, nullptr,
                       nullptr);
    if (slot[0] == '\0' && !directory.empty()) {
        CheckTranslateFile(request, (directory + "/" + language + fileName).c_str(), slot, nullptr, nullptr);
    }
    if (slot[0] == '\0') {
        // The archive list names the root extension "/", while the base for building paths is
        // empty in that case.
        std::string archiveBase = base.empty() ? "/" : base;
        for (const std::string& archive : ArchivesOf(request, archiveBase)) {
            if (slot[0] != '\0') break;
            // On a match the slot names the extracted copy in the user's cache folder, so the
            // reading below is the same as for a loose file.
            CheckTranslateFile(request, (configuration + "/homepage/" + language + prefix + "/" + archive).c_str(),
                               slot, fileName.c_str(), archiveBase.c_str());
            if (slot[0] == '\0' && !directory.empty()) {
                CheckTranslateFile(request, (directory + "/" + language + "/" + archive).c_str(), slot,
                                   fileName.c_str(), archiveBase.c_str());
            }
        }
    }
    if (slot[0] == '\0') return 0;
    Trace("LookUpTranslation", request, "open", slot);

    // From here to CloseFileStream there is no return: the loop is left by break so that the
    // stream gets closed.
    ZymoFileStream* in = OpenFileStream(request, slot, "rb");
    if (in == nullptr) return 0;
    int result = 0;
    bool copying = false;
    std::vector<char> token(kTokenSize);
    for (;;) {
        size_t length = ReadHtmlToken(in, token.data(), token.size());
        if (length == 0) break;
        const char* t = token.data();
        // The length is tested first, since the later tests read the third and the last character
        // of the token.
        bool tag = length >= 4 && t[0] == '<' && t[1] == '!' && t[length - 1] == '>' && (t[2] == '=' || t[2] == '/');
        if (tag) {
            std::string section = SectionName(t, length);
            if (section.size() == name.size() && strcasecmp(section.c_str(), name.c_str()) == 0) {
                result = 1;
                // The opening tag starts the copying, and the closing tag of the same name ends
                // the reading, so a second section of that name later in the file is not used.
                copying = t[2] == '=';
                if (!copying) break;
            }
            continue;  // sections of other names are not part of the text
        }
        // Text outside the wanted section is read and dropped. The length limits what is written
        // to this token, because the buffer is reused for each one.
        if (copying) writer(ecb, "%.*s", static_cast<int>(length), t);
    }
    CloseFileStream(in);
    if (result != 0 && VlmZymoDebugCategoryOn(kCategoryFound)) {
        VlmZymoDebugPrint("LookUpTranslation[%d]: %s in %s\n", ConnectionNumber(request), name.c_str(), slot);
    }
    return result;
}
