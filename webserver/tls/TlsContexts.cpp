/*
 * Keeps the server's key and certificate files and turns them into the OpenSSL contexts used for
 * listening and for outgoing connections. Server start-up loads cert.pem and file.pem, checks the
 * certificate's name against the host name, and generates a fresh self-signed pair when either
 * step calls for it. Administrators can replace that certificate through two pages, one producing
 * a request signed with the stored key and one importing the answer, which must fit the same key.
 * The client side joins the trust list's certificates into one CA file and swaps the finished
 * context into the WorkingSet under kCsWorkingSet. Return conventions differ: most functions give
 * 1 for success, but CreatePKCS10 and ImportPKCS7 give 0.
 */
#include "tls/TlsContexts.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <vector>

#include "client/Discovery.h"
#include "config/ExtensionRegistry.h"
#include "core/DebugLog.h"
#include "core/OSLayer.h"
#include "core/HttpRequest.h"
#include "core/ExtensionControlBlock.h"
#include "core/WorkingSet.h"
#include "login/AccessList.h"
#include "tls/TlsFiles.h"
#include "tls/TrustList.h"

namespace {

// These deleters let unique_ptr release OpenSSL objects on every return path. unique_ptr skips the
// deleter for a null pointer, so a failed allocation needs no special handling. BIO_free_all
// releases a whole chain, not just the first BIO.
struct BioFree {
    void operator()(BIO* b) const { BIO_free_all(b); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct ReqFree {
    void operator()(X509_REQ* r) const { X509_REQ_free(r); }
};
struct Pkcs7Free {
    void operator()(PKCS7* p) const { PKCS7_free(p); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;

// Upper bound in bytes on how much of the request file is shown on the page; anything beyond it is
// cut off.
constexpr size_t kRequestPageLimit = 3999;

std::string In(const std::string& folder, const char* name) { return folder + "/" + name; }

// Returns a certificate the caller must free, or null both when the file can't be opened and when
// it holds no readable PEM certificate. Only the first certificate in the file is read.
X509* ReadCertificate(const std::string& path) {
    BioPtr in(BIO_new_file(path.c_str(), "r"));
    return in ? PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr) : nullptr;
}

EVP_PKEY* ReadKey(const std::string& path) {
    BioPtr in(BIO_new_file(path.c_str(), "r"));
    return in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr;
}

// A null name, a missing entry and an empty entry all give "", so callers can't tell them apart.
// Values longer than 255 characters are cut to fit the buffer.
std::string NameEntry(const X509_NAME* name, int nid) {
    char text[256] = "";
    if (name == nullptr || X509_NAME_get_text_by_NID(name, nid, text, sizeof text) < 0) return "";
    return text;
}

// The subject of every certificate and request made here.
bool SetSubject(X509_NAME* name, const char* hostName) {
    const struct {
        const char* field;
        const char* value;
    } entries[] = {{"C", "US"},     {"ST", "Calvane"},       {"L", "Dunmere"},
                   {"O", "Tarvex"}, {"OU", kServerUnitName}, {"CN", hostName}};
    for (const auto& entry : entries) {
        // The length -1 makes OpenSSL measure the string, the position -1 appends, and the final 0
        // starts a new name component, so the table's order is the order in the subject. A failure
        // leaves the name partly filled, which is why callers discard the whole object on false.
        if (X509_NAME_add_entry_by_txt(name, entry.field, MBSTRING_ASC,
                                       reinterpret_cast<const unsigned char*>(entry.value), -1, -1, 0) != 1)
            return false;
    }
    return true;
}

// For a host called server1 the value is "DNS:server1". The caller owns the returned extension,
// and null means it could not be built.
X509_EXTENSION* HostAltName(X509V3_CTX* context, const char* hostName) {
    std::string value = std::string("DNS:") + hostName;
    return X509V3_EXT_conf_nid(nullptr, context, NID_subject_alt_name, value.c_str());
}

std::string PemOfCertificate(X509* certificate) {
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!out || PEM_write_bio_X509(out.get(), certificate) != 1) return "";
    return BioText(out.get());
}

// The event is logged only if the rename worked. On a first start there is no file to move, so
// rename fails and no event about a mismatched file is written.
void RenameAside(const std::string& folder, const char* name, const char* aside, const char* event) {
    if (std::rename(In(folder, name).c_str(), In(folder, aside).c_str()) == 0)
        VlmZymoLogEvent(kEventSecurityError, 1, "%s", event);
}

// One pass of loading cert.pem and file.pem into the context; false after a logged failure.
bool LoadPair(SSL_CTX* context, const std::string& folder) {
    std::string certificate = In(folder, kCertificateFile);
    if (SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1) {
        VlmZymoLogEvent(kEventSecurityInformation, 0,
                        "Unable to load certificate file during SSL Server Initialization\n");
        if (VlmZymoDebugCategoryOn(kDbgSslServer))
            VlmZymoDebugPrint("Log message: Unable to load certificate file %s\n", certificate.c_str());
        return false;
    }
    if (SSL_CTX_use_PrivateKey_file(context, In(folder, kKeyFile).c_str(), SSL_FILETYPE_PEM) != 1) {
        VlmZymoLogEvent(kEventSecurityError, 1, "Unable to load private key during SSL Server Initialization\n");
        if (VlmZymoDebugCategoryOn(kDbgSslServer)) VlmZymoDebugPrint("Log Message: Unable to load private key\n");
        return false;
    }
    // Both files can be readable and still not belong together, for instance when only one of them
    // was replaced, so the pair is compared before the context counts as loaded.
    if (SSL_CTX_check_private_key(context) != 1) {
        VlmZymoLogEvent(kEventSecurityError, 1,
                        "The SSL certificate and private key did not match during SSL Server Initialization\n");
        if (VlmZymoDebugCategoryOn(kDbgSslServer))
            VlmZymoDebugPrint("Log Message: The SSL certificate and private key do not match\n");
        return false;
    }
    return true;
}

// Protocol floor, suites and options shared by the server and the client context.
bool SetCommonOptions(SSL_CTX* context) {
    // SSL_OP_ALL only turns on OpenSSL's workarounds for faulty peers; the lowest accepted
    // protocol is set separately by the next call.
    SSL_CTX_set_options(context, SSL_OP_ALL);
    if (SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION) != 1) return false;
    // A 1024-bit key must not pass as usable wherever the library's default stands lower.
    if (SSL_CTX_get_security_level(context) < 2) SSL_CTX_set_security_level(context, 2);
    // This list governs suites up to TLS 1.2, while TLS 1.3 suites are configured separately in
    // OpenSSL and keep the library's defaults. The call fails only if no suite in the list can be
    // used.
    return SSL_CTX_set_cipher_list(context, kTls12Ciphers) == 1;
}

}  // namespace

// Falls back to the default directory when there is no server or it has no start record yet, so
// the file functions here get a folder in those cases too.
std::string TlsFolder(const WorkingSet* server) {
    return server != nullptr && server->StartRecord != nullptr ? server->StartRecord->WBEMDirectory
                                                               : kDefaultWbemDirectory;
}

int InitializeSSLLibrary() {
    if (OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) != 1) {
        if (VlmZymoDebugCategoryOn(kDbgSslServer | kDbgSslClient))
            VlmZymoDebugPrint("Error: SSL_library_init error=%d\n", static_cast<int>(ERR_get_error()));
        return 0;
    }
    return 1;
}

