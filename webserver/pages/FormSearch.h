// Form search, form archives and translations: which copy of a form a page is rendered from
// (home-page folder, extension directory, user cache, stored members of ZIP archives, per
// language), and the translated texts of ".fmg" files.
#pragma once

#include <cstdint>
#include <string>

#include "core/HttpRequest.h"

// Chooses the file of a URL-mapped path (a buffer of 260 bytes, rewritten to the choice) among
// the home-page and extension copies per language, and gives its part relative to its folder,
// the URL base of the extension (the given one or the request's), the position of ".htm" in the
// relative part (-1 when none) and whether it lies in the user's cache folder. With a writer and
// a mode other than -1 the search is written as an HTML table; mode -1 writes its description.
// Returns 0.
int VlmZymoSearchHtmlForm(IsapiECB* ecb, const ZYMOIsapiReference* extension, char* path, char* relative, char* urlBase,
                          int* htmPosition, int* cacheFlag, ZymoTagWriter writer, int mode);

// Fills the slot (260 bytes) when it is empty and the candidate exists; with a member name the
// candidate is an archive and the member is taken out of it. Writes a debug row when a writer is
// given and mode is not -1. Returns 1 when the candidate was found.
int CheckFile(HTTPRequest* request, const char* candidate, char* slot, const char* member, const char* urlBase,
              ZymoTagWriter writer, int mode);
// CheckFile for translation files, without debug rows.
int CheckTranslateFile(HTTPRequest* request, const char* candidate, char* slot, const char* member,
                       const char* urlBase);

// Copies a stored member (its name, or a ".htm" name's ".frm" form) of the archive into the
// user's cache folder; 1 and the copy's path when found and copied, else 0.
int ExtractArchiveMember(HTTPRequest* request, const char* archive, const char* member, const char* urlBase,
                         std::string* output);

// Translations: 1 when the tag's section was found in a translation file (its text written
// through the writer), else 0.
int LookUpTranslation(IsapiECB* ecb, ZymoTagWriter writer, const char* extensionDirectory, const char* formPath,
                      const char* urlBase, const char* tagText);
