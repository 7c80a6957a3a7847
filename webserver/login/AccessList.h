// Access groups and their levels, the rights of code 2005, the server's cached copy of the
// access list VLMZYMD.ACL and the identity tests of a request.
#pragma once

#include <cstdint>
#include <string>

#include "zymd/AclFile.h"

struct WorkingSet;
struct HTTPRequest;
struct IsapiProperty;

inline constexpr const char* kGroupAdministrator = "administrator";
inline constexpr const char* kGroupOperator = "operator";
inline constexpr const char* kGroupUser = "user";
inline constexpr const char* kGroupLoginInProgress = "login in progress...";
inline constexpr const char* kGroupAnonymous = "anonymous";

inline constexpr uint32_t kRightsValid = 0x80000000u;
inline constexpr uint32_t kRightRead = 1;
inline constexpr uint32_t kRightWrite = 2;

struct AccessGroup {
    const char* Name;
    uint32_t ReadLevel;
    uint32_t WriteLevel;
};
extern const AccessGroup AccessGroupTable[5];
// The list WriteACL writes when none is cached: the five groups without passwords.
extern const ZYMDUserGroup DefaultAccessList[5];

void VlmZymoGetAccessRights(const HTTPRequest* request, const IsapiProperty* property, uint32_t* rights);

// "<WBEM folder>/VLMZYMD.ACL" into a buffer of 260 characters.
char* VlmZymoGetAclFileName(const WorkingSet* server, char* buffer);
// Reads and checks the file and replaces the cached list (a failed read drops it). Returns 0.
int VlmZymoReadACL(WorkingSet* server);
// The configuration pass's read of the access list.
void ReadAccessList(WorkingSet* server);
// Rewrites the file from the cached list (or DefaultAccessList). 0 when written, else -1.
int WriteACL(WorkingSet* server);
// Gives every record named target (case-blind) the new password hash; the cached list changes
// only after the file was written. False when nothing was changed.
bool ChangeAccessPassword(WorkingSet* server, const char* target, const std::string& newHash);

// Looks a login name up in the cached list without touching any session: its password hash
// ("" when it has none) and group. False when no list is cached or the name is not in it.
bool LookUpAccessRecord(WorkingSet* server, const char* name, std::string* hash, std::string* group);
// The password hash of a login name (null: "anonymous"); the session's group follows the name.
// "" when there is no session or the name is unknown.
std::string VlmZymoGetPasswordHash(HTTPRequest* request, const char* name);

bool VlmZymoIsAnonymousUser(const HTTPRequest* request);
bool VlmZymoIsAdministrator(const HTTPRequest* request);
bool VlmZymoMarkLoginInProgress(HTTPRequest* request);
