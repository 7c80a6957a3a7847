// Uploads of multipart form data (server-support code 2014).
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "config/ServerConfigFile.h"
#include "core/DebugLog.h"
#include "core/OSLayer.h"
#include "core/HttpRequest.h"
#include "core/ExtensionControlBlock.h"
#include "pages/PageEngine.h"
#include "root/RootExtension.h"

namespace {

// Bounds the memory one line can take. Content without line ends passes through in pieces of this
// size.
constexpr size_t kLineLimit = 2048;
constexpr uint32_t kNotStored = 11;
constexpr uint32_t kOverwriteReadOnly = 1;
constexpr uint32_t kMakeReadOnly = 2;
constexpr mode_t kUploadMode = 0644;
constexpr int kOpenWaitSeconds = 3;

// Lines of the body (each with its line end, at most kLineLimit bytes), refilled as needed.
class LineReader {
public:
    // Only a reference to the source is kept, so the source must outlive the reader.
    explicit LineReader(const ByteSource& source) : source_(source) {}
    bool Next(std::string* line) {
        line->clear();
        while (line->size() < kLineLimit) {
            // The last line may lack a line end. It is still returned once, and the next call asks
            // the source again, which must then answer 0 again.
            if (at_ == buffer_.size() && !Fill()) return !line->empty();
            char c = buffer_[at_++];
            line->push_back(c);
            if (c == '\n') return true;
        }
        // The limit was reached before a line end; the rest of the line comes with the next call.
        return true;
    }

private:
    bool Fill() {
        buffer_.resize(8192);
        size_t got = source_(buffer_.data(), buffer_.size());
        buffer_.resize(got);
        at_ = 0;
        return got > 0;
    }
    const ByteSource& source_;
    std::vector<char> buffer_;
    size_t at_ = 0;
};

// Returns the text between the first pair of double quotes after the key, or "" when the key or
// either quote is missing. The key is matched in any case.
std::string QuotedValue(const std::string& line, const char* key) {
    const char* found = nullptr;
    // The key must not be the tail of a longer one ("filename=" holds "name=").
    for (const char* at = line.c_str(); (at = strcasestr(at, key)) != nullptr; ++at) {
        if (at == line.c_str() || at[-1] == ' ' || at[-1] == ';' || at[-1] == '\t') {
            found = at;
            break;
        }
    }
    if (found == nullptr) return "";
    const char* open = std::strchr(found, '"');
    if (open == nullptr) return "";
    const char* close = std::strchr(open + 1, '"');
    if (close == nullptr) return "";
    return std::string(open + 1, close);
}

bool EndsLine(const std::string& line, const std::string& text) { return line == text + "\r\n" || line == text + "\n"; }

// The part being stored. An fd of -1 means that none is open, which Finish and the content loop
// both test.
struct OpenFile {
    int fd = -1;
    std::string path;
    bool wasReadOnly = false;
    long length = 0;
};

// Closes the current part and records it in the outcome. Without an open file it does nothing, so
// it can be called at each boundary and again at the end. With several stored parts, StoredPath
// ends up as the last one.
void Finish(OpenFile* file, uint32_t flags, int connection, MultipartOutcome* outcome) {
    if (file->fd < 0) return;
    // The line end before the boundary belongs to the boundary.
    long length = file->length >= 2 ? file->length - 2 : 0;
    // The full length was already written, so the trailing two bytes are cut off here: 20 bytes
    // written become 18. If that fails, the log shows the uncut length.
    if (ftruncate(file->fd, length) != 0) length = file->length;
    VlmZymoDebugPrint("ProcessMultiFormData[%d]: '%s', length %ld\n", connection, file->path.c_str(), length);
    if ((flags & kMakeReadOnly) != 0 || file->wasReadOnly) fchmod(file->fd, 0444);
    ::close(file->fd);
    outcome->StoredPath = file->path;
    ++outcome->StoredCount;
    *file = OpenFile{};
}

// Opens the part's file, never through a link; -1 when it may not or cannot be written.
int OpenTarget(const std::string& path, uint32_t flags, bool* wasReadOnly, int connection) {
    struct stat status {};
    *wasReadOnly = false;
    // lstat looks at the link itself, so a link is no regular file here and is refused, whatever
    // it points to.
    if (lstat(path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode)) return -1;
        if ((status.st_mode & S_IWUSR) == 0) {
            if ((flags & kOverwriteReadOnly) == 0) return -1;
            *wasReadOnly = true;
            // Opening for writing would fail for an ordinary user without the write bit. Finish
            // takes it away again through wasReadOnly.
            chmod(path.c_str(), kUploadMode);
        }
    }
    // O_NOFOLLOW repeats the link check at the moment of opening, since the path may have changed
    // after lstat.
    int fd = VlmZymoOpenSharedFileWithWait(path.c_str(), O_CREAT | O_RDWR | O_NOFOLLOW, kLockWrite, kUploadMode,
                                           kOpenWaitSeconds);
    if (fd < 0) return -1;
    // The check is made on the opened descriptor, and the old content is cut only once that has
    // passed.
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || ftruncate(fd, 0) != 0) {
        ::close(fd);
        VlmZymoDebugPrint("ProcessMultiFormData[%d]: '%s' is no regular file\n", connection, path.c_str());
        return -1;
    }
    return fd;
}

}  // namespace

