/*
 * Keeps a linked list of accepted certificates on the server's working set, each entry backed by a
 * PEM file in the trust folder. Certificates arrive in two ways, as an administrator's upload or
 * as a file already on disk, and both go through AddToTrustList, which parses, checks, files and
 * appends them. Lookups then go by common name, while removal goes by path and also deletes the
 * file. Adding and removing change the list under the kCsWorkingSet guard. The upload page holds
 * kCsPageEngine outside that guard, so new code should take the two in the same order.
 */
#include "tls/TrustList.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/OSLayer.h"
#include "core/HttpRequest.h"
#include "core/ExtensionControlBlock.h"
#include "core/WorkingSet.h"
#include "login/AccessList.h"
#include "tls/TlsContexts.h"
#include "tls/TlsFiles.h"

namespace {

// Leaves the center element open; each page that starts with this text has to close it.
constexpr const char* kUnable =
    "<p><center><b><font size=4 face=Arial><!=Post>Unable to add certificate.<!/Post></font></b>";

std::string ParentOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash);
}

// Accepts only direct children of the trust folder, by comparing text without resolving the path.
// The "/.." test is needed because the parent of "certs/.." is still "certs"; it also refuses file
// names that begin with two dots.
bool InTrustFolder(const WorkingSet* server, const std::string& path) {
    return ParentOf(path) == TrustFolder(server) && path.find("/..") == std::string::npos;
}

}  // namespace

std::string TrustFolder(const WorkingSet* server) { return TlsFolder(server) + "/" + kCertsFolder; }

// Different names can give the same result: "a b" and "a_b" both become "a_b". A leading dot is
// replaced too, so ".my host" gives "_my_host".
std::string TrustFileName(const std::string& commonName) {
    std::string name;
    for (char c : commonName) {
        if (name.size() == kTrustFileNameLimit) break;
        // The cast matters because isalnum is undefined for negative values, which a plain char
        // can hold for bytes above 127.
        bool plain = std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '_';
        name += plain && !(name.empty() && c == '.') ? c : '_';
    }
    return name;
}

// The match is exact and case-sensitive, and the first entry wins if several share a common name.
// The result points into the list itself, so it lasts only until RemoveFromTrustList frees that
// entry.
const ZymoTrustEntry* FindInTrustList(WorkingSet* server, const char* commonName) {
    for (const ZymoTrustEntry* entry = server->TrustList; entry != nullptr; entry = entry->Next) {
        if (std::strcmp(entry->CommonName, commonName) == 0) {
            if (VlmZymoDebugCategoryOn(kDbgSsoSte))
                VlmZymoDebugPrint("SSOSTE: Getcert- found %s in the Trust List. \n", commonName);
            return entry;
        }
    }
    return nullptr;
}

