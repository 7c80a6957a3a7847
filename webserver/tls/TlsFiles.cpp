/*
 * Writes files that have their exact mode before any content, and turns form posts into values and
 * page answers. ReplaceFile builds on WriteNewFile, which clears the path and hands over to
 * CreateExclusive; there the mode is set before WriteAll puts in the first byte, so a key never
 * lies under a wider mode. On the page side PostedValue finds the wanted name in the body and
 * leaves the decoding to DecodePostedPem.
 */
#include "tls/TlsFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "core/HttpRequest.h"
#include "core/ExtensionControlBlock.h"

namespace {

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

bool CreateExclusive(const std::string& path, const std::string& data, mode_t mode, bool* secured) {
    // O_EXCL makes the open fail when anything, even a dangling link, has appeared at the path
    // since the caller's unlink; nothing already there is opened or truncated.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return false;
    // The mask may have taken bits away; the file gets exactly the mode asked for.
    bool ok = ::fchmod(fd, mode) == 0 && WriteAll(fd, data) && ::fsync(fd) == 0;
    if (secured != nullptr) {
        struct stat status {};
        *secured = ::fstat(fd, &status) == 0 && status.st_uid == 0 && (status.st_mode & 07777) == mode;
    }
    // An error reported only at close counts as a failed write too, and a failed file is removed,
    // so no partial content stays behind.
    if (::close(fd) != 0) ok = false;
    if (!ok) ::unlink(path.c_str());
    return ok;
}

}  // namespace

bool WriteNewFile(const std::string& path, const std::string& data, mode_t mode, bool* secured) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return false;
    return CreateExclusive(path, data, mode, secured);
}

bool ReplaceFile(const std::string& path, const std::string& data, mode_t mode, bool* secured) {
    // The work file lies in the same folder, so the rename stays within one file system and swaps
    // the name in a single step.
    std::string work = path + ".new";
    if (!WriteNewFile(work, data, mode, secured)) return false;
    if (::rename(work.c_str(), path.c_str()) != 0) {
        ::unlink(work.c_str());
        return false;
    }
    return true;
}

std::string BioText(BIO* bio) {
    char* data = nullptr;
    long length = BIO_get_mem_data(bio, &data);
    return length > 0 && data != nullptr ? std::string(data, static_cast<size_t>(length)) : std::string();
}

std::string DecodePostedPem(const char* text, size_t length) {
    static constexpr struct {
        const char* code;
        const char* plain;
    } kCodes[] = {{"%0D%0A", "\r\n"}, {"%2F", "/"}, {"%2B", "+"}, {"%3D", "="}};
    std::string out;
    for (size_t i = 0; i < length && text[i] != '&'; ++i) {
        if (text[i] == '+') {
            out += ' ';
            continue;
        }
        bool decoded = false;
        for (const auto& code : kCodes) {
            size_t n = std::strlen(code.code);
            if (i + n <= length && strncasecmp(text + i, code.code, n) == 0) {
                out += code.plain;
                // The loop's own ++i adds the last step: for "%0D%0A" (n = 6) i moves by 5 here
                // and by 1 there.
                i += n - 1;
                decoded = true;
                break;
            }
        }
        if (!decoded) out += text[i];
    }
    return out;
}

bool PostedValue(IsapiECB* ecb, const char* name, std::string* value) {
    value->clear();
    if (ecb->cbAvailable < ecb->cbTotalBytes) return false;
    if (ecb->lpbData == nullptr) return true;
    std::string body(reinterpret_cast<const char*>(ecb->lpbData), ecb->cbAvailable);
    std::string key = std::string(name) + "=";
    size_t at = body.find(key);
    // The name counts only at the start of the body or after "&", so "XAddQNCert=" is not taken
    // for "AddQNCert=".
    if (at != std::string::npos && (at == 0 || body[at - 1] == '&'))
        *value = DecodePostedPem(body.data() + at + key.size(), body.size() - at - key.size());
    return true;
}

void SendTlsPage(IsapiECB* ecb, int status, const std::string& body) {
    ecb->dwHttpStatusCode = static_cast<uint32_t>(status);
    char headers[] = "Content-Type: text/html\r\n\r\n";
    ecb->ServerSupportFunction(ecb->ConnID, HSE_REQ_SEND_RESPONSE_HEADER, nullptr, nullptr, headers);
    uint32_t size = static_cast<uint32_t>(body.size());
    ecb->WriteClient(ecb->ConnID, body.data(), &size, 0);
}