// SERVER must not be null, since its HostName is read even though TlsFolder would accept null. The
// new context replaces the stored one only after everything has succeeded; on failure it is freed
// and the previous SSL_server_ctx stays as it was.
int InitializeServerSSLContext(WorkingSet* server) {
    std::string folder = TlsFolder(server);
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (context == nullptr) {
        VlmZymoDebugPrint("SSL_CTX_new() failure\n");
        return 0;
    }
    if (!SetCommonOptions(context)) {
        LogSslFailure("SSL_CTX_set_cipher_list", static_cast<int>(ERR_peek_last_error()));
        SSL_CTX_free(context);
        return 0;
    }
    SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE);
    bool loaded = false;
    // Two passes give a regenerated pair one chance to load. With an empty folder, pass 0 fails in
    // LoadPair, the renames find nothing, and a pair is generated; pass 1 loads it, the name
    // matches, and the loop ends. A loadable pair with an outdated name from this server's own
    // unit skips the renames and is overwritten by the generation step. If pass 1 fails as well,
    // the function returns 0.
    for (int pass = 0; pass < 2 && !loaded; ++pass) {
        if (!LoadPair(context, folder)) {
            RenameAside(
                folder, kCertificateFile, kMismatchedCertificateFile,
                "The server certificate did not match the private key and has been regenerated.\nThe problematic "
                "certificate was renamed certmm.pem and is in the ..\\tarvex\\wbem subdirectory.\n");
            RenameAside(
                folder, kKeyFile, kMismatchedKeyFile,
                "The private key did not match the server certificate and has been regenerated.\nThe problematic "
                "private key was renamed filemm.pem and is in the ..\\tarvex\\wbem subdirectory.\n");
        } else if (CheckCertificateName(folder, server->HostName) == 1) {
            loaded = true;
            break;
        }
        GenerateKeyAndCertificate(folder, server->HostName);
    }
    // OpenSSL keeps its error queue per thread. Entries left by a failed first pass would
    // otherwise be picked up by a later SSL_get_error on this thread and reported against an
    // unrelated connection.
    ERR_clear_error();
    if (!loaded) {
        SSL_CTX_free(context);
        return 0;
    }
    if (server->SSL_server_ctx != nullptr) SSL_CTX_free(server->SSL_server_ctx);
    server->SSL_server_ctx = context;
    return 1;
}

