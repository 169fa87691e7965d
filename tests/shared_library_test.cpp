// The built shared library itself: what it exports and that a host loading
// it by name gets a working read.
#include "support/fake_module.h"
#include "support/messages.h"
#include "support/process.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <sstream>

namespace kavorm::test {
namespace {

// Runs nm on the library and gathers the third field of each line it prints. The first test
// compares that whole set, and the second looks up the same names with dlsym and calls them.
std::set<std::string> definedDynamicSymbols(const std::string& library) {
    std::set<std::string> names;
    std::istringstream lines(runProgram({"nm", "-D", "--defined-only", library}).out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string address, kind, name;
        // A line with fewer than three fields fails the extraction and adds no name.
        if (fields >> address >> kind >> name)
            names.insert(name);
    }
    return names;
}

TEST(SharedLibrary, ExportsExactlyTheThreeFunctions) {
    // Set equality fails on an extra export as well as on a missing one.
    EXPECT_EQ(definedDynamicSymbols(KAVORM_SHARED_LIBRARY),
              (std::set<std::string>{"DllMain", "fnKavormCommonPrivate", "kavormcommonprivateGetConfigurationValue"}));
}

TEST(SharedLibrary, LoadedByNameReadsAValue) {
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call.
    void* handle = dlopen(KAVORM_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    using Read = int (*)(const char*, const char*, char*, int);
    using Constant = int (*)();
    using Entry = int (*)(void*, unsigned, void*);
    auto read = reinterpret_cast<Read>(dlsym(handle, "kavormcommonprivateGetConfigurationValue"));
    auto constant = reinterpret_cast<Constant>(dlsym(handle, "fnKavormCommonPrivate"));
    auto entry = reinterpret_cast<Entry>(dlsym(handle, "DllMain"));
    // Stops the test before a null pointer could be called.
    ASSERT_TRUE(read && constant && entry);
    EXPECT_EQ(constant(), 42);
    EXPECT_EQ(entry(nullptr, 1, nullptr), 1);

    // 111, 107, 0 spell "ok" with its terminator, three of the eight bytes in value.
    FakeModule module({reply(0, 0, {111, 107, 0})});
    char value[8] = {};
    EXPECT_EQ(read(module.host().c_str(), "key", value, sizeof value), 0);
    EXPECT_STREQ(value, "ok");
    dlclose(handle);
}

}  // namespace
}  // namespace kavorm::test
