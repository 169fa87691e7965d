// A loaded copy of the library: LoadLibrary/GetProcAddress on Windows,
// dlopen/dlsym elsewhere (where exports have no ordinals).
#pragma once

#include <string>

namespace kavorm::host {

class Module {
  public:
    Module() = default;
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Loads the library from path; false with error() set on failure.
    bool open(const std::string& path);
    // The export of that name, or null.
    void* byName(const char* name) const;
    // The export of that ordinal, or null; always null where the platform
    // has no ordinals (see hasOrdinals()).
    void* byOrdinal(unsigned ordinal) const;
    // The module handle as the loader gives it to DllMain.
    void* handle() const { return handle_; }
    const std::string& error() const { return error_; }

    static bool hasOrdinals();
    static const char* defaultPath();

  private:
    void* handle_ = nullptr;
    std::string error_;
};

// The export's address as a function pointer of type F (null stays null).
template <typename F>
F as(void* address) {
    return reinterpret_cast<F>(address);
}

}  // namespace kavorm::host