// Both outputs stay null unless every step succeeds; then the caller owns the two objects and must
// free them. HOSTNAME must not be null, because it is appended to a string and used in the subject
// and the alternative name.
int CreateSelfSignedCertificate(X509** certificate, EVP_PKEY** key, int bits, int days, const char* hostName) {
    *certificate = nullptr;
    *key = nullptr;
    time_t now = std::time(nullptr);
    std::string seed = std::to_string(now) + hostName;
    RAND_seed(seed.data(), static_cast<int>(seed.size()));
    KeyPtr pair(EVP_RSA_gen(static_cast<unsigned int>(bits)));
    X509Ptr made(X509_new());
    if (!pair || !made) return 0;
    // The end is NOW plus DAYS in seconds, so 10 days add 864000, and it is then capped at
    // kLatestCertificateEnd. A late clock or a large DAYS therefore gives a shorter lifetime than
    // was asked for.
    long end = static_cast<long>(now) + static_cast<long>(days) * 86400L;
    if (end > kLatestCertificateEnd) end = kLatestCertificateEnd;
    X509V3_CTX extension{};
    X509V3_set_ctx(&extension, made.get(), made.get(), nullptr, nullptr, 0);
    // Version value 2 means X.509 v3, which is required for the extension added below. The serial
    // number is the current time in seconds. The && chain also fixes the order: the subject has to
    // be filled before it is copied as the issuer, or the certificate would not be self-issued.
    bool ok = X509_set_version(made.get(), 2) == 1 &&
              ASN1_INTEGER_set(X509_get_serialNumber(made.get()), static_cast<long>(now)) == 1 &&
              ASN1_TIME_set(X509_getm_notBefore(made.get()), now) != nullptr &&
              ASN1_TIME_set(X509_getm_notAfter(made.get()), static_cast<time_t>(end)) != nullptr &&
              X509_set_pubkey(made.get(), pair.get()) == 1 && SetSubject(X509_get_subject_name(made.get()), hostName) &&
              X509_set_issuer_name(made.get(), X509_get_subject_name(made.get())) == 1;
    if (ok) {
        // X509_add_ext stores a copy, so the extension is freed here whether or not it was added;
        // freeing null does nothing. It must be added before X509_sign, because the signature
        // covers the extensions.
        X509_EXTENSION* altName = HostAltName(&extension, hostName);
        ok = altName != nullptr && X509_add_ext(made.get(), altName, -1) == 1;
        X509_EXTENSION_free(altName);
    }
    if (!ok || X509_sign(made.get(), pair.get(), EVP_sha256()) <= 0) return 0;
    *certificate = made.release();
    *key = pair.release();
    return 1;
}

