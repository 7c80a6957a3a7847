// File and page helpers of the TLS room: new files are created exclusively with the caller's
// mode and never through a link; a replaced file is renamed into place.
#pragma once

#include <openssl/bio.h>
#include <sys/types.h>

#include <string>

struct IsapiECB;

// The answer of the certificate pages to a request that is not an administrator's (status 403).
inline constexpr const char* kAdministratorRequiredPage =
    "<p><center><b><font size=4>ACCESS DENIED - Administrator login required.</font></b></center>";

// Removes what lies at PATH (a link itself, never its target) and creates PATH anew with MODE.
// SECURED (when given) tells whether the file is owned by root and has exactly MODE.
bool WriteNewFile(const std::string& path, const std::string& data, mode_t mode, bool* secured = nullptr);
// Writes DATA to a new work file beside PATH and renames it onto PATH.
bool ReplaceFile(const std::string& path, const std::string& data, mode_t mode, bool* secured = nullptr);
// The bytes written to a memory stream.
std::string BioText(BIO* bio);
// Decodes a form value: "+" to blank and "%2F", "%2B", "%3D", "%0D%0A" to their characters; the
// value ends at the first "&".
std::string DecodePostedPem(const char* text, size_t length);
// The posted value after NAME= in the control block's body ("" when absent); false when the body
// was not wholly received with the request.
bool PostedValue(IsapiECB* ecb, const char* name, std::string* value);
// Sends BODY as an HTML page with the status.
void SendTlsPage(IsapiECB* ecb, int status, const std::string& body);
