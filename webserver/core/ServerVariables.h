// The request's copy of the server-variable table: names in the extension interface's order,
// values in the request's pool group.
#pragma once

#include "core/HttpRequest.h"

// Gives the request its own copy of the table, every value empty. Returns false without memory.
bool VlmZymoCopyServerVariables(HTTPRequest* request);

// Finds the entry whose name begins with name (case-blind, over name's length). Replace: the
// value becomes prefix + value (unchanged when equal). Append: old value, a line feed, prefix and
// value. With the prefix "HTTP_" the header-name part of the text is upper-cased, '-' as '_'.
void VlmZymoPutServerVariable(HTTPRequest* request, const char* name, const char* prefix, const char* value,
                              int replace);
// Value of the first entry whose name begins with name (case-blind); "" when none or empty.
const char* FindServerVariable(const HTTPRequest* request, const char* name);
// First occurrence of text in HTTP_COOKIE (case-blind), or null.
const char* FindRequestCookie(const char* text, const IsapiECB* ecb);
