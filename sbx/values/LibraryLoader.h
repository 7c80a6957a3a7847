// Thin functions over the dynamic loader; the caller owns the handle and
// gives it back with CloseLibrary.
#pragma once

// Opens with lazy binding; null on failure (LibraryError() then says why).
void* OpenLibrary(const char* fileName);
// The symbol's address, null when missing.
void* LibrarySymbol(void* library, const char* symbolName);
// True when the loader reports success.
bool CloseLibrary(void* library);
// The loader's last error text, empty when there is none.
const char* LibraryError();
