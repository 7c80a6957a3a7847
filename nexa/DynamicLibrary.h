// Thin wrappers over the dynamic loader and the owner of one opened library.
#ifndef NEXA_DYNAMICLIBRARY_H
#define NEXA_DYNAMICLIBRARY_H

namespace nexa {

// Opens a library with lazy binding; null on failure.
void* LoadLibrary(const char* fileName);
// Address of a symbol, or null.
void* GetProcAddress(void* library, const char* symbol);
// True when the loader reports success.
bool FreeLibrary(void* library);

// Holds one reference to an opened library and gives it back on reset or destruction.
class LibraryHandle {
public:
    LibraryHandle() = default;
    LibraryHandle(const LibraryHandle&) = delete;
    LibraryHandle& operator=(const LibraryHandle&) = delete;
    ~LibraryHandle() { Reset(); }

    explicit operator bool() const { return handle_ != nullptr; }

    // Takes `handle`, then releases the reference held before (so a library opened
    // again stays loaded across the swap).
    void Reset(void* handle = nullptr);

private:
    void* handle_ = nullptr;
};

}  // namespace nexa

#endif  // NEXA_DYNAMICLIBRARY_H