// With trusted set, the date check and the duplicate common name check are skipped; a path already
// listed is refused either way.
int AddToTrustList(WorkingSet* server, const char* file, bool trusted) {
    X509* certificate = nullptr;
    if (BIO* in = BIO_new_file(file, "r"); in != nullptr) {
        certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
        BIO_free(in);
    }
    // A failed open or parse leaves errors in OpenSSL's per-thread queue, where a later TLS call
    // on this thread could mistake them for its own.
    ERR_clear_error();
    if (certificate == nullptr) return kTrustUnreadable;
    char commonName[kTrustNameSize] = "";
    X509_NAME* subjectName = X509_get_subject_name(certificate);
    int nameLength = X509_NAME_get_text_by_NID(subjectName, NID_commonName, commonName, sizeof commonName);
    char subject[kTrustNameSize] = "";
    X509_NAME_oneline(subjectName, subject, sizeof subject);
    // X509_cmp_current_time returns 0 for a time it cannot interpret, so the strict comparisons
    // make a malformed date count as not current.
    bool current = X509_cmp_current_time(X509_get0_notBefore(certificate)) < 0 &&
                   X509_cmp_current_time(X509_get0_notAfter(certificate)) > 0;
    X509_free(certificate);
    // The length is -1 when the subject has no common name. Such a certificate could never be
    // found by FindInTrustList.
    if (nameLength <= 0) return kTrustUnreadable;
    // A certificate whose validity has not begun yet gets the same result as an expired one.
    if (!trusted && !current) {
        VlmZymoDebugPrint("Add cert failed...expired cert.\n");
        return kTrustExpired;
    }
    // Held from the duplicate scan to the append, so two adds cannot both pass the scan with the
    // same name.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    // Points at the link rather than the entry, so after a full scan it is the null link to fill,
    // be that the list head or the last Next.
    ZymoTrustEntry** tail = &server->TrustList;
    for (; *tail != nullptr; tail = &(*tail)->Next) {
        if (strcasecmp((*tail)->Path, file) == 0) return kTrustListed;
        if (!trusted && std::strcmp((*tail)->CommonName, commonName) == 0) return kTrustListed;
    }
    std::string path = file;
    if (!InTrustFolder(server, path)) {
        // Moved under a name of the certificate's own; an existing file is never replaced.
        std::string target = TrustFolder(server) + "/" + TrustFileName(commonName) + ".pem";
        // link fails if the target exists, where rename would overwrite it. Two names that reduce
        // to one file name therefore end here, with the second refused.
        if (target.size() >= kTrustPathSize || ::link(file, target.c_str()) != 0) return kTrustUnreadable;
        ::unlink(file);
        path = target;
    }
    // Also covers files already in the folder, so the copy into Path below never truncates.
    if (path.size() >= kTrustPathSize) return kTrustUnreadable;
    int root = static_cast<int>(server->PoolRoot);
    PoolGroup group = server->PoolGroup;
    // Next is not set below; the end of the list relies on the record arriving zeroed.
    auto* entry = VlmZymoCallocRecord<ZymoTrustEntry>(&root, &group, ZYMO_HERE);
    if (entry == nullptr) return kTrustUnreadable;
    std::snprintf(entry->Path, sizeof entry->Path, "%s", path.c_str());
    std::snprintf(entry->CommonName, sizeof entry->CommonName, "%s", commonName);
    std::snprintf(entry->Subject, sizeof entry->Subject, "%s", subject);
    *tail = entry;
    return kTrustAdded;
}

// Returns 1 only if the file was deleted. 0 means either that no entry matched or that unlink
// failed, and in the latter case the entry is dropped all the same.
int RemoveFromTrustList(WorkingSet* server, const char* file) {
    int result = 0;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        // Walking the links lets the first entry be cut out the same way as any other.
        for (ZymoTrustEntry** link = &server->TrustList; *link != nullptr; link = &(*link)->Next) {
            ZymoTrustEntry* entry = *link;
            if (strcasecmp(entry->Path, file) != 0 || !InTrustFolder(server, entry->Path)) continue;
            ::fchmodat(AT_FDCWD, entry->Path, 0644, AT_SYMLINK_NOFOLLOW);  // never through a link
            result = ::unlink(entry->Path) == 0 ? 1 : 0;
            *link = entry->Next;
            VlmZymoFreeMemory(entry, ZYMO_HERE);
            break;
        }
    }
    if (VlmZymoDebugCategoryOn(kDbgSsoSte))
        VlmZymoDebugPrint("SSOSTE: Remove %s from Trust List, result=%d\n", file, result);
    return result;
}

void ImportTrustedCertificate(WorkingSet* server, const char* path) {
    struct stat status {};
    // lstat does not follow symbolic links, so a link is skipped here just like a directory.
    if (::lstat(path, &status) != 0 || !S_ISREG(status.st_mode)) return;
    AddToTrustList(server, path, true);
}