int GenerateKeyAndCertificate(const std::string& folder, const char* hostName) {
    X509* made = nullptr;
    EVP_PKEY* pair = nullptr;
    if (CreateSelfSignedCertificate(&made, &pair, kGeneratedKeyBits, kCertificateDays, hostName) != 1) return 0;
    X509Ptr certificate(made);
    KeyPtr key(pair);
    BioPtr keyText(BIO_new(BIO_s_mem()));
    std::string certificateText = PemOfCertificate(certificate.get());
    // The null cipher writes the private key unencrypted, so LoadPair can read it at start-up
    // without a passphrase. Both PEM texts are complete before either file is touched, so a failed
    // encoding leaves the existing pair in place.
    if (!keyText || certificateText.empty() ||
        PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return 0;
    bool secured = false;
    // The key is written first, and the certificate is not attempted if that fails. If only the
    // certificate write fails, the new key sits beside the old certificate; LoadPair rejects such
    // a pair on the next load, which leads to another generation. A key that was written but not
    // secured is logged as an error and does not make the function fail.
    if (!ReplaceFile(In(folder, kKeyFile), BioText(keyText.get()), 0600, &secured) ||
        !ReplaceFile(In(folder, kCertificateFile), certificateText, 0644))
        return 0;
    VlmZymoLogEvent(kEventSecurityInformation, 0, "A new private key and self signed certificate were generated.\n");
    if (secured)
        VlmZymoLogEvent(kEventSecurityInformation, 0,
                        "Private key was successfully secured via the file system protection.\n");
    else
        VlmZymoLogEvent(kEventSecurityError, 1,
                        "Private key could not be successfully secured via the file system protection.\n");
    if (VlmZymoDebugCategoryOn(kDbgSslServer)) X509_print_fp(stdout, certificate.get());
    return 1;
}

// Returns 1 to keep the certificate and 0 to have it regenerated. An unreadable file gives 0. The
// comparison is exact, so "Server1" and "server1" differ.
int CheckCertificateName(const std::string& folder, const char* hostName) {
    X509Ptr certificate(ReadCertificate(In(folder, kCertificateFile)));
    if (!certificate) return 0;
    std::string name = NameEntry(X509_get_subject_name(certificate.get()), NID_commonName);
    if (name == hostName) return 1;
    VlmZymoLogEvent(kEventSecurityError, 1,
                    "This certificate has a Common Name (CN) that doesn't match the server's name\n");
    VlmZymoDebugPrint("Log message: This certificate has a CN=%s that doesn't match the server's name\n", name.c_str());
    // On a name mismatch the issuer decides. A certificate whose issuer unit is kServerUnitName
    // was made here and may be replaced, so the result is 0. One issued by another authority is
    // kept despite the logged mismatch, because regenerating would destroy a certificate an
    // administrator had imported.
    return NameEntry(X509_get_issuer_name(certificate.get()), NID_organizationalUnitName) != kServerUnitName ? 1 : 0;
}

// Returns 0 on success and 1 on failure, the reverse of most functions here. The request is built
// on the key already in the folder, not a new one, so the certificate issued for it will pass the
// key check in ImportPKCS7 as long as that key file stays unchanged.
int CreatePKCS10(const std::string& folder, const char* hostName) {
    auto fail = [](const char* why) {
        if (VlmZymoDebugCategoryOn(kDbgSslServer)) VlmZymoDebugPrint("%s", why);
        VlmZymoLogEvent(kEventSecurityError, 0, "Unable to generate the Certificate Request (PKCS #10) information/\n");
        return 1;
    };
    BioPtr out(BIO_new(BIO_s_mem()));
    if (!out) return fail("CreatePKCS10 couldn't allocate a BIO for output\n");
    KeyPtr key(ReadKey(In(folder, kKeyFile)));
    if (!key) return fail("CreatePKCS10 couldn't get allocate memory for structs needed to generate a Private Key\n");
    std::unique_ptr<X509_REQ, ReqFree> request(X509_REQ_new());
    if (!request) return fail("CreatePKCS10 couldn't allocate memory for the certificate request structs \n");
    char commonName[101];
    // The common name is cut to 100 characters, and the same shortened text goes into the
    // alternative name, so the two always agree.
    std::snprintf(commonName, sizeof commonName, "%s", hostName);
    bool ok = X509_REQ_set_version(request.get(), 0) == 1 &&
              SetSubject(X509_REQ_get_subject_name(request.get()), commonName) &&
              X509_REQ_set_pubkey(request.get(), key.get()) == 1;
    if (ok) {
        X509V3_CTX context{};
        X509V3_set_ctx(&context, nullptr, nullptr, request.get(), nullptr, 0);
        STACK_OF(X509_EXTENSION)* extensions = sk_X509_EXTENSION_new_null();
        X509_EXTENSION* altName = HostAltName(&context, commonName);
        ok = extensions != nullptr && altName != nullptr && sk_X509_EXTENSION_push(extensions, altName) > 0;
        // Once pushed, the extension belongs to the stack. Clearing the pointer keeps the
        // X509_EXTENSION_free below from releasing it a second time; if the push failed, the
        // pointer is still set and that call frees it. X509_REQ_add_extensions encodes the stack
        // into the request, so the stack itself must be freed here in either case.
        if (ok) altName = nullptr;
        ok = ok && X509_REQ_add_extensions(request.get(), extensions) == 1;
        X509_EXTENSION_free(altName);
        sk_X509_EXTENSION_pop_free(extensions, X509_EXTENSION_free);
    }
    if (!ok || X509_REQ_sign(request.get(), key.get(), EVP_sha256()) <= 0)
        return fail("problems making Certificate Request\n");
    if (PEM_write_bio_X509_REQ(out.get(), request.get()) != 1 ||
        !ReplaceFile(In(folder, kRequestFile), BioText(out.get()), 0644))
        return fail("unable to write X509 request\n");
    return 0;
}

// A null certificate or an unreadable key file counts as no match. The error queue is cleared
// because a failed comparison leaves entries in it.
bool CertificateMatchesKey(const std::string& folder, X509* certificate) {
    KeyPtr key(ReadKey(In(folder, kKeyFile)));
    bool match = key && certificate != nullptr && X509_check_private_key(certificate, key.get()) == 1;
    ERR_clear_error();
    return match;
}

// Returns 0 or one of the kImport codes naming the step that failed. The certificate goes to a
// side file first and replaces cert.pem by rename as the last step, so an earlier failure leaves
// the installed certificate untouched. The running server context isn't changed either; the new
// file is read at the next server initialisation.
int ImportPKCS7(const std::string& folder, const std::string& text) {
    std::string work = In(folder, kImportWorkFile);
    std::string output = In(folder, kImportCertificateFile);
    int code = 0;
    if (!WriteNewFile(work, text, 0600)) {
        code = kImportWorkFileFailed;
    } else {
        BioPtr in(BIO_new_file(work.c_str(), "r"));
        BioPtr out(BIO_new(BIO_s_mem()));
        std::unique_ptr<PKCS7, Pkcs7Free> data;
        STACK_OF(X509)* certificates = nullptr;
        if (!out) {
            code = kImportStreams;
        } else if (!in) {
            // The comma expression parses the data first and then tests the result, so parsing
            // happens only when both streams opened.
            code = kImportReadFailed;
        } else if (data.reset(PEM_read_bio_PKCS7(in.get(), nullptr, nullptr, nullptr)), !data) {
            code = kImportParseFailed;
        } else {
            // Only the two signed PKCS #7 forms have a certificate set at this level; any other
            // content type is reported as a parse failure. The stack still belongs to DATA and
            // must not be freed separately.
            int type = OBJ_obj2nid(data->type);
            if (type == NID_pkcs7_signed && data->d.sign != nullptr)
                certificates = data->d.sign->cert;
            else if (type == NID_pkcs7_signedAndEnveloped && data->d.signed_and_enveloped != nullptr)
                certificates = data->d.signed_and_enveloped->cert;
            else
                code = kImportParseFailed;
        }
        X509* last = nullptr;
        if (code == 0) {
            int count = certificates != nullptr ? sk_X509_num(certificates) : 0;
            if (count <= 0)
                code = kImportNoCertificate;
            else
                last = sk_X509_value(certificates, count - 1);
        }
        if (code == 0 && PEM_write_bio_X509(out.get(), last) != 1) code = kImportWriteFailed;
        if (code == 0 && !WriteNewFile(output, BioText(out.get()) + "\n", 0644)) code = kImportOutputFile;
        // This check has to come before the rename. Installing a certificate for another key would
        // make LoadPair fail at the next start, and the server would then move the files aside and
        // generate a self-signed pair.
        if (code == 0 && !CertificateMatchesKey(folder, last)) code = kImportKeyMismatch;
        if (code == 0 && std::rename(output.c_str(), In(folder, kCertificateFile).c_str()) != 0)
            code = kImportReplaceFailed;
    }
    ::unlink(work.c_str());
    ::unlink(output.c_str());
    ERR_clear_error();
    if (code != 0) {
        VlmZymoLogEvent(kEventSecurityError, 0, "Unable to extract the certificate from the imported PKCS #7 file.\n");
        if (VlmZymoDebugCategoryOn(kDbgSslServer)) {
            VlmZymoDebugPrint("Log message: Unable to extract the certificate from the imported PKCS #7 file.\n");
            VlmZymoDebugPrint("             Error code = %d\n", code);
        }
    }
    return code;
}

// Writes the CA file's path into PATH and returns 1 only if the file can be used; a path that
// doesn't fit in SIZE gives 0. Only the server on kProxyPort builds the file from its trust list.
// A server on another port just checks that the existing file is readable.
int BuildCAFile(WorkingSet* server, char* path, size_t size) {
    int n = std::snprintf(path, size, "%s/%s", TlsFolder(server).c_str(), kClientCaFile);
    if (n < 0 || static_cast<size_t>(n) >= size) return 0;
    if (CurrentPort(server) != kProxyPort) {
        if (::access(path, R_OK) != 0) return 0;
        if (VlmZymoDebugCategoryOn(kDbgSslClient)) VlmZymoDebugPrint("BuildCAFile: using existing CA file %s\n", path);
        return 1;
    }
    std::string joined;
    bool failed = false;
    int count = 0;
    {
        // The lock is held for the whole walk, file reads included, so the list can't be changed
        // by other holders of kCsWorkingSet while its entries are in use.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        for (ZymoTrustEntry* entry = server->TrustList; entry != nullptr; entry = entry->Next) {
            if (VlmZymoDebugCategoryOn(kDbgSslClient))
                VlmZymoDebugPrint("BuildCAFile: adding %s to CA file\n", entry->Path);
            FILE* in = std::fopen(entry->Path, "rb");
            if (in == nullptr) {
                failed = true;
                // An unreadable entry is skipped but remembered. With three entries and one
                // missing, the file is still replaced with the other two, yet the result is 0 and
                // the caller doesn't load it. An empty trust list writes an empty file and also
                // gives 0, because COUNT stays 0.
                continue;
            }
            char piece[1000];
            size_t got = 0;
            while ((got = std::fread(piece, 1, sizeof piece, in)) > 0) joined.append(piece, got);
            if (std::ferror(in)) failed = true;
            std::fclose(in);
            ++count;
        }
    }
    if (!ReplaceFile(path, joined, 0644)) failed = true;
    return count > 0 && !failed ? 1 : 0;
}