void ParseMultiFormHeader(const std::string& line, std::string* name, std::string* fileName) {
    // Other header lines return early and so keep the values already found. A Content-Disposition
    // line without a file name sets it to "", which makes StoreMultipartBody skip the part.
    if (strncasecmp(line.c_str(), "Content-Disposition:", 20) != 0) return;
    *name = QuotedValue(line, "name=");
    *fileName = QuotedValue(line, "filename=");
}

std::string UploadBaseName(const std::string& fileName) {
    // Clients may send either kind of path: "C:\dir\a.txt" and "dir/a.txt" both give "a.txt".
    size_t slash = fileName.find_last_of("/\\");
    std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return "";
    return base;
}

MultipartOutcome StoreMultipartBody(const ByteSource& source, const char* boundary, uint32_t flags,
                                    const char* fieldName, const char* targetFolder, int connection) {
    MultipartOutcome outcome{kNotStored, "", 0};
    if (boundary == nullptr || *boundary == '\0' || targetFolder == nullptr) return outcome;
    std::string start = std::string("--") + boundary;
    std::string end = start + "--";
    std::string field = fieldName != nullptr ? fieldName : "";
    // A boundary line leads to kHeaders, and the blank line after the headers to kContent or
    // kSkip. Text in kPreamble or kSkip is read and dropped until the next boundary.
    enum { kPreamble, kHeaders, kContent, kSkip } state = kPreamble;
    std::string name, fileName, path;
    OpenFile file;
    LineReader reader(source);
    std::string line;
    while (reader.Next(&line)) {
        // The closing boundary also counts without a line end, as the last bytes of a body may
        // lack one.
        if (line.compare(0, end.size(), end) == 0 &&
            (line.size() == end.size() || line[end.size()] == '\r' || line[end.size()] == '\n')) {
            break;
        }
        if (EndsLine(line, start)) {
            Finish(&file, flags, connection, &outcome);
            name.clear();
            fileName.clear();
            state = kHeaders;
            continue;
        }
        if (state == kHeaders) {
            if (line == "\r\n" || line == "\n") {
                std::string base = UploadBaseName(fileName);
                // The field is compared as a beginning, so "file" accepts "file1". A null or empty
                // field accepts each name.
                bool wanted = !base.empty() && name.compare(0, field.size(), field) == 0;
                path = std::string(targetFolder) + "/" + base;
                state = wanted ? kContent : kSkip;
                if (wanted) OSMakeFolderPath(path.c_str(), kSharedFolderMode);
            } else {
                ParseMultiFormHeader(line, &name, &fileName);
            }
            continue;
        }
        if (state != kContent) continue;
        if (file.fd < 0) {
            // The file is opened at the first content line. If that fails, the state becomes
            // kSkip, so the rest of this part is dropped and later parts still get their turn.
            file.fd = OpenTarget(path, flags, &file.wasReadOnly, connection);
            if (file.fd < 0) {
                VlmZymoDebugPrint("ProcessMultiFormData[%d]: ignoring %d bytes\n", connection,
                                  static_cast<int>(line.size()));
                state = kSkip;
                continue;
            }
            file.path = path;
        }
        ssize_t written = ::write(file.fd, line.data(), line.size());
        if (written > 0) file.length += written;
    }
    // Reached after the closing boundary and also when the body just ends, so a part still open is
    // closed either way.
    Finish(&file, flags, connection, &outcome);
    if (outcome.StoredCount > 0) outcome.Status = 0;
    return outcome;
}

void ProcessMultiFormData(IsapiECB* ecb, const char* boundary, uint32_t flags, const char* fieldName,
                          const char* targetFolder, uint32_t* status, std::string* storedPath) {
    HTTPRequest* request = ecb->ConnID;
    size_t given = ecb->lpbData != nullptr ? ecb->cbAvailable : 0;
    size_t offset = 0;
    // Hands out the bytes that came with the request first and turns to ReadClient once they are
    // used up. One call never mixes the two, so it may return fewer bytes than asked for; only 0
    // means the end.
    ByteSource source = [&](char* buffer, size_t size) -> size_t {
        if (offset < given) {
            size_t n = std::min(size, given - offset);
            std::memcpy(buffer, ecb->lpbData + offset, n);
            offset += n;
            return n;
        }
        uint32_t n = static_cast<uint32_t>(size);
        if (ecb->ReadClient(request, buffer, &n) == 0) return 0;
        return n;
    };
    std::string bound = boundary != nullptr ? boundary : "";
    // Drops parameters after the boundary and then a surrounding pair of quotes: "XyZ"; charset=x
    // becomes XyZ. If nothing is left, StoreMultipartBody returns status 11 without reading the
    // body.
    bound = bound.substr(0, bound.find_first_of("; \r\n"));
    if (bound.size() >= 2 && bound.front() == '"' && bound.back() == '"') bound = bound.substr(1, bound.size() - 2);
    MultipartOutcome outcome =
        StoreMultipartBody(source, bound.c_str(), flags, fieldName, targetFolder, request->AcceptedSocket);
    if (status != nullptr) *status = outcome.Status;
    if (storedPath != nullptr) *storedPath = outcome.StoredPath;
}
