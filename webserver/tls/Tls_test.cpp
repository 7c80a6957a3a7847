/*
 * Runs the TLS code against real OpenSSL keys and real files in the fixture's folder, then checks
 * results, files left behind and event log text. The helpers at the top make certificates, PKCS #7
 * lists and signatures in memory; tests place them in the folder, call the function and read the
 * folder again. TlsTest shares one server pair within a suite and redirects the log and the
 * session clock for each test, while SingleLoginTest adds a listed signer whose signed queries go
 * through the validation. Most tests walk a table of cases in order, and in several a case depends
 * on what earlier ones left.
 */
#include <gtest/gtest.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/DebugLog.h"
#include "core/ZymoStrings.h"
#include "http/HttpParser.h"
#include "http/IsapiEcb.h"
#include "http/RequestTestFixture.h"
#include "login/Sessions.h"
#include "tls/SingleSignOn.h"
#include "tls/TlsContexts.h"
#include "tls/TlsFiles.h"
#include "tls/TrustList.h"

namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as an empty string, so a log that was never written simply
// contains no text.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteText(const std::string& path, const std::string& text) {
    // The stream is a temporary, closed at the end of this statement, so the text is in the file
    // before the caller's next line. Opening follows links and leaves the mode to the process
    // mask.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

std::string KeyPem(EVP_PKEY* key) {
    BIO* out = BIO_new(BIO_s_mem());
    // No cipher and no password: the key is written unencrypted, which lets a test place it
    // directly as file.pem.
    PEM_write_bio_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
    std::string text = BioText(out);
    BIO_free(out);
    return text;
}

std::string CertificatePem(X509* certificate) {
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(out, certificate);
    std::string text = BioText(out);
    BIO_free(out);
    return text;
}

// A certificate of SUBJECTKEY for CN (none when empty), signed by ISSUERKEY under an issuer with the unit name,
// valid from now + FROM to now + TO seconds.
X509* Issue(EVP_PKEY* subjectKey, const char* commonName, EVP_PKEY* issuerKey, const char* issuerUnit, long from,
            long to) {
    // The caller owns the certificate returned. Subject and issuer never share a name part here:
    // the subject holds O and perhaps CN, the issuer only OU. A certificate signed with its own
    // key therefore still has an issuer that differs from its subject.
    X509* made = X509_new();
    // Versions count from zero in the encoding, so 2 stands for X.509 v3.
    X509_set_version(made, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(made), 7);
    // Both offsets count in seconds from now and may be negative: -172800 to -86400 gives a
    // certificate that ended a day ago.
    X509_gmtime_adj(X509_getm_notBefore(made), from);
    X509_gmtime_adj(X509_getm_notAfter(made), to);
    X509_set_pubkey(made, subjectKey);
    X509_NAME* subject = X509_get_subject_name(made);
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Tarvex"), -1, -1, 0);
    // Without this entry the certificate has no common name at all, which is different from an
    // empty one.
    if (commonName[0] != '\0')
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1,
                                   -1, 0);
    X509_NAME* issuer = X509_NAME_new();
    X509_NAME_add_entry_by_txt(issuer, "OU", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(issuerUnit), -1, -1,
                               0);
    // The name is copied into the certificate, so the local one is freed right after.
    X509_set_issuer_name(made, issuer);
    X509_NAME_free(issuer);
    // Signing comes last because the signature covers all the fields set above; a later change
    // would make it invalid.
    X509_sign(made, issuerKey, EVP_sha256());
    return made;
}

// Builds a signed-data structure that has no signer and merely carries certificates, the usual
// form of a certificate authority's answer. The order of the vector is kept, which the import test
// relies on. The structure takes its own references, so the caller still frees its certificates;
// an empty vector gives a well-formed list with none in it.
std::string Pkcs7Of(const std::vector<X509*>& certificates) {
    PKCS7* data = PKCS7_new();
    PKCS7_set_type(data, NID_pkcs7_signed);
    PKCS7_content_new(data, NID_pkcs7_data);
    for (X509* certificate : certificates) PKCS7_add_certificate(data, certificate);
    BIO* out = BIO_new(BIO_s_mem());
    PEM_write_bio_PKCS7(out, data);
    std::string text = BioText(out);
    BIO_free(out);
    PKCS7_free(data);
    return text;
}

std::string Hex(const std::vector<unsigned char>& bytes) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char b : bytes) {
        // High half first, in capitals: the byte 0xAF becomes "AF".
        text += kDigits[b >> 4];
        text += kDigits[b & 15];
    }
    return text;
}