void InitializeClientSSLContext(WorkingSet* server) {
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (context == nullptr) {
        LogSslFailure("SSL_CTX_new", static_cast<int>(ERR_peek_last_error()));
        return;
    }
    SetCommonOptions(context);
    // Peers are trusted only through the certificates of the trust list.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    char path[1024];
    // LOADED stays 0 when there is no usable CA file. The context is installed all the same, and
    // since no other certificate source is set, peer verification then fails instead of falling
    // back to the system's authorities.
    int loaded = 0;
    if (BuildCAFile(server, path, sizeof path) == 1) {
        loaded = SSL_CTX_load_verify_file(context, path);
        if (VlmZymoDebugCategoryOn(kDbgSslClient))
            VlmZymoDebugPrint("InitializeClientSSLContext: loaded CAs from %s with rc=%d\n", path, loaded);
    }
    ERR_clear_error();
    SSL_CTX* old = nullptr;
    {
        // Only the pointer swap needs the lock. The old context is freed after it is released;
        // OpenSSL counts references, so connections already created from it keep it alive until
        // they end.
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        old = server->SSL_client_ctx;
        server->SSL_client_ctx = context;
    }
    if (old != nullptr) SSL_CTX_free(old);
    // Servers on other ports read the CA file rather than build it, so they are told to reload
    // only after the proxy has written the file and loaded it successfully itself.
    if (loaded == 1 && CurrentPort(server) == kProxyPort) {
        std::vector<std::string> ports;
        {
            CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
            for (ZYMOIsapiReference* agent = server->Extensions; agent != nullptr; agent = agent->Next) {
                // Entries named "/", without a port or on port 2301 are not asked. The remaining
                // ports are copied out so that the calls below run without the lock and don't
                // touch list entries that may have changed. strnlen bounds the copy to 8
                // characters even if the field has no terminator.
                if (std::strcmp(agent->Name, "/") == 0 || agent->HostInetPort[0] == '\0' ||
                    std::strcmp(agent->HostInetPort, "2301") == 0)
                    continue;
                ports.emplace_back(agent->HostInetPort, strnlen(agent->HostInetPort, 8));
            }
        }
        for (const std::string& port : ports) AskAgentToResetClientCas(server, port.c_str());
    }
    if (VlmZymoDebugCategoryOn(kDbgSslClient))
        VlmZymoDebugPrint("InitializeClientSSLContext: WorkingSet->SSL_client_ctx %lxd\n",
                          static_cast<unsigned long>(reinterpret_cast<uintptr_t>(context)));
}

