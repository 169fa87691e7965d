/*
 * Implements Module over the Windows loader: open stores the handle that both lookups use and the
 * destructor releases.
 */
#include "module.h"

#include <windows.h>

namespace kavorm::host {

Module::~Module() {
    if (handle_ != nullptr) {
        FreeLibrary(static_cast<HMODULE>(handle_));
    }
}

bool Module::open(const std::string& path) {
    HMODULE module = LoadLibraryA(path.c_str());
    if (module == nullptr) {
        error_ = "LoadLibrary(" + path + ") failed with error " + std::to_string(GetLastError());
        return false;
    }
    // Set only on success, so after a failed load the destructor has nothing to free.
    handle_ = module;
    return true;
}

// GetProcAddress returns FARPROC; the caller casts to the export's real type.
void* Module::byName(const char* name) const {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), name));
}

void* Module::byOrdinal(unsigned ordinal) const {
    // MAKEINTRESOURCEA carries the ordinal in the low word of the name pointer, which is how
    // GetProcAddress tells it from a name.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle_), MAKEINTRESOURCEA(ordinal)));
}

bool Module::hasOrdinals() { return true; }

const char* Module::defaultPath() { return "KavormCommonPrivate.dll"; }

}  // namespace kavorm::host
