// The access list VLMZYMD.ACL that the web server and the set-up program share: a 25-byte
// signature and 266-byte group records, and the MD5 text form of every hash in it.
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

inline constexpr const char* kAclFileName = "VLMZYMD.ACL";
inline constexpr const char kAclSignature[] = "Tarvex-WBEM-AclFile, 1.1";
inline constexpr size_t kAclSignatureSize = sizeof kAclSignature;  // the text and its NUL
inline constexpr int32_t kAclRecordSize = 266;
inline constexpr size_t kMd5TextSize = 33;  // 32 hexadecimal digits and a NUL
// The login digests take a name and its password only up to this many characters together:
// a longer password can never log in.
inline constexpr size_t kLoginNameAndPasswordLimit = 253;

#pragma pack(push, 1)
struct ZYMDUserGroup {
    int32_t Size;  // kAclRecordSize; 0 ends a list in memory
    int32_t Type;
    char Name[64];
    char Group[64];
    char Profile[64];
    char PasswordHash[33];      // MD5 text of "Name:password", or empty
    char VerificationHash[33];  // MD5 text of "Name:Group:Profile:PasswordHash"
};
#pragma pack(pop)
static_assert(kAclSignatureSize == 25);
static_assert(sizeof(ZYMDUserGroup) == static_cast<size_t>(kAclRecordSize));
static_assert(offsetof(ZYMDUserGroup, Type) == 4);
static_assert(offsetof(ZYMDUserGroup, Name) == 8);
static_assert(offsetof(ZYMDUserGroup, Group) == 72);
static_assert(offsetof(ZYMDUserGroup, Profile) == 136);
static_assert(offsetof(ZYMDUserGroup, PasswordHash) == 200);
static_assert(offsetof(ZYMDUserGroup, VerificationHash) == 233);

// A field of a record as text: up to its NUL, never past the field (a file may omit the NUL).
template <size_t N>
inline std::string AclField(const char (&field)[N]) {
    return std::string(field, strnlen(field, N));
}

// MD5 of the bytes of text (without its NUL) as 32 upper-case hexadecimal digits and a NUL in
// output (33 bytes). Returns the position of the NUL; on a library failure the text is empty.
inline char* VlmZymoMD5Buffer(const char* text, char* output) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(text, std::strlen(text), digest, &length, EVP_md5(), nullptr) != 1 || length != 16) {
        output[0] = '\0';
        return output;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (unsigned i = 0; i < length; ++i) {
        output[2 * i] = kDigits[digest[i] >> 4];
        output[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    output[2 * length] = '\0';
    return output + 2 * length;
}

inline std::string Md5Text(const std::string& text) {
    char output[kMd5TextSize];
    VlmZymoMD5Buffer(text.c_str(), output);
    return output;
}

// The text the verification hash of a record is taken over.
inline std::string AclHashInput(const ZYMDUserGroup& record) {
    return AclField(record.Name) + ":" + AclField(record.Group) + ":" + AclField(record.Profile) + ":" +
           AclField(record.PasswordHash);
}
