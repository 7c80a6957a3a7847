// The hashes of the access list as owned 33-byte texts: the MD5 text of a C string, of a
// group's name and password, and of a record's verification input.
#pragma once

#include <cstring>
#include <string>

#include "pvx/AutoBuffer.h"
#include "zymd/AclFile.h"

class MD5Buffer : public Pvx::AutoBufferT<unsigned char> {
public:
    explicit MD5Buffer(const char* text) : AutoBufferT(kMd5TextSize) {
        VlmZymoMD5Buffer(text, reinterpret_cast<char*>(Buffer()));
    }
    // Equal to a hash field when all its bytes are, the NUL included.
    bool operator==(const char (&field)[kMd5TextSize]) const { return std::memcmp(Buffer(), field, kMd5TextSize) == 0; }
    void CopyTo(char (&field)[kMd5TextSize]) const { std::memcpy(field, Buffer(), kMd5TextSize); }
};

class MD5PasswordHash : public MD5Buffer {
public:
    MD5PasswordHash(const std::string& name, const char* password)
        : MD5Buffer((name + ":" + (password != nullptr ? password : "")).c_str()) {}
};

class MD5PasswordVerificationHash : public MD5Buffer {
public:
    explicit MD5PasswordVerificationHash(const ZYMDUserGroup& record) : MD5Buffer(AclHashInput(record).c_str()) {}
};
