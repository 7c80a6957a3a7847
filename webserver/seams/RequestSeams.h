// Seams of the request path to the parts of the server that come later: the built-in page tags,
// form search and translations, multipart uploads and exported tag tables. Each answers as the
// server does while its part is absent; the part's own code replaces the function of the same name.
#pragma once

#include <string>

#include "http/HttpRequest.h"

struct IsapiProperty;

// Built-in page tags: the rows the server's own response page needs.
extern const ZymoTagRow BuiltInTagTable[];

// Tags of an extension of another agent ("/BASE/name"), asked through the HTTP client. False when
// none ran.
bool RunRemoteExtensionTag(IsapiECB* ecb, const char* urlBase, const char* name, uint32_t* renderFlags, int argument);

// Form search: chooses the file of a URL-mapped path (a buffer of 260 bytes, rewritten to the
// choice) among the home-page and extension copies per language, and gives its part relative to
// its folder, the URL base of the extension (the given one or the request's), the position of
// ".htm" in the relative part (-1 when none) and whether it lies in the user's cache folder.
// Returns 0.
int VlmZymoSearchHtmlForm(IsapiECB* ecb, const ZYMOIsapiReference* extension, char* path, char* relative,
                          char* urlBase, int* htmPosition, int* cacheFlag, ZymoTagWriter writer, int mode);
// Translations: 1 when the tag's section was found and written, else 0.
int LookUpTranslation(IsapiECB* ecb, ZymoTagWriter writer, const char* extensionDirectory, const char* formPath,
                      const char* urlBase, const char* tagText);