// The table is indexed by OpenSSL's SSL_get_error value. 0 (no error) and 6 (the peer closed the
// connection cleanly) have no text and both return 0. Value 2 logs the WANT_READ line and returns
// 2, while a value outside the table, such as 9, comes back unchanged and unlogged.
int VLM_Get_SSL_ErrorHandler(int error) {
    static constexpr const char* kLines[] = {
        nullptr,
        "VLM_Get_SSL_ErrorHandler: SSL_ERROR_SSL\n",
        "VLM_Get_SSL_ErrorHandler: SSL_ERROR_WANT_READ\n",
        "VLM_Get_SSL_ErrorHandler: SSL_ERROR_WANT_WRITE\n",
        "VLM_Get_SSL_ErrorHandler: SSL_ERROR_WANT_X509_LOOKUP\n",
        "VLM_Get_SSL_ErrorHandler: SSL_ERROR_SYSCALL\n",
        nullptr,
        "VLM_Get_SSL_ErrorHandler: SSL_ERROR_WANT_CONNECT\n",
    };
    if (error < 0 || error > 7) return error;
    if (kLines[error] == nullptr) return 0;
    VlmZymoDebugPrint("%s", kLines[error]);
    return error;
}

void LogSslFailure(const char* function, int error) {
    VlmZymoDebugPrint("Error: Function '%s' failure(%d)\n", function, error);
}