// Gives the signature as hex text, the form the TKN parameter carries. With an RSA key the default
// padding is PKCS #1 v1.5, which has no random part, so the same key and text give the same
// signature each time.
std::string SignSha1(EVP_PKEY* key, const std::string& text) {
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    size_t length = 0;
    EVP_DigestSignInit(context, nullptr, EVP_sha1(), nullptr, key);
    // The call without a buffer only reports the largest possible length; the second call signs
    // and sets the real length, to which the vector is then cut.
    EVP_DigestSign(context, nullptr, &length, reinterpret_cast<const unsigned char*>(text.data()), text.size());
    std::vector<unsigned char> signature(length);
    EVP_DigestSign(context, signature.data(), &length, reinterpret_cast<const unsigned char*>(text.data()),
                   text.size());
    EVP_MD_CTX_free(context);
    signature.resize(length);
    return Hex(signature);
}

// The time that the session clock reports during a test. It stands still unless a test moves it,
// so ages can be checked to the second.
time_t gNow = 0;
time_t TestClock() { return gNow; }

class TlsTest : public RequestTest {
protected:
    // The server's own pair is made once: a 3072-bit key takes a while.
    static void SetUpTestSuite() {
        // A derived suite inherits this function, so it runs once for each suite, and the matching
        // teardown frees that suite's pair. The certificate is kept only as PEM text, while the
        // key stays as an object as well because tests sign with it and compare against it.
        X509* certificate = nullptr;
        EVP_PKEY* key = nullptr;
        ASSERT_EQ(CreateSelfSignedCertificate(&certificate, &key, kGeneratedKeyBits, kCertificateDays, "testhost"), 1);
        pairCertificate_ = new std::string(CertificatePem(certificate));
        pairKey_ = new std::string(KeyPem(key));
        // Ownership passes to the static member; TearDownTestSuite frees the key.
        serverKey_ = key;
        X509_free(certificate);
    }
    static void TearDownTestSuite() {
        delete pairCertificate_;
        delete pairKey_;
        EVP_PKEY_free(serverKey_);
    }

    void SetUp() override {
        // The base fixture goes first, because folder_ and server_ are used from here on.
        RequestTest::SetUp();
        fs::create_directories(folder_ + "/certs");
        DebugLogState& log = ProcessDebugLogState();
        // The log state belongs to the whole process, so the old name is kept and put back in
        // TearDown; otherwise later tests would log into this test's folder.
        savedLog_ = log.eventLogName;
        std::snprintf(log.eventLogName, sizeof log.eventLogName, "%s/VLMZYMD.LOG", folder_.c_str());
        gNow = std::time(nullptr);
        SetSessionClock(TestClock);
    }
    void TearDown() override {
        SetSessionClock(nullptr);
        DebugLogState& log = ProcessDebugLogState();
        std::snprintf(log.eventLogName, sizeof log.eventLogName, "%s", savedLog_.c_str());
        // The contexts are reached through server_, so they are freed before the base fixture's
        // TearDown. Either may be null when the test built none.
        if (server_->SSL_server_ctx != nullptr) SSL_CTX_free(server_->SSL_server_ctx);
        if (server_->SSL_client_ctx != nullptr) SSL_CTX_free(server_->SSL_client_ctx);
        RequestTest::TearDown();
    }

    std::string In(const char* name) const { return folder_ + "/" + name; }
    std::string EventLog() const { return ReadText(In("VLMZYMD.LOG")); }
    // Puts a matching certificate and key in place, overwriting what an earlier case left. Tests
    // that need a mismatch call this first and then replace one of the two files.
    void PutServerPair() {
        WriteText(In(kCertificateFile), *pairCertificate_);
        WriteText(In(kKeyFile), *pairKey_);
        // WriteText leaves the mode to the process mask, so the key file is narrowed to its owner
        // here.
        chmod(In(kKeyFile).c_str(), 0600);
    }
    X509* LoadCertificate(const std::string& path) {
        // Gives null when the file is missing or holds no PEM certificate; BIO_free accepts the
        // null stream in the first case. The caller frees the result.
        BIO* in = BIO_new_file(path.c_str(), "r");
        X509* certificate = in != nullptr ? PEM_read_bio_X509(in, nullptr, nullptr, nullptr) : nullptr;
        BIO_free(in);
        return certificate;
    }

    static std::string* pairCertificate_;
    static std::string* pairKey_;
    static EVP_PKEY* serverKey_;
    std::string savedLog_;
};
std::string* TlsTest::pairCertificate_ = nullptr;
std::string* TlsTest::pairKey_ = nullptr;
EVP_PKEY* TlsTest::serverKey_ = nullptr;

