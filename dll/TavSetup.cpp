// The set-up functions: each checks the privilege, makes sure the web server's folders exist
// and are protected, and works through the access list and the two settings files.
#include "TavSetup.h"

#include <errno.h>
#include <sys/random.h>
#include <sys/stat.h>

#include <cstring>
#include <string>

#include "VlmZymdAcl.h"
#include "linux/OsSetup.h"
#include "linux/ProfileWriter.h"

namespace {

// Turns set-up requests into changes of the access list, the two settings files and the
// certificate folder, and answers with result codes. The TavSetup functions that write first test
// the privilege, then have the folders and the access list protected, and only then touch a file.
// Passwords pass through a VlmZymdAcl, which reads the list into the process-wide group table,
// changes it there and writes it back. Single settings go straight to OsSetPrivateProfileString.
constexpr const char* kBuiltInGroups[] = {"anonymous", "login in progress..."};

// Characters a trusted server name may not hold (control characters neither).
constexpr const char* ServerNameInvalidCharSet = " ,;~`!@#$%^&*()+=\":'<>?";

constexpr const char* kTrue = "true";
constexpr const char* kFalse = "false";

// A password nobody knows: 16 bytes of the system's random source in hexadecimal.
bool RandomPassword(std::string& password) {
    unsigned char bytes[16];
    size_t have = 0;
    // getrandom can be interrupted or give fewer bytes than asked, so the loop goes on from have:
    // after 10 of the 16 bytes the next call asks for 6.
    while (have < sizeof bytes) {
        const ssize_t got = getrandom(bytes + have, sizeof bytes - have, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        have += static_cast<size_t>(got);
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    password.clear();
    // Each byte gives two digits, high half first: 0xA7 becomes "a7", so the password has 32
    // characters.
    for (unsigned char byte : bytes) {
        password += kDigits[byte >> 4];
        password += kDigits[byte & 0xF];
    }
    return true;
}

// The bytes are compared as unsigned: a signed char of 0x80 or more would be negative, fall below
// 0x20 and be refused. The comma must stay in the refused set because TavSetupSetTrustedQNServers
// joins the names with it.
bool ServerNameIsValid(const char* name) {
    if (name == nullptr || name[0] == '\0') return false;
    for (const char* c = name; *c != '\0'; ++c) {
        const auto byte = static_cast<unsigned char>(*c);
        if (byte < 0x20 || byte == 0x7F || std::strchr(ServerNameInvalidCharSet, *c) != nullptr) return false;
    }
    return true;
}

int SetKey(int id, const char* key, const char* value) {
    if (OsHasProperPrivileges() != 0) return kSetupNoPrivilege;
    OsProtectConfigurationFiles();
    return OsSetPrivateProfileString(kZymdSection, key, value, id);
}

}  // namespace

// Capital letters only: 'a' gives null, which TavSetupSetPassword answers with kSetupBadParameter.
const char* CommonGetGroupName(char letter) {
    switch (letter) {
        case 'A': return "administrator";
        case 'O': return "operator";
        case 'U': return "user";
        default: return nullptr;
    }
}

int TavSetupIsTavConfigured() {
    RestoreCurrentFolder keep;
    VlmZymdAcl acl;
    // The read result counts as well as the password, since the group table outlives each
    // VlmZymdAcl: after a failed read it may still hold a password from an earlier call.
    if (acl.ReadAclFile(TavSetupString(kAclFileId)) == VlmZymdAcl::kReadDone && acl.IsPasswordSet("administrator"))
        return kSetupConfigured;
    return kSetupNotConfigured;
}

int TavSetupSetPassword(char groupLetter, const char* password) {
    RestoreCurrentFolder keep;
    if (OsHasProperPrivileges() != 0) return kSetupNoPrivilege;
    // Name and password share one limit, so a short group name leaves more room: "user" has 4
    // characters and "administrator" 13, which allows "user" a password 9 characters longer.
    const char* group = CommonGetGroupName(groupLetter);
    // A password the login cannot take would lock the group out for good: refused before
    // anything is written.
    if (group == nullptr || password == nullptr ||
        std::strlen(group) + std::strlen(password) > kLoginNameAndPasswordLimit)
        return kSetupBadParameter;
    // Must come before the access list is opened below. The protection opens the same file on a
    // descriptor of its own, and closing any descriptor of a file drops the fcntl locks the
    // process holds on it.
    OsProtectConfigurationFiles();
    const TavSetupString path(kAclFileId);
    VlmZymdAcl acl(path);
    // Both built-in groups get a fresh random password at every call, whatever the file held for
    // them.
    for (const char* builtIn : kBuiltInGroups) {
        std::string secret;
        if (!RandomPassword(secret)) return kSetupPasswordNotWritten;
        acl.SetPassword(builtIn, secret.c_str());
    }
    if (!acl.SetPassword(group, password)) return kSetupBadParameter;
    // The administrator's password also fills in for the operator and user groups, but only where
    // these have none: an operator password set earlier survives a later change of the
    // administrator's.
    if (groupLetter == 'A') {
        for (const char* other : {"operator", "user"}) {
            if (!acl.IsPasswordSet(other)) acl.SetPassword(other, password);
        }
    }
    // A finished write clears the change mark, so the destructor has nothing left to do; after a
    // refused one the mark stays and the destructor tries once more.
    return acl.WriteAclFile() == VlmZymdAcl::kWriteDone ? kSetupPasswordSet : kSetupPasswordNotWritten;
}

int TavSetupSetZymdConfiguration(const char* key, const char* value) {
    RestoreCurrentFolder keep;
    return SetKey(kSettingsFileId, key, value);
}

int TavSetupSetZymdConfigurationEx(const char* key, const char* value) {
    RestoreCurrentFolder keep;
    return SetKey(kSettingsFileExId, key, value);
}

int TavSetupEnableAnonymousAccess(int kind, bool on) {
    RestoreCurrentFolder keep;
    if (OsHasProperPrivileges() != 0) return kSetupNoPrivilege;
    OsProtectConfigurationFiles();
    const char* value = on ? kTrue : kFalse;
    struct Step {
        bool extra;  // vlmzymdx.ini, else vlmzymd.ini
        const char* key;
        const char* value;  // none removes the key
    };
    auto run = [](std::initializer_list<Step> steps) {
        // Steps run in the order listed and stop at the first failure, whose code is returned; the
        // steps before it stay written.
        for (const Step& step : steps) {
            const int result = step.extra ? TavSetupSetZymdConfigurationEx(step.key, step.value)
                                          : TavSetupSetZymdConfiguration(step.key, step.value);
            if (result != 0) return result;
        }
        return static_cast<int>(kSetupDone);
    };
    switch (kind) {
        case kLocalAccess:
            return run({{true, "LocalAccessEnabled", value},
                        {true, "LocalAccessType", nullptr},
                        {false, "LocalSecurityAccess", nullptr}});
        // The switch sets only the first two values; the type is written as "Administrator" for on
        // and off alike.
        case kLocalAdministratorAccess:
            return run({{true, "LocalAccessEnabled", value},
                        {false, "LocalSecurityAccess", value},
                        {true, "LocalAccessType", "Administrator"}});
        case kAnonymousAccess: return run({{false, "AnonymousAccess", value}});
        default: return kSetupDone;
    }
}

int TavSetupSetTrustedQNServers(int mode, const char* const* names, int count, bool force) {
    RestoreCurrentFolder keep;
    if (OsHasProperPrivileges() != 0) return kSetupNoPrivilege;
    OsProtectConfigurationFiles();
    // Reduces the writer's result codes to done or not, so that the callers below can answer with
    // kSetupTrustWriteFailed.
    auto write = [](const char* key, const char* value) {
        return OsSetPrivateProfileString(kZymdSection, key, value, kSettingsFileExId) == 0;
    };
    switch (mode) {
        case kTrustByName: {
            if (!write("TrustMode", "TrustByName")) return kSetupTrustWriteFailed;
            // Without names only the mode changes, and QNNameList keeps what it holds.
            if (count <= 0 || names == nullptr) return kSetupDone;
            std::string list;
            for (int i = 0; i < count; ++i) {
                if (!ServerNameIsValid(names[i])) return kSetupBadParameter;
                // The comma goes before each name but the first: "alpha" and "beta" give
                // "alpha,beta".
                if (i > 0) list += ",";
                list += names[i];
            }
            return write("QNNameList", list.c_str()) ? kSetupDone : kSetupTrustWriteFailed;
        }
        case kTrustByCert:
            if (!write("TrustMode", "TrustByCert")) return kSetupTrustWriteFailed;
            // A null array copies nothing, whatever count says. The first file that fails ends the
            // loop with its own code, and the certificates copied before it stay.
            for (int i = 0; i < count && names != nullptr; ++i) {
                if (names[i] == nullptr) return kSetupBadParameter;
                if (int result = CommonCopyCertFile(names[i], force); result != kSetupDone) return result;
            }
            return kSetupDone;
        case kTrustAll: return write("TrustMode", "TrustByAll") ? kSetupDone : kSetupTrustWriteFailed;
        case kTrustNothing:
            // A null value removes the key; the name list is removed only after the mode was.
            return write("TrustMode", nullptr) && write("QNNameList", nullptr) ? kSetupDone : kSetupTrustWriteFailed;
        default: return kSetupBadParameter;
    }
}

// The path must not be null, as strrchr reads it at once; the trust function checks each name
// before the call.
int CommonCopyCertFile(const char* path, bool force) {
    RestoreCurrentFolder keep;
    const char* slash = std::strrchr(path, '/');
    const std::string folder = TavSetupString(kCertFolderId).str();
    // The copy goes into the folder itself, not where a link planted in its place points.
    struct stat status {};
    if (lstat(folder.c_str(), &status) == 0 && !S_ISDIR(status.st_mode)) return kSetupWriteFailed;
    // Only the base name is kept: "/tmp/new/ca.pem" is copied to "ca.pem" in the certificate
    // folder, and a path without a slash is used whole.
    const std::string target = folder + "/" + (slash != nullptr ? slash + 1 : path);
    if (CopyFile(path, target.c_str(), force)) return kSetupDone;
    // Goes by the errno CopyFile left, so no call that may change errno can be put between the
    // two.
    return errno == ENOENT || errno == EEXIST ? kSetupCertNotCopied : kSetupWriteFailed;
}
