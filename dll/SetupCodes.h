// The result codes of the set-up functions and the path ids of the web server's folders and
// files: shared by the set-up functions and the Linux services below them.
#pragma once

// Result codes of the set-up functions.
enum TavSetupResult : int {
    kSetupDone = 0,
    kSetupWriteFailed = 1,  // a settings write or a certificate copy failed
    kSetupNoPrivilege = 2,
    kSetupBadParameter = 3,
    kSetupConfigured = 4,
    kSetupNotConfigured = 5,
    kSetupPasswordSet = 6,
    kSetupPasswordNotWritten = 9,
    kSetupCertNotCopied = 10,     // the file is missing, or already there
    kSetupTrustWriteFailed = 11,  // a settings write of the trust functions failed
    kSetupModeChangeFailed = 13,
};

// The web server's folders and files, by path id.
enum TavSetupPathId : int {
    kAclFileId = 1001,
    kBaseFolderId = 1002,
    kSettingsFileId = 1003,    // vlmzymd.ini
    kSettingsFileExId = 1004,  // vlmzymdx.ini
    kCertFolderId = 1005,
    kHomepageFolderId = 1006,
};
