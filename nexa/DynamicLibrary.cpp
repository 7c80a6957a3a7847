// Dynamic-loader wrappers of libNexa.
#include "DynamicLibrary.h"

#include <dlfcn.h>

namespace nexa {

// Opens shared libraries, looks up their symbols and releases them through the system's dynamic
// loader.
void* LoadLibrary(const char* fileName) { return dlopen(fileName, RTLD_LAZY); }

void* GetProcAddress(void* library, const char* symbol) {
    // Some loaders take a null handle as a search of all global symbols.
    return library == nullptr ? nullptr : dlsym(library, symbol);
}

bool FreeLibrary(void* library) { return library != nullptr && dlclose(library) == 0; }

void LibraryHandle::Reset(void* handle) {
    void* old = handle_;
    handle_ = handle;
    if (old != nullptr) FreeLibrary(old);
}

}  // namespace nexa
