/*
 * Checks a signed single login record that arrives as request parameters. The text is split into
 * six values, which then pass a chain of checks: completeness and length, the URL's host, the age
 * of the key, the access level, the name list in one trust mode, and the signature against the
 * certificate listed for QN. The first failure ends the chain with a reason for the event log.
 * Used signatures are kept in a ring in the working set, shared by all requests under its lock,
 * and a signature enters it only after every other check has held.
 */
#include "tls/SingleSignOn.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/DebugLog.h"
#include "core/MemoryPool.h"
#include "core/OSLayer.h"
#include "core/ZymoStrings.h"
#include "core/HttpRequest.h"
#include "core/WorkingSet.h"
#include "login/Sessions.h"
#include "tls/TrustList.h"
#include "zymd/AclFile.h"

namespace {

// The position in this table is the index into Value and Present, so the order must match the kSso
// constants used further down.
constexpr const char* kValueNames[kSsoValueCount] = {"TKN", "KEY", "QN", "UN", "UA", "URL"};
constexpr size_t kHostCompareLimit = 15;

void TakeItem(const std::string& item, SsoValues* values) {
    // Split at the first "=", so a value may itself contain more of them. An item without "=" or
    // with an unknown name is dropped, and a name given twice keeps its last value.
    size_t equals = item.find('=');
    if (equals == std::string::npos) return;
    std::string name = item.substr(0, equals);
    for (int i = 0; i < kSsoValueCount; ++i) {
        if (strcasecmp(name.c_str(), kValueNames[i]) == 0) {
            values->Value[i] = item.substr(equals + 1);
            values->Present[i] = true;
        }
    }
}

bool HexBytes(const std::string& text, std::vector<unsigned char>* bytes) {
    // Empty text and an odd number of digits are refused. "0aFF" gives the two bytes 10 and 255.
    // On a false result the output may already hold the bytes before the bad digit.
    if (text.empty() || text.size() % 2 != 0) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        if (!std::isxdigit(static_cast<unsigned char>(text[i])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 1])))
            return false;
        // stoi can't throw here, as both characters were just checked to be hex digits.
        bytes->push_back(static_cast<unsigned char>(std::stoi(text.substr(i, 2), nullptr, 16)));
    }
    return true;
}

// The URL's host is this server: its name (over at most 15 characters) or one of its addresses.
bool UrlNamesThisServer(const WorkingSet* server, const std::string& url) {
    size_t slashes = url.find("//");
    if (slashes == std::string::npos) return false;
    std::string host = url.substr(slashes + 2);
    size_t nameLength = std::min(std::strlen(server->HostName), kHostCompareLimit);
    if (nameLength > 0 && strncasecmp(host.c_str(), server->HostName, nameLength) == 0) return true;
    // Cuts off port, path and query, so "host:2381/page" leaves "host" for the comparison with the
    // dotted addresses.
    host = host.substr(0, host.find_first_of(":/?"));
    if (server->HostEntity == nullptr) return false;
    for (char** a = server->HostEntity->h_addr_list; a != nullptr && *a != nullptr; ++a) {
        // Read as unsigned bytes; through plain char, a part above 127 could print as a negative
        // number.
        const auto* b = reinterpret_cast<const uint8_t*>(*a);
        char dotted[32];
        std::snprintf(dotted, sizeof dotted, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
        if (host == dotted) return true;
    }
    return false;
}

bool NameListed(const char* list, const std::string& name) {
    std::string text = list;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of(",; ", at);
        if (end == std::string::npos) end = text.size();
        // Whole names are compared, without regard to case. In "alpha; beta" the piece between the
        // semicolon and the blank is empty and is passed over by end > at.
        if (end > at && strcasecmp(text.substr(at, end - at).c_str(), name.c_str()) == 0) return true;
        at = end + 1;
    }
    return false;
}

