// The set-up functions of the login set-up program: whether the web server is configured,
// group passwords, local and anonymous access and the trusted servers and certificates,
// each returning one of the result codes of SetupCodes.h.
#pragma once

#include "SetupCodes.h"

// The kinds of TavSetupEnableAnonymousAccess.
enum TavSetupAccessKind : int {
    kLocalAccess = 0,
    kLocalAdministratorAccess = 1,
    kAnonymousAccess = 2,
};

// The modes of TavSetupSetTrustedQNServers.
enum TavSetupTrustMode : int {
    kTrustNothing = 0,
    kTrustAll = 1,
    kTrustByName = 2,
    kTrustByCert = 3,
};

inline constexpr const char* kZymdSection = "ZYMDConfiguration";

// 4 when the access list gives "administrator" a password, else 5.
int TavSetupIsTavConfigured();
// Letter "A", "O" or "U"; 2, 3, 6 or 9.
int TavSetupSetPassword(char groupLetter, const char* password);
// 0, 1 or 2.
int TavSetupEnableAnonymousAccess(int kind, bool on);
// 0, 1, 2, 3, 10 or 11; the names are server names (mode 2) or certificate files (mode 3).
int TavSetupSetTrustedQNServers(int mode, const char* const* names, int count, bool force);
// One key of "[ZYMDConfiguration]" in vlmzymd.ini (Ex: vlmzymdx.ini); an empty or missing
// value removes it. 0 done, 1 failed, 2 no privilege.
int TavSetupSetZymdConfiguration(const char* key, const char* value);
int TavSetupSetZymdConfigurationEx(const char* key, const char* value);

// The group of a letter ("A" administrator, "O" operator, "U" user), or none.
const char* CommonGetGroupName(char letter);
// Copies a certificate file into the certificate folder under its base name: 0, 1 or 10.
int CommonCopyCertFile(const char* path, bool force);