TEST_F(TlsTest, GeneratedPairHasTheServersSubjectStrongKeyAndPrivateFile) {
    ASSERT_EQ(GenerateKeyAndCertificate(folder_, "testhost"), 1);
    struct stat status {};
    ASSERT_EQ(stat(In(kKeyFile).c_str(), &status), 0);
    // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear as
    // well.
    EXPECT_EQ(status.st_mode & 07777, 0600u);
    X509* certificate = LoadCertificate(In(kCertificateFile));
    ASSERT_NE(certificate, nullptr);
    // A borrowed pointer that lives as long as the certificate, so it is not freed on its own.
    EVP_PKEY* key = X509_get0_pubkey(certificate);
    EXPECT_EQ(EVP_PKEY_get_bits(key), 3072);
    EXPECT_EQ(X509_get_signature_nid(certificate), NID_sha256WithRSAEncryption);
    EXPECT_EQ(X509_get_version(certificate), 2);
    char subject[512];
    X509_NAME_oneline(X509_get_subject_name(certificate), subject, sizeof subject);
    EXPECT_STREQ(subject, "/C=US/ST=Calvane/L=Dunmere/O=Tarvex/OU=Tarvex Management HTTP Server/CN=testhost");
    // Subject and issuer being equal is what marks the certificate as self-issued.
    EXPECT_EQ(X509_NAME_cmp(X509_get_subject_name(certificate), X509_get_issuer_name(certificate)), 0);
    EXPECT_EQ(X509_check_host(certificate, "testhost", 0, 0, nullptr), 1);  // through the subjectAltName
    int days = 0;
    int seconds = 0;
    ASN1_TIME_diff(&days, &seconds, X509_get0_notBefore(certificate), X509_get0_notAfter(certificate));
    EXPECT_EQ(days, 3652);
    X509_free(certificate);
    std::string log = EventLog();
    EXPECT_NE(log.find("A new private key and self signed certificate were generated."), std::string::npos);
    EXPECT_NE(log.find("Private key was successfully secured via the file system protection."), std::string::npos);
    // The name check must accept what the generator has just made; otherwise the server would make
    // a new pair at every start.
    EXPECT_EQ(CheckCertificateName(folder_, "testhost"), 1);
}

TEST_F(TlsTest, CertificateEndsAtTheLatestTimeTheFormatHolds) {
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    // 365 * 40 is 14600 days, about forty years, which runs past the fixed limit in 2037, so the
    // end must be cut to kLatestCertificateEnd instead of being now plus the days asked for.
    ASSERT_EQ(CreateSelfSignedCertificate(&certificate, &key, 1024, 365 * 40, "testhost"), 1);
    // A null time means the current one, and 1 means the end lies after it: the cut certificate is
    // still valid.
    EXPECT_EQ(X509_cmp_time(X509_get0_notAfter(certificate), nullptr), 1);
    time_t limit = kLatestCertificateEnd;
    EXPECT_EQ(ASN1_TIME_cmp_time_t(X509_get0_notAfter(certificate), limit), 0);
    X509_free(certificate);
    EVP_PKEY_free(key);
}

