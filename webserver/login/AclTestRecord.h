// Test records of the access list: a group whose Name and Group are equal, with the hashes of a
// password (none: no password).
#pragma once

#include <cstdio>
#include <string>

#include "zymd/AclFile.h"

inline ZYMDUserGroup AclTestRecord(const char* name, const char* password) {
    ZYMDUserGroup r{};
    r.Size = kAclRecordSize;
    std::snprintf(r.Name, sizeof r.Name, "%s", name);
    std::snprintf(r.Group, sizeof r.Group, "%s", name);
    if (password != nullptr)
        std::snprintf(r.PasswordHash, sizeof r.PasswordHash, "%s", Md5Text(std::string(name) + ":" + password).c_str());
    std::snprintf(r.VerificationHash, sizeof r.VerificationHash, "%s", Md5Text(AclHashInput(r)).c_str());
    return r;
}
