// Thin functions over the dynamic loader.
#include "values/LibraryLoader.h"

#include <dlfcn.h>

// Forwards to the dl functions; a null handle never reaches dlsym or dlclose, and a missing error
// text becomes an empty string.
void* OpenLibrary(const char* fileName) { return dlopen(fileName, RTLD_LAZY); }

void* LibrarySymbol(void* library, const char* symbolName) { return library ? dlsym(library, symbolName) : nullptr; }

bool CloseLibrary(void* library) { return library && dlclose(library) == 0; }

const char* LibraryError() {
    // Reading the error also clears it, so a second call straight after returns an empty string.
    const char* text = dlerror();
    return text ? text : "";
}