TEST_F(TlsTest, KeyFileIsNeverWrittenThroughALink) {
    std::string outside = folder_ + "/outside.txt";
    WriteText(outside, "keep");
    // The link stands where the key will go. A plain open for writing would follow it and
    // overwrite outside.txt; the text "keep" shows whether that happened.
    ASSERT_EQ(symlink(outside.c_str(), In(kKeyFile).c_str()), 0);
    ASSERT_EQ(GenerateKeyAndCertificate(folder_, "testhost"), 1);
    EXPECT_EQ(ReadText(outside), "keep");
    struct stat status {};
    // lstat looks at the name itself, where stat would follow a link and report a regular file in
    // either case.
    ASSERT_EQ(lstat(In(kKeyFile).c_str(), &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_TRUE(WriteNewFile(In(kImportWorkFile), "x", 0600));
    ASSERT_EQ(symlink(outside.c_str(), In(kImportCertificateFile).c_str()), 0);
    EXPECT_TRUE(WriteNewFile(In(kImportCertificateFile), "y", 0600));
    EXPECT_EQ(ReadText(outside), "keep");
}

// The server context's passes: what lies in the folder at the start and what it holds after.
TEST_F(TlsTest, ServerContextReplacesWhatItCannotUse) {
    EVP_PKEY* weak = EVP_RSA_gen(1024);
    EVP_PKEY* other = EVP_RSA_gen(2048);
    // Three certificates to misplace: one with a matching but too short key, one of the server's
    // key issued by a foreign unit for another name, and one of the server's key issued under the
    // server's own unit name for an old host name. The last two differ in the issuer, which
    // decides whether the server may replace the certificate.
    X509* weakCertificate = Issue(weak, "testhost", weak, kServerUnitName, 0, 86400);
    X509* caIssued = Issue(serverKey_, "www.example.com", other, "Some Authority", 0, 86400);
    X509* selfMadeOtherName = Issue(serverKey_, "oldname", serverKey_, kServerUnitName, 0, 86400);
    struct Case {
        const char* name;
        std::function<void()> place;
        bool regenerated;  // a new pair was made
        bool asideKept;    // certmm.pem and filemm.pem hold the old pair
        const char* event;
    } cases[] = {
        {"nothing there", [] {}, true, false, "A new private key and self signed certificate were generated."},
        {"1024-bit pair",
         [&] {
             WriteText(In(kCertificateFile), CertificatePem(weakCertificate));
             WriteText(In(kKeyFile), KeyPem(weak));
         },
         true, true, "The server certificate did not match the private key and has been regenerated."},
        {"key of another certificate",
         [&] {
             PutServerPair();
             WriteText(In(kKeyFile), KeyPem(other));
         },
         true, true, "Unable to load private key during SSL Server Initialization"},
        {"certificate authority's certificate of another name",
         [&] {
             // The certificate belongs to the key in file.pem and only the name is wrong. Since an
             // outside authority issued it, the expected outcome is a log entry and no
             // replacement.
             PutServerPair();
             WriteText(In(kCertificateFile), CertificatePem(caIssued));
         },
         false, false, "This certificate has a Common Name (CN) that doesn't match the server's name"},
        {"self-made certificate of an old name",
         [&] {
             PutServerPair();
             WriteText(In(kCertificateFile), CertificatePem(selfMadeOtherName));
         },
         true, false, "This certificate has a Common Name (CN) that doesn't match the server's name"},
        {"good pair", [&] { PutServerPair(); }, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder. The log is removed too, so that an event found
        // below was written by this case and not by an earlier one.
        for (const char* name :
             {kCertificateFile, kKeyFile, kMismatchedCertificateFile, kMismatchedKeyFile, "VLMZYMD.LOG"})
            fs::remove(In(name));
        c.place();
        // An empty text when no certificate was placed; any certificate in use then counts as a
        // new one.
        std::string before = fs::exists(In(kCertificateFile)) ? ReadText(In(kCertificateFile)) : "";
        SSL_CTX* context = CreateServerTlsContext(server_);
        ASSERT_NE(context, nullptr);
        X509* used = SSL_CTX_get0_certificate(context);
        ASSERT_NE(used, nullptr);
        // The context must use the certificate that now lies in the folder, whether it was kept or
        // newly made.
        EXPECT_EQ(CertificatePem(used), ReadText(In(kCertificateFile)));
        // A case that must not regenerate expects the very same text as before, so even a new
        // certificate for the same key would fail here.
        EXPECT_EQ(CertificatePem(used) != before, c.regenerated);
        if (c.regenerated) {
            EXPECT_EQ(EVP_PKEY_get_bits(X509_get0_pubkey(used)), 3072);
        }
        EXPECT_EQ(fs::exists(In(kMismatchedCertificateFile)), c.asideKept);
        EXPECT_EQ(fs::exists(In(kMismatchedKeyFile)), c.asideKept);
        if (c.asideKept) {
            EXPECT_EQ(ReadText(In(kMismatchedCertificateFile)), before);
        }
        // The good pair's event is empty, and an empty text is found in any log, so that case
        // makes no demand on the log.
        EXPECT_NE(EventLog().find(c.event), std::string::npos) << EventLog();
        EXPECT_EQ(SSL_CTX_get_min_proto_version(context), TLS1_2_VERSION);
        SSL_CTX_free(context);
    }
    X509_free(weakCertificate);
    X509_free(caIssued);
    X509_free(selfMadeOtherName);
    EVP_PKEY_free(weak);
    EVP_PKEY_free(other);
}

TEST_F(TlsTest, CertificateRequestIsSignedByTheServersKey) {
    // Without file.pem there is nothing to sign the request with, so the call must give 1 and log
    // the failure.
    EXPECT_EQ(CreatePKCS10(folder_, "testhost"), 1);  // no key yet
    EXPECT_NE(EventLog().find("Unable to generate the Certificate Request (PKCS #10) information/"), std::string::npos);
    PutServerPair();
    ASSERT_EQ(CreatePKCS10(folder_, "testhost"), 0);
    BIO* in = BIO_new_file(In(kRequestFile).c_str(), "r");
    X509_REQ* request = PEM_read_bio_X509_REQ(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    ASSERT_NE(request, nullptr);
    // Verifying with the server's key shows that the request was signed by the private half of the
    // pair in the folder.
    EXPECT_EQ(X509_REQ_verify(request, serverKey_), 1);
    EXPECT_EQ(X509_REQ_get_signature_nid(request), NID_sha256WithRSAEncryption);
    char subject[512];
    X509_NAME_oneline(X509_REQ_get_subject_name(request), subject, sizeof subject);
    EXPECT_STREQ(subject, "/C=US/ST=Calvane/L=Dunmere/O=Tarvex/OU=Tarvex Management HTTP Server/CN=testhost");
    X509_REQ_free(request);
}

TEST_F(TlsTest, ImportTakesOnlyACertificateOfTheServersKey) {
    EVP_PKEY* other = EVP_RSA_gen(2048);
    // Both certificates come from the same authority for the same host name; only the key inside
    // differs, so the key alone can separate them.
    X509* mine = Issue(serverKey_, "testhost", other, "Some Authority", 0, 86400);
    X509* foreign = Issue(other, "testhost", other, "Some Authority", 0, 86400);
    struct Case {
        const char* name;
        std::string text;
        int code;
    } cases[] = {
        {"another server's key", Pkcs7Of({mine, foreign}), kImportKeyMismatch},
        {"not PKCS #7", *pairCertificate_, kImportParseFailed},
        {"no certificate", Pkcs7Of({}), kImportNoCertificate},
        {"own key, last of the list", Pkcs7Of({foreign, mine}), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores the pair before each case, so a refused import must leave cert.pem exactly as
        // it was.
        PutServerPair();
        EXPECT_EQ(ImportPKCS7(folder_, c.text), c.code);
        // A successful import writes the PEM text followed by one extra line end, which the
        // comparison has to allow for.
        EXPECT_EQ(ReadText(In(kCertificateFile)), c.code == 0 ? CertificatePem(mine) + "\n" : *pairCertificate_);
        // Neither work file may stay behind, whether the import succeeded or failed.
        EXPECT_FALSE(fs::exists(In(kImportWorkFile)));
        EXPECT_FALSE(fs::exists(In(kImportCertificateFile)));
    }
    EXPECT_NE(EventLog().find("Unable to extract the certificate from the imported PKCS #7 file."), std::string::npos);
    X509_free(mine);
    X509_free(foreign);
    EVP_PKEY_free(other);
}

TEST_F(TlsTest, TrustFileNamesStayInTheFolder) {
    struct Case {
        std::string commonName;
        std::string file;
    } cases[] = {
        {"mgmt.example-1_a", "mgmt.example-1_a"},
        {"../../etc/x", "_._.._etc_x"},
        {".hidden", "_hidden"},
        {"a b/c\\d", "a_b_c_d"},
        {std::string(80, 'n'), std::string(64, 'n')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commonName);
        EXPECT_EQ(TrustFileName(c.commonName), c.file);
    }
}

TEST_F(TlsTest, TrustListAddsMovesAndRemoves) {
    EVP_PKEY* key = EVP_RSA_gen(1024);
    X509* good = Issue(key, "../../mgmt1", key, "Mgmt", -60, 86400);
    X509* expired = Issue(key, "old", key, "Mgmt", -86400 * 2, -86400);
    X509* noName = Issue(key, "", key, "Mgmt", -60, 86400);
    std::string posted = In(kAddedCertificateFile);
    struct Case {
        const char* name;
        std::string text;
        int result;
    } cases[] = {
        {"new", CertificatePem(good), kTrustAdded},
        {"same name again", CertificatePem(good), kTrustListed},
        {"expired", CertificatePem(expired), kTrustExpired},
        {"no common name", CertificatePem(noName), kTrustUnreadable},
        {"not a certificate", "hello", kTrustUnreadable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText(posted, c.text);
        // The posted file is written anew for each case and removed afterwards, since a refused
        // certificate may leave it where it was.
        EXPECT_EQ(AddToTrustList(server_, posted.c_str(), false), c.result);
        fs::remove(posted);
    }
    // The common name "../../mgmt1" in its file form, with the extension added. The list itself
    // still finds the entry under the unchanged common name.
    std::string moved = folder_ + "/certs/_._.._mgmt1.pem";
    ASSERT_TRUE(fs::exists(moved));
    const ZymoTrustEntry* entry = FindInTrustList(server_, "../../mgmt1");
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(std::string(entry->Path), moved);
    EXPECT_EQ(FindInTrustList(server_, "old"), nullptr);

    // The configuration pass lists the folder's files again without doubling them.
    ImportTrustedCertificate(server_, moved.c_str());
    int count = 0;
    for (const ZymoTrustEntry* e = server_->TrustList; e != nullptr; e = e->Next) ++count;
    EXPECT_EQ(count, 1);

    char path[1024];
    ASSERT_EQ(BuildCAFile(server_, path, sizeof path), 1);
    // With one trusted certificate in the list, the CA file must hold exactly its PEM text and
    // nothing more.
    EXPECT_EQ(ReadText(path), CertificatePem(good));

    std::string outside = folder_ + "/outside.pem";
    // A copy of the listed certificate outside the certs folder: its content matches an entry, but
    // its path does not, so the removal must refuse it and leave the file alone.
    WriteText(outside, CertificatePem(good));
    EXPECT_EQ(RemoveFromTrustList(server_, outside.c_str()), 0);
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ(RemoveFromTrustList(server_, moved.c_str()), 1);
    EXPECT_FALSE(fs::exists(moved));
    EXPECT_EQ(server_->TrustList, nullptr);
    // With the list empty there are no trusted certificates to write, and the result changes to 0.
    EXPECT_EQ(BuildCAFile(server_, path, sizeof path), 0);
    X509_free(good);
    X509_free(expired);
    X509_free(noName);
    EVP_PKEY_free(key);
}

// The certificate page as an administrator posts to it: the answer's status and page text.
TEST_F(TlsTest, PostedCertificatesJoinTheTrustList) {
    EVP_PKEY* key = EVP_RSA_gen(1024);
    X509* certificate = Issue(key, "mgmt9", key, "Mgmt", -60, 86400);
    std::string pem = CertificatePem(certificate);
    X509_free(certificate);
    EVP_PKEY_free(key);
    std::string encoded;
    // Encodes only what the decoder would otherwise change or lose: a raw "+" would come back as a
    // blank, so it becomes "%2B". Slashes, equal signs and blanks pass through DecodePostedPem as
    // they are. Each line end becomes "%0D%0A", so the decoded text has CR LF where the original
    // had LF.
    for (char c : pem) encoded += c == '\n' ? std::string("%0D%0A") : c == '+' ? std::string("%2B") : std::string(1, c);
    std::snprintf(server_->Options.TrustMode, sizeof server_->Options.TrustMode, "%s", "TrustByCert");
    struct Case {
        const char* name;
        const char* group;
        std::string body;
        bool cut;  // the body was not wholly received
        const char* answer;
        const char* page;
    } cases[] = {
        {"operator", "operator", "AddQNCert=" + encoded, false, " 403 ",
         "ACCESS DENIED - Administrator login required."},
        {"too large", "administrator", "AddQNCert=" + encoded, true, " 500 ", "The supplied data was too large."},
        {"not a certificate", "administrator", "AddQNCert=hello", false, " 500 ", "Invalid certificate data."},
        {"added", "administrator", "AddQNCert=" + encoded + "&x=1", false, " 200 ",
         "has been successfully added to the Trusted Certificates List."},
        {"again", "administrator", "AddQNCert=" + encoded, false, " 200 ", "Certificate already exists"},
    };
    ZymoSession session{};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HTTPRequest* request = NewRequest();
        std::snprintf(session.Group, sizeof session.Group, "%s", c.group);
        // One session object serves all cases; it is declared outside the loop and only its group
        // changes, which is what makes the caller an operator or an administrator.
        request->Session = &session;
        request->MajorVersion = 1;
        IsapiECB ecb{};
        request->Ecb = &ecb;
        FillIsapiEcb(request, &ecb);
        // The block points straight into the case's text without a copy, so the text must stay
        // alive until the page has been made.
        ecb.lpbData = reinterpret_cast<unsigned char*>(const_cast<char*>(c.body.data()));
        ecb.cbAvailable = static_cast<uint32_t>(c.body.size());
        // Claiming one byte more than is there is how a body that was not wholly received looks to
        // PostedValue, which then returns false.
        ecb.cbTotalBytes = ecb.cbAvailable + (c.cut ? 1 : 0);
        AddTrustedCertificatePage(&ecb);
        std::string answer = Received(request);
        // The status is looked for in the first line only, so the same digits in the page text
        // cannot satisfy the check.
        EXPECT_NE(answer.substr(0, answer.find('\n')).find(c.answer), std::string::npos) << answer;
        EXPECT_NE(answer.find(c.page), std::string::npos) << answer;
        // The posted certificate's temporary file must be gone after every outcome, refused or
        // added.
        EXPECT_FALSE(fs::exists(In(kAddedCertificateFile)));
    }
    std::string stored = ReadText(folder_ + "/certs/mgmt9.pem");  // lines end as posted
    // Takes out the carriage returns that the encoding above brought in, so that the stored text
    // can be compared with the original PEM.
    stored.erase(std::remove(stored.begin(), stored.end(), '\r'), stored.end());
    EXPECT_EQ(stored, pem);
    EXPECT_NE(FindInTrustList(server_, "mgmt9"), nullptr);
    EXPECT_NE(server_->SSL_client_ctx, nullptr);  // rebuilt with the new certificate
}

TEST_F(TlsTest, RequestLinesOfSingleLoginsAreLoggedWithoutQuery) {
    struct Case {
        const char* line;
        const char* logged;
    } cases[] = {
        {"GET /Proxy/SSO?TKN=AB&KEY=1&url=https://h/ HTTP/1.1", "GET /Proxy/SSO HTTP/1.1"},
        {"GET /PROXY/STE?TKN=AB HTTP/1.0", "GET /PROXY/STE HTTP/1.0"},
        {"POST /proxy/ste?TKN=AB", "POST /proxy/ste"},
        {"GET /ECHO/x?TKN=AB HTTP/1.1", "GET /ECHO/x?TKN=AB HTTP/1.1"},
        {"GET /PROXY/STE HTTP/1.1", "GET /PROXY/STE HTTP/1.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(RequestLineForLog(c.line), c.logged);
    }
}

// Single-login records of a management server whose certificate is listed.
class SingleLoginTest : public TlsTest {
protected:
    void SetUp() override {
        // The base part creates the certs folder and starts the clock, both needed below.
        TlsTest::SetUp();
        signer_ = EVP_RSA_gen(2048);
        X509* certificate = Issue(signer_, "mgmt1", signer_, "Mgmt", -60, 86400);
        std::string file = folder_ + "/certs/mgmt1.pem";
        WriteText(file, CertificatePem(certificate));
        X509_free(certificate);
        // The file already lies in the certs folder under its final name, unlike the posted files
        // of the trust list test, which pass false here.
        ASSERT_EQ(AddToTrustList(server_, file.c_str(), true), kTrustAdded);
        std::snprintf(server_->Options.TrustMode, sizeof server_->Options.TrustMode, "%s", "TrustByCert");
        // Five minutes are 300 seconds, the limit that the record aged 301 seconds is meant to
        // miss.
        server_->Options.KeyExpirationMinutes = 5;
    }
    void TearDown() override {
        EVP_PKEY_free(signer_);
        TlsTest::TearDown();
    }

    // The defaults describe a valid record; each case changes only the field it is about, so a
    // refusal can be traced to that field.
    struct Record {
        long age = 10;
        std::string qn = "mgmt1";
        std::string un = "admin";
        std::string ua = "4";
        std::string url = "https://testhost:2381/ECHO/x";
        EVP_PKEY* key = nullptr;  // the signer's when null
    };
    std::string Query(const Record& r) {
        std::string key = std::to_string(static_cast<long>(gNow) - r.age);
        std::string tkn =
            SignSha1(r.key != nullptr ? r.key : signer_, key + ":" + r.qn + ":" + r.un + ":" + r.ua + ":" + r.url);
        // URL stands last because its value runs to the end of the query and may itself contain
        // "&".
        return "TKN=" + tkn + "&KEY=" + key + "&QN=" + r.qn + "&UN=" + r.un + "&UA=" + r.ua + "&URL=" + r.url;
    }
    int Validate(const std::string& query, std::string* reason) {
        HTTPRequest* request = NewRequest();
        request->Method = kMethodGet;
        RequestSetText(request, &request->Request, query.c_str(), ZYMO_HERE);
        return ValidateSsoRecord(request, reason);
    }
    EVP_PKEY* signer_ = nullptr;
};

TEST_F(SingleLoginTest, RecordsAreValidatedAgainstTheTrustList) {
    EVP_PKEY* stranger = EVP_RSA_gen(1024);
    Record old;
    old.age = 301;
    Record level;
    level.ua = "5";
    Record unknown;
    // Claims a server that has no certificate in the list, so the validation must stop at the
    // missing certificate before the signature matters.
    unknown.qn = "mgmt2";
    unknown.key = stranger;
    Record elsewhere;
    elsewhere.url = "https://otherhost/ECHO/x";
    Record forged;
    // Claims the listed name mgmt1 but is signed with another key, so only the signature check can
    // refuse it.
    forged.key = stranger;
    Record operatorLogin;
    operatorLogin.un = "operator";
    operatorLogin.ua = "3";
    std::string good = Query(Record{});
    std::string changed = good;
    // Index 4 is the first character after "TKN=". Swapping it for another hex digit keeps the
    // token well formed and of the same length, so the refusal must come from the signature and
    // not from the format.
    changed[4] = changed[4] == 'A' ? 'B' : 'A';
    // Cuts off everything up to the first "&", that is TKN, and leaves the five other parameters.
    std::string fiveOnly = good.substr(good.find('&') + 1);
    struct Case {
        const char* name;
        const char* mode;
        const char* names;
        std::string query;
        const char* reason;  // "" when valid
    } cases[] = {
        {"signed by a listed server", "TrustByCert", "", good, ""},
        {"the same signature again", "TrustByCert", "", good, "Signature already used."},
        {"KEY 301 seconds old", "TrustByCert", "", Query(old), "Failed KEY validation ("},
        {"access level 5", "TrustByCert", "", Query(level), "Invalid User Access level (5)."},
        {"five parameters", "TrustByCert", "", fiveOnly, "Invalid parameters."},
        {"no URL", "TrustByCert", "", good.substr(0, good.find("&URL=")), "Missing URL parameter."},
        {"URL of another host", "TrustByCert", "", Query(elsewhere), "Failed system name validation."},
        {"a changed signature byte", "TrustByCert", "", changed, "Failed signature validation."},
        {"signed by another key", "TrustByCert", "", Query(forged), "Failed signature validation."},
        {"by name without a certificate", "TrustByName", "mgmt2", Query(unknown), "Failed opening certificate file."},
        {"by name, not named", "TrustByName", "serverA; serverB", Query(Record{}), "Failed server name validation."},
        {"by all without a certificate", "TrustByAll", "", Query(unknown), "Failed opening certificate file."},
        {"by all, listed", "TrustByAll", "", Query(operatorLogin), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::snprintf(server_->Options.TrustMode, sizeof server_->Options.TrustMode, "%s", c.mode);
        std::snprintf(server_->Options.QNNameList, sizeof server_->Options.QNNameList, "%s", c.names);
        // All queries were signed before the loop, so each step also ages them by a second: the
        // good record is 11 seconds old in the first case, and none of the records meant to pass
        // comes near the 300 seconds.
        gNow += 1;  // a fresh KEY for each record
        std::string reason;
        int valid = Validate(c.query, &reason);
        EXPECT_EQ(valid, c.reason[0] == '\0' ? 1 : 0);
        // Only the beginning of the reason is compared, because the KEY message goes on with
        // varying text after the parenthesis. An empty expected reason matches anything, so for
        // valid records the check above decides.
        EXPECT_EQ(reason.rfind(c.reason, 0), 0u) << reason;
    }
    EVP_PKEY_free(stranger);
}

TEST_F(SingleLoginTest, ServerNamesAreMatchedWithoutRegardToCase) {
    // The signer's certificate is listed again under the name the record gives.
    X509* certificate = Issue(signer_, "SERVERB", signer_, "Mgmt", -60, 86400);
    std::string file = folder_ + "/certs/SERVERB.pem";
    WriteText(file, CertificatePem(certificate));
    X509_free(certificate);
    ASSERT_EQ(AddToTrustList(server_, file.c_str(), true), kTrustAdded);
    std::snprintf(server_->Options.TrustMode, sizeof server_->Options.TrustMode, "%s", "TrustByName");
    // The list spells the name "serverB" while the record says "SERVERB"; the blank after the
    // semicolon must not become part of the name either.
    std::snprintf(server_->Options.QNNameList, sizeof server_->Options.QNNameList, "%s", "serverA; serverB");
    Record record;
    record.qn = "SERVERB";
    std::string reason;
    EXPECT_EQ(Validate(Query(record), &reason), 1) << reason;
}

TEST_F(SingleLoginTest, RefusalsAreLoggedWithTheirReason) {
    HTTPRequest* request = NewRequest();
    request->Method = kMethodGet;
    // Only three of the six parameters are given, so the request fails on their number before the
    // signature is looked at. The log must hold the general line and, directly below it, the
    // reason.
    RequestSetText(request, &request->Request, "TKN=00&KEY=1&url=https://testhost/", ZYMO_HERE);
    EXPECT_EQ(ValidateSSOSTERequest(request), 0);
    EXPECT_NE(EventLog().find("Invalid Secure Task Execution or Single Login request.\nInvalid parameters.\n"),
              std::string::npos);
}

TEST(SsoQueryTest, ValuesAreReadByName) {
    SsoValues values;
    // Names match in any case, the unknown "xx" is skipped, and the URL takes the rest of the
    // query, including "&b=2". That leaves six known values.
    ASSERT_TRUE(ReadSsoQuery("tkn=AA&Key=5&QN=q&xx=1&UN=u&UA=2&url=https://h/p?a=1&b=2", &values));
    EXPECT_EQ(CountSsoValues(values), 6);
    EXPECT_EQ(values.Value[kSsoTkn], "AA");
    EXPECT_EQ(values.Value[kSsoKey], "5");
    EXPECT_EQ(values.Value[kSsoUrl], "https://h/p?a=1&b=2");
    // The same object is filled again: a count of 1 also shows that KEY from the first query is
    // gone. TKN counts, then the missing KEY ends the count, although QN and URL are there.
    ASSERT_TRUE(ReadSsoQuery("TKN=AA&QN=q&URL=x", &values));
    EXPECT_EQ(CountSsoValues(values), 1);  // KEY missing: counting stops there
    // A query that begins with URL is refused, as is a null one.
    EXPECT_FALSE(ReadSsoQuery("URL=x&TKN=AA", &values));
    EXPECT_FALSE(ReadSsoQuery(nullptr, &values));
}

}  // namespace