// Returns 1 only when the certificate was added, and 0 after every refusal.
int AddTrustedCertificatePage(IsapiECB* ecb) {
    HTTPRequest* request = ecb->ConnID;
    WorkingSet* server = request->Server;
    if (server == nullptr || !VlmZymoIsAdministrator(request)) {
        SendTlsPage(ecb, 403, kAdministratorRequiredPage);
        return 0;
    }
    std::string data;
    if (!PostedValue(ecb, "AddQNCert", &data)) {
        VlmZymoLogEvent(kEventSecurityError, 0, "Unable to add certificate.  The supplied data was too large.\n");
        SendTlsPage(ecb, 500,
                    std::string(kUnable) +
                        "<p>The supplied data was too large.  The maximum size currently supported is "
                        "48K.</center><p>");
        return 0;
    }
    // This starting value stands if the work file cannot be written, which leads to the default
    // case below.
    int result = kTrustUnreadable;
    {
        // The work file has one fixed name, so requests must take turns from writing it to
        // removing it.
        CriticalSectionGuard guard(kCsPageEngine, ZYMO_HERE);
        std::string work = TlsFolder(server) + "/" + kAddedCertificateFile;
        if (WriteNewFile(work, data, 0600)) {
            // The work file lies outside the trust folder, so a successful add moves it there and
            // the unlink below finds nothing left. After a refusal that unlink clears it away.
            result = AddToTrustList(server, work.c_str(), false);
            ::unlink(work.c_str());
        }
    }
    switch (result) {
        case kTrustAdded: {
            VlmZymoLogEvent(kEventSecurityInformation, 0,
                            "Certificate successfully added to the Trusted Certificates List.\n");
            // The mode affects only the wording; the certificate is listed in both cases.
            bool byCert = std::strcmp(server->Options.TrustMode, "TrustByCert") == 0;
            SendTlsPage(
                ecb, 200,
                byCert ? "<p><center><b><font size=4 face=Arial><!=Post>Certificate added.<!/Post></font></b><p>The "
                         "public certificate entered has been successfully added to the Trusted Certificates "
                         "List.</center><p>"
                       : "<p><center><b><font size=4 face=Arial><!=Post>Certificate added.<!/Post></font></b><p>The "
                         "certificate has been successfully added to the Trusted Certificates List.</center><p><p><b>"
                         "<dd><font color='red'>Warning:</font></dd></b><br><dd>- Trust mode needs to be changed to "
                         "<i>Trust By Certificate</i>.  <p>");
            // Runs only on the branch where the list has changed, after both guards are released.
            InitializeClientSSLContext(server);
            return 1;
        }
        case kTrustListed:
            VlmZymoLogEvent(
                kEventSecurityError, 0,
                "Unable to add certificate to the Trusted Certificates List.\nCertificate already exists.\n");
            SendTlsPage(ecb, 200,
                        std::string(kUnable) +
                            "<p>Certificate already exists in the <a href=/vlmopts.htm#trustedcerts>"
                            "Trusted Certificates List</a>.</center><p>");
            return 0;
        case kTrustExpired:
            VlmZymoLogEvent(
                kEventSecurityError, 0,
                "Unable to add certificate to the Trusted Certificates List.\nThe certificate has expired.\n");
            SendTlsPage(ecb, 200, std::string(kUnable) + "<p>This certificate has expired.</center><p>");
            return 0;
        // Takes in every kTrustUnreadable cause: text that does not parse, a missing common name,
        // a file name already in use, an overlong path or a failed allocation.
        default:
            VlmZymoLogEvent(kEventSecurityError, 0, "Unable to add certificate to the Trusted Certificates List.\n");
            SendTlsPage(ecb, 500,
                        std::string(kUnable) +
                            "<p>Invalid certificate data.</center><p><p><b><dd><font color='red'>Check "
                            "the following:</font></dd></b><br><dd>- Make sure the certificate is base64 "
                            "encoded.<p>");
            return 0;
    }
}