// The signature check against the listed certificate of QN; "" when it holds.
std::string CheckSignature(WorkingSet* server, const SsoValues& values) {
    char path[kTrustPathSize] = "";
    {
        // The path is copied while the lock is held, since the entry may change once it is
        // released. The certificate file is then read without holding up other threads.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        const ZymoTrustEntry* entry = FindInTrustList(server, values.Value[kSsoQn].c_str());
        if (entry != nullptr) std::snprintf(path, sizeof path, "%s", entry->Path);
    }
    if (path[0] == '\0') return "Failed opening certificate file.";
    BIO* in = BIO_new_file(path, "r");
    if (in == nullptr) {
        // OpenSSL keeps its errors in a queue per thread. What is left there could be taken for
        // the failure of a later TLS call on this thread, so both ways out after an OpenSSL call
        // empty it.
        ERR_clear_error();
        return "Error opening certificate file.";
    }
    X509* certificate = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    EVP_PKEY* key = certificate != nullptr ? X509_get_pubkey(certificate) : nullptr;
    std::string reason;
    // Covers a file that holds no certificate as well as a certificate without a usable key. The
    // date comparisons that follow return 0 on an unreadable date, and both count that as a
    // failure.
    if (key == nullptr) {
        reason = "Error reading certificate.";
    } else if (X509_cmp_current_time(X509_get0_notBefore(certificate)) >= 0) {
        reason = "Failed Not-Before-Date certificate validation.";
    } else if (X509_cmp_current_time(X509_get0_notAfter(certificate)) <= 0) {
        reason = "Expired certificate.";
    } else {
        // The signature covers these five values in exactly this order, joined by colons; TKN is
        // the signature itself, in hex. Any change to order or separator makes every record fail.
        std::string signedText = values.Value[kSsoKey] + ":" + values.Value[kSsoQn] + ":" + values.Value[kSsoUn] + ":" +
                                 values.Value[kSsoUa] + ":" + values.Value[kSsoUrl];
        std::vector<unsigned char> signature;
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        bool verified =
            HexBytes(values.Value[kSsoTkn], &signature) && context != nullptr &&
            EVP_DigestVerifyInit(context, nullptr, EVP_sha1(), nullptr, key) == 1 &&
            EVP_DigestVerify(context, signature.data(), signature.size(),
                             reinterpret_cast<const unsigned char*>(signedText.data()), signedText.size()) == 1;
        EVP_MD_CTX_free(context);
        if (!verified) reason = "Failed signature validation.";
    }
    // The OpenSSL free functions accept null, so this one way out serves all the branches above.
    EVP_PKEY_free(key);
    X509_free(certificate);
    ERR_clear_error();
    return reason;
}

// Records the signature; false when it was taken before and its window still lasts.
bool TakeSignatureOnce(WorkingSet* server, const std::string& signature, int64_t key, int64_t oldest) {
    std::string upper = signature;
    // Hex digits of either case decode to the same signature, so they are made equal first;
    // otherwise a record could be used again by changing the case of a letter.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string digest = Md5Text(upper);
    // Held from the search to the storing, so two requests with the same signature at the same
    // moment can't both find it unused.
    CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
    if (server->UsedKeys == nullptr) {
        int root = static_cast<int>(server->PoolRoot);
        PoolGroup group = server->PoolGroup;
        server->UsedKeys = static_cast<ZymoUsedKey*>(
            VlmZymoCallocMemory(&root, &group, kUsedKeyLimit, sizeof(ZymoUsedKey), ZYMO_HERE));
        // Without the table nothing can be remembered, so the request is refused rather than let
        // through unrecorded.
        if (server->UsedKeys == nullptr) return false;
        server->UsedKeyCount = 0;
    }
    uint32_t held = std::min(server->UsedKeyCount, kUsedKeyLimit);
    for (uint32_t i = 0; i < held; ++i) {
        const ZymoUsedKey& used = server->UsedKeys[i];
        // Entries with a key before oldest no longer count. The caller passes INT64_MIN when key
        // expiration is off, and then every entry held counts.
        if (used.Key >= oldest && digest == used.Digest) return false;
    }
    ZymoUsedKey& slot = server->UsedKeys[server->UsedKeyCount % kUsedKeyLimit];
    slot.Key = key;
    std::snprintf(slot.Digest, sizeof slot.Digest, "%s", digest.c_str());
    // Counts on past the limit as a ring position; kept above the limit once it was reached.
    uint32_t next = server->UsedKeyCount + 1;
    // With a limit of L, the count goes from 2L - 1 to L and not to 2L. Both give slot 0, and the
    // count stays at L or more, so the whole ring is still searched.
    server->UsedKeyCount = next >= 2 * kUsedKeyLimit ? next - kUsedKeyLimit : next;
    return true;
}

// The parameters stand in a different field for each kind of method. Any other method gives null,
// which ReadSsoQuery turns into a failure.
const char* ParameterText(const HTTPRequest* request) {
    switch (request->Method) {
        case kMethodGet:
        case kMethodMGet: return request->Request;
        case kMethodPost:
        case kMethodMPost: return request->PostQuery;
        default: return nullptr;
    }
}

}  // namespace

bool ReadSsoQuery(const char* text, SsoValues* values) {
    *values = SsoValues{};
    if (text == nullptr) return false;
    std::string query = text;
    size_t lower = query.find("&url=");
    size_t upper = query.find("&URL=");
    // npos is the largest value, so the minimum picks whichever spelling is present, or the
    // earlier of the two. Only all-small and all-capital spellings are looked for, and the "&"
    // means that the URL can't be the first parameter.
    size_t mark = std::min(lower, upper);
    if (mark == std::string::npos) return false;
    size_t at = 0;
    while (at < mark) {
        size_t end = std::min(query.find('&', at), mark);
        TakeItem(query.substr(at, end - at), values);
        at = end + 1;
    }
    // Everything after the mark belongs to the URL, with its own "&" signs: in
    // "KEY=5&url=//h/p?a=1&b=2" the URL is "//h/p?a=1&b=2".
    TakeItem(query.substr(mark + 1), values);
    return true;
}

