/*
 * Implements Module over dlopen and dlsym; lookups by ordinal give null.
 */
#include "module.h"

#include <dlfcn.h>

namespace kavorm::host {

Module::~Module() {
    if (handle_ != nullptr) {
        dlclose(handle_);
    }
}

bool Module::open(const std::string& path) {
    // RTLD_NOW binds the library's undefined functions at load, so a missing one fails here and
    // not in a later call.
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle_ == nullptr) {
        // dlerror clears its message once read, so the text is fetched a single time.
        const char* why = dlerror();
        error_ = "dlopen(" + path + ") failed: " + (why != nullptr ? why : "unknown error");
        return false;
    }
    return true;
}

void* Module::byName(const char* name) const { return dlsym(handle_, name); }

void* Module::byOrdinal(unsigned) const { return nullptr; }

bool Module::hasOrdinals() { return false; }

const char* Module::defaultPath() { return "libKavormCommonPrivate.so"; }

}  // namespace kavorm::host