// The administrator check comes first because building the page rewrites the request file on disk.
// Returns 1 only when the request text was sent.
int SendCertificateRequestPage(IsapiECB* ecb) {
    HTTPRequest* request = ecb->ConnID;
    if (!VlmZymoIsAdministrator(request)) {
        SendTlsPage(ecb, 403, kAdministratorRequiredPage);
        return 0;
    }
    std::string folder = TlsFolder(request->Server);
    std::string text;
    if (CreatePKCS10(folder, request->Server != nullptr ? request->Server->HostName : "") == 0) {
        FILE* in = std::fopen(In(folder, kRequestFile).c_str(), "rb");
        if (in != nullptr) {
            char buffer[kRequestPageLimit];
            size_t got = std::fread(buffer, 1, sizeof buffer, in);
            std::fclose(in);
            text.assign(buffer, got);
        }
    }
    // One test covers a failed CreatePKCS10, a file that couldn't be opened and an empty read,
    // since TEXT is filled only when all of them went well.
    if (text.empty()) {
        SendTlsPage(
            ecb, 500,
            "<p><center><b><!=Post>PKCS #10 Certificate Request Error<!/Post></b></center><p><!=PostExplanation> "
            "The PKCS #10 Certificate Request File could not be created.<!/PostExplanation>");
        return 0;
    }
    SendTlsPage(ecb, 200,
                std::string("<p><center><b><font size=4 face=Arial> The PKCS #10 Certificate Request data has been "
                            "successfully generated.</font></b></center>") +
                    "<p><center><font size=2 face=Arial>This data is base64 encoded.  Cut and paste the Certificate "
                    "Request text below into " +
                    "the appropriate request medium that your Certificate Authority (CA) requires (i.e. a file, an "
                    "email, a browser, etc.)</font></center> <p>" +
                    "<form>" + "<center><textarea name=\"pkcs7_data\" ROWS=13 COLS=64>" + text +
                    "</textarea></center>" + "</form>");
    return 1;
}

