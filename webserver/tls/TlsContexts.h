// The server's and the client's TLS contexts, the server's own key and certificate, the
// certificate request for a certificate authority and the import of its answer.
#pragma once

#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <string>

struct WorkingSet;
struct IsapiECB;

inline constexpr const char* kCertificateFile = "cert.pem";
inline constexpr const char* kKeyFile = "file.pem";
inline constexpr const char* kMismatchedCertificateFile = "certmm.pem";
inline constexpr const char* kMismatchedKeyFile = "filemm.pem";
inline constexpr const char* kRequestFile = "req_cr.pem";
inline constexpr const char* kImportWorkFile = "certxyz.tmp";
inline constexpr const char* kImportCertificateFile = "cert_tmp.pem";
inline constexpr const char* kClientCaFile = "clientca.pem";
inline constexpr const char* kServerUnitName = "Tarvex Management HTTP Server";

inline constexpr int kGeneratedKeyBits = 3072;
inline constexpr int kCertificateDays = 3652;
inline constexpr long kLatestCertificateEnd = 0x7FD20000;  // 2037-12-15 05:49:52 UTC
inline constexpr const char* kTls12Ciphers = "ECDHE+AESGCM:ECDHE+CHACHA20";

// Result codes of ImportPKCS7 (0 success).
enum Pkcs7ImportCode : int {
    kImportReplaceFailed = 2,
    kImportKeyMismatch = 3,
    kImportWriteFailed = 4,
    kImportNoCertificate = 5,
    kImportOutputFile = 6,
    kImportParseFailed = 7,
    kImportReadFailed = 9,
    kImportStreams = 10,
    kImportWorkFileFailed = 11,
};

int InitializeSSLLibrary();
// Builds the server context into SSL_server_ctx (after regenerating the key and certificate
// where needed); 1 on success, 0 with no context.
int InitializeServerSSLContext(WorkingSet* server);
// A new RSA key and self-signed certificate of the host in FOLDER; 1 when both were written.
int GenerateKeyAndCertificate(const std::string& folder, const char* hostName);
// 1 when made; the caller frees both.
int CreateSelfSignedCertificate(X509** certificate, EVP_PKEY** key, int bits, int days, const char* hostName);
// 1 when FOLDER's cert.pem may stay for the host.
int CheckCertificateName(const std::string& folder, const char* hostName);
// 0 when FOLDER's req_cr.pem was written for the server's key, else 1.
int CreatePKCS10(const std::string& folder, const char* hostName);
// 0 when the PEM PKCS #7 TEXT gave the new cert.pem, else one of Pkcs7ImportCode.
int ImportPKCS7(const std::string& folder, const std::string& text);
// True when the certificate belongs to FOLDER's file.pem.
bool CertificateMatchesKey(const std::string& folder, X509* certificate);

// Rebuilds the client context from the trust list.
void InitializeClientSSLContext(WorkingSet* server);
// Writes (standard port) or finds clientca.pem; 1 when it holds trusted certificates.
int BuildCAFile(WorkingSet* server, char* path, size_t size);

int VLM_Get_SSL_ErrorHandler(int error);
// Logs a failed library call with the library's error.
void LogSslFailure(const char* function, int error);

// Pages "/proxy/vlmgen_c.htm" and "/proxy/vlmimp_c.htm".
int SendCertificateRequestPage(IsapiECB* ecb);
int ImportCertificatePage(IsapiECB* ecb);

// Start-up and shutdown: the server context handed to the TLS listener (null when none could be
// built), the client context built and freed.
SSL_CTX* CreateServerTlsContext(WorkingSet* server);
void SetupClientTlsContext(WorkingSet* server);
void FreeClientTlsContext(WorkingSet* server);

// The configuration folder of the server.
std::string TlsFolder(const WorkingSet* server);