// Counts the unbroken run from the first value on. With TKN present and KEY missing the result is
// 1, whatever follows, so only a full count means that all are there.
int CountSsoValues(const SsoValues& values) {
    int count = 0;
    while (count < kSsoValueCount && values.Present[count]) ++count;
    return count;
}

int ValidateSsoRecord(HTTPRequest* request, std::string* reason) {
    WorkingSet* server = request->Server;
    *reason = "Invalid parameters.";
    SsoValues values;
    if (server == nullptr) return 0;
    if (!ReadSsoQuery(ParameterText(request), &values)) {
        *reason = "Missing URL parameter.";
        if (VlmZymoDebugCategoryOn(kDbgSsoSte)) VlmZymoDebugPrint("SSOSTE: Missing URL querystring parameter.\n");
        return 0;
    }
    // The values are copied to the request before they are checked, so they are there even when
    // the record is then refused.
    if (request->SsoRecord != nullptr) {
        for (int i = 0; i < kSsoValueCount; ++i)
            if (values.Present[i])
                RequestSetText(request, &request->SsoRecord[i].Value, values.Value[i].c_str(), ZYMO_HERE);
    }
    int count = CountSsoValues(values);
    bool tooLong = values.Value[kSsoTkn].size() > kSsoSignatureLimit;
    for (int i = kSsoKey; i < kSsoValueCount; ++i) tooLong = tooLong || values.Value[i].size() > kSsoValueLimit;
    if (count != kSsoValueCount || tooLong) {
        if (VlmZymoDebugCategoryOn(kDbgSsoSte))
            VlmZymoDebugPrint("SSOSTE: Incorrect number of querystring parameters (%d).\n", count);
        return 0;
    }
    bool hostValid = UrlNamesThisServer(server, values.Value[kSsoUrl]);
    if (VlmZymoDebugCategoryOn(kDbgSsoSte))
        VlmZymoDebugPrint("SSOSTE: check url against hostname... Valid=%d.\n", hostValid ? 1 : 0);
    if (!hostValid) {
        *reason = "Failed system name validation.";
        return 0;
    }
    int64_t key = std::strtoll(values.Value[kSsoKey].c_str(), nullptr, 10);
    int64_t window = static_cast<int64_t>(server->Options.KeyExpirationMinutes) * 60;
    int64_t now = static_cast<int64_t>(SessionNow());
    bool expiring = (server->StateFlags & kStateKeyExpirationOff) == 0;
    // With a window of 300 seconds and a present time of 1000, keys from 700 to 1000 pass. A key
    // in the future is refused too, and text that isn't a number reads as 0 and falls outside.
    if (expiring && (key < now - window || key > now)) {
        char text[80];
        std::snprintf(text, sizeof text, "Failed KEY validation (%d).", static_cast<int>(key + window));
        *reason = text;
        return 0;
    }
    int level = std::atoi(values.Value[kSsoUa].c_str());
    // atoi gives 0 for text that isn't a number, so such a level is refused here as well.
    if (level < 1 || level > 4) {
        char text[80];
        std::snprintf(text, sizeof text, "Invalid User Access level (%d).", level);
        *reason = text;
        return 0;
    }
    // Every mode needs a record signed by a listed server; by name the server must also be named.
    if (std::strcmp(server->Options.TrustMode, "TrustByName") == 0 &&
        !NameListed(server->Options.QNNameList, values.Value[kSsoQn])) {
        *reason = "Failed server name validation.";
        return 0;
    }
    *reason = CheckSignature(server, values);
    if (!reason->empty()) return 0;
    // Stands last, so that a record refused for another reason doesn't use up its signature.
    if (!TakeSignatureOnce(server, values.Value[kSsoTkn], key, expiring ? now - window : INT64_MIN)) {
        *reason = "Signature already used.";
        return 0;
    }
    return 1;
}

// The reason goes to the event log only; the caller learns just 1 or 0.
int ValidateSSOSTERequest(HTTPRequest* request) {
    std::string reason;
    int valid = ValidateSsoRecord(request, &reason);
    if (VlmZymoDebugCategoryOn(kDbgSsoSte)) VlmZymoDebugPrint("SSOSTE: valid=%d. \n", valid);
    if (valid == 0)
        VlmZymoLogEvent(kEventSecurityError, 1, "Invalid Secure Task Execution or Single Login request.\n%s\n",
                        reason.c_str());
    return valid;
}