// Returns 1 only after cert.pem has been replaced. All import failures share one answer page; the
// specific code appears only in ImportPKCS7's debug output.
int ImportCertificatePage(IsapiECB* ecb) {
    HTTPRequest* request = ecb->ConnID;
    if (!VlmZymoIsAdministrator(request)) {
        SendTlsPage(ecb, 403, kAdministratorRequiredPage);
        return 0;
    }
    std::string data;
    if (!PostedValue(ecb, "pkcs7_data", &data)) {
        SendTlsPage(ecb, 500,
                    "<p><center><b><font size=4 face=Arial><!=Post>PKCS #7 Certificate Import Error<!/Post></font></b>"
                    "</center><p><center><!=PostSizeError>The supplied PKCS #7 data was too large.  The maximum size "
                    "currently supported is 48K.</center><!/PostSizeError>");
        return 0;
    }
    if (ImportPKCS7(TlsFolder(request->Server), data) == 0) {
        SendTlsPage(
            ecb, 200,
            "<p><center><b><font size=4 face=Arial> The Certificate has been successfully imported from the PKCS "
            "#7 data.</font></b></center><p><font size=2 face=Arial>In order to have the HTTP server use this new "
            "certificate, the server needs to be restarted.  Any browser that had recently established an HTTPS "
            "session with the server will also need to be closed and restarted</font><p>");
        return 1;
    }
    SendTlsPage(
        ecb, 500,
        "<p><center><b><font size=4 face=Arial><!=Post>PKCS #7 Certificate Import Error<!/Post></font></b>"
        "</center><p><center><!=PostExplanation>The Certificate could not be imported from the supplied PKCS #7 "
        "data.</center><p><p><b><dd><font color='red'>Check the following:</font></dd></b><br><dd>- Make sure "
        "that the input text was base64 encoded PKCS #7 data (not an actual certificate).</dd><br><dd>- Make "
        "sure that the input PKCS #7 data was intended for this server (not another server).</dd><p>"
        "<!/PostExplanation>");
    return 0;
}

// ---------------------------------------------------------------- seams of the start-up

SSL_CTX* CreateServerTlsContext(WorkingSet* server) {
    if (InitializeSSLLibrary() != 1 || InitializeServerSSLContext(server) != 1) return nullptr;
    // Ownership moves to the caller. If the pointer stayed in the WorkingSet, a later
    // InitializeServerSSLContext would free a context the listener is still using.
    SSL_CTX* context = server->SSL_server_ctx;
    server->SSL_server_ctx = nullptr;  // the listener stores what it is given
    return context;
}

void SetupClientTlsContext(WorkingSet* server) { InitializeClientSSLContext(server); }

// The pointer is cleared under the lock before the context is freed, so code taking it under the
// same lock sees either a live context or null, and a second call finds nothing to free.
void FreeClientTlsContext(WorkingSet* server) {
    SSL_CTX* old = nullptr;
    {
        CriticalSectionGuard guard(kCsWorkingSet, ZYMO_HERE);
        old = server->SSL_client_ctx;
        server->SSL_client_ctx = nullptr;
    }
    if (old != nullptr) SSL_CTX_free(old);
}
