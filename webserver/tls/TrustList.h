// The trust list: certificates of the servers whose single-login records are accepted, kept in
// the folder "certs" of the configuration folder.
#pragma once

#include <string>

struct WorkingSet;
struct IsapiECB;

inline constexpr size_t kTrustPathSize = 260;
inline constexpr size_t kTrustNameSize = 256;
inline constexpr size_t kTrustFileNameLimit = 64;  // characters of a moved file's base name
inline constexpr const char* kAddedCertificateFile = "AddQNCert.pem";

struct ZymoTrustEntry {
    ZymoTrustEntry* Next;
    char Path[kTrustPathSize];
    char CommonName[kTrustNameSize];
    char Subject[kTrustNameSize];
};

// Results of AddToTrustList.
enum TrustAddResult : int {
    kTrustUnreadable = 0,
    kTrustAdded = 1,
    kTrustListed = 2,
    kTrustExpired = 3,
};

const ZymoTrustEntry* FindInTrustList(WorkingSet* server, const char* commonName);
int AddToTrustList(WorkingSet* server, const char* file, bool trusted);
int RemoveFromTrustList(WorkingSet* server, const char* file);
// The POST "/proxy/addQNCert".
int AddTrustedCertificatePage(IsapiECB* ecb);
// The folder of the trusted certificates.
std::string TrustFolder(const WorkingSet* server);
// Base name of a moved certificate: letters, digits, '.', '-' and '_' (others '_'), no leading
// '.', at most 64 characters.
std::string TrustFileName(const std::string& commonName);
// A file of the certificate folder found by the configuration pass.
void ImportTrustedCertificate(WorkingSet* server, const char* path);
