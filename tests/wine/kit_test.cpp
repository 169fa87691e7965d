// The Windows ship kit as its own command made it (unpacked by the test
// fixture): exactly its files, the sources' header and export list, the
// build's import library, no folder of the build machine in any file, a
// stripped DLL with the build's version resource, and a program built
// against the kit alone that calls every export under Wine. The kit's DLL
// also goes through every export-table check (pe_export_table_test.cpp).
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "wine/pe_file.h"
#include "wine/pe_headers.h"
#include "wine/wine_session.h"

namespace kavorm::test::wine {
namespace {

namespace fs = std::filesystem;

// "1.0.0" -> {1, 0, 0, 0}
std::array<std::uint16_t, 4> versionParts(const std::string& text) {
    // Value initialisation leaves 0 in each part the text doesn't give, so "2.5" would become {2,
    // 5, 0, 0}. A fifth part stays unread.
    std::array<std::uint16_t, 4> parts{};
    std::istringstream in(text);
    std::string part;
    for (std::size_t i = 0; i < parts.size() && std::getline(in, part, '.'); ++i) {
        // std::stoul throws on a part that has no number at its start, which fails the calling
        // test. The cast keeps 16 bits, the width of a version field, so 65536 would turn into 0.
        parts[i] = static_cast<std::uint16_t>(std::stoul(part));
    }
    return parts;
}

class Kit : public ::testing::Test {
  protected:
    // A failed ASSERT here makes googletest skip the test body, so the tests use setup_ and kit_
    // without checking them again.
    void SetUp() override {
        setup_ = wineSetup();
        ASSERT_NE(setup_, nullptr);
        kit_ = setup_->kitDir;
        ASSERT_TRUE(fs::is_directory(kit_)) << kit_ << " is missing: the kit was not made";
    }
    fs::path dll() const { return kit_ / "bin" / "KavormCommonPrivate.dll"; }

    const WineSetup* setup_ = nullptr;
    fs::path kit_;
};

TEST_F(Kit, HoldsExactlyTheLibraryItsLinkFilesTheHeaderTheReadmeAndTheLicence) {
    std::set<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(kit_)) {
        // Folders themselves aren't recorded. generic_string() gives forward slashes, the form
        // used in the expected names.
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), kit_).generic_string());
    }
    const std::set<std::string> expected{"README.txt",
                                         "LICENSE.txt",
                                         "GPL-2.0.txt",
                                         "bin/KavormCommonPrivate.dll",
                                         "include/KavormCommonPrivate.h",
                                         "lib/KavormCommonPrivate.def",
                                         "lib/KavormCommonPrivate.lib"};
    // Comparing whole sets catches an additional file as well as a missing one.
    EXPECT_EQ(files, expected);
    // The macro has to be a string literal, since it is joined to its neighbours at compile time.
    // Version 1.0.0 for win64 gives "KavormCommonPrivate-1.0.0-win64".
    EXPECT_EQ(kit_.filename().string(), "KavormCommonPrivate-" KAVORM_PROJECT_VERSION "-" + setup_->arch);
}

TEST_F(Kit, HeaderExportListAndImportLibraryAreTheBuildsOwn) {
    // The export list and the import library are looked up beside the build's DLL.
    const fs::path built = fs::path(setup_->dll).parent_path();
    EXPECT_EQ(readFile(kit_ / "include" / "KavormCommonPrivate.h"), readFile(KAVORM_PUBLIC_HEADER));
    EXPECT_EQ(readFile(kit_ / "lib" / "KavormCommonPrivate.def"), readFile(built / "KavormCommonPrivate.def"));
    EXPECT_EQ(readFile(kit_ / "lib" / "KavormCommonPrivate.lib"), readFile(built / "KavormCommonPrivate.lib"));
}

TEST_F(Kit, NoFileNamesAFolderOfTheBuildMachine) {
    for (const auto& entry : fs::recursive_directory_iterator(kit_)) {
        if (!entry.is_regular_file())
            continue;
        const std::string bytes = readFile(entry.path());
        for (const char* folder : {KAVORM_SOURCE_DIR, KAVORM_BINARY_DIR}) {
            // std::string::find goes on past zero bytes, so binary files can be searched like
            // text. EXPECT rather than ASSERT lets one run report every file and folder that
            // matches.
            EXPECT_EQ(bytes.find(folder), std::string::npos) << entry.path() << " names " << folder;
        }
    }
}

TEST_F(Kit, ReadmeNamesEveryExportWithItsOrdinalAndConvention) {
    const std::string readme = readFile(kit_ / "README.txt");
    for (const char* line : {"ordinal 1    BOOL __stdcall DllMain", "ordinal 2    int  __cdecl   fnKavormCommonPrivate",
                             "ordinal 100  int  __cdecl   kavormcommonprivateGetConfigurationValue"}) {
        // The match is exact to the space, so realigning the README's columns means changing these
        // lines too.
        EXPECT_NE(readme.find(line), std::string::npos) << line;
    }
    // Windows line ends, for Notepad.
    EXPECT_EQ(readme.find('\n'), readme.find("\r\n") + 1);
}

TEST_F(Kit, DllIsStrippedAndKeepsTheVersionResourceOfTheBuild) {
    const PeFile built = readPeFile(readFile(setup_->dll));
    const PeFile shipped = readPeFile(readFile(dll()));
    // Without symbols in the build's DLL, the zero expected of the kit's would prove nothing about
    // stripping.
    EXPECT_GT(built.symbolCount, 0u) << "the build's DLL carries its symbols";
    EXPECT_EQ(shipped.symbolCount, 0u) << "the kit's DLL still carries a symbol table";
    EXPECT_LT(fs::file_size(dll()), fs::file_size(setup_->dll));
    // Both optionals are dereferenced below, so an absent resource has to end the test here.
    ASSERT_TRUE(built.version);
    ASSERT_TRUE(shipped.version);
    EXPECT_EQ(shipped.version->fileVersion, built.version->fileVersion);
    EXPECT_EQ(shipped.version->strings, built.version->strings);
}

TEST_F(Kit, DllExportsAndImportsExactlyWhatTheBuildsDllDoes) {
    const auto built = runTool({setup_->objdump, "-p", setup_->dll});
    const auto shipped = runTool({setup_->objdump, "-p", dll().string()});
    ASSERT_TRUE(built && shipped);
    const PeHeaders b = parsePeHeaders(*built);
    const PeHeaders s = parsePeHeaders(*shipped);
    EXPECT_EQ(s.exportName, b.exportName);
    EXPECT_EQ(s.exportNames, b.exportNames);
    // Stripping leaves code where it was, so the function addresses must agree too, not just the
    // names and ordinals.
    EXPECT_EQ(s.exportRvas, b.exportRvas);
    EXPECT_EQ(s.importedDlls, b.importedDlls);
}

TEST_F(Kit, ProgramBuiltAgainstTheKitAloneCallsTheDll) {
    const fs::path dir = fs::path(setup_->workDir) / ("kit-consumer-" + setup_->arch);
    // A failed assertion further down leaves the folder behind, and copy_file reports an error
    // when its target exists. Starting from an empty folder avoids both.
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path exe = dir / "consumer.exe";
    // The only include folder and library given are the kit's own, so a header that needs another
    // project file fails to compile. With -Werror a mere warning in the header fails as well.
    const ProgramRun cc =
        runProgram({setup_->mingwCc, "-Wall", "-Werror", "-I", (kit_ / "include").string(), KAVORM_KIT_CONSUMER,
                    (kit_ / "lib" / "KavormCommonPrivate.lib").string(), "-o", exe.string()});
    ASSERT_EQ(cc.exitCode, 0) << "building against the kit failed: " << cc.err;
    // Windows looks in the program's own folder when it loads a DLL, so the copy there is the one
    // that gets called.
    fs::copy_file(dll(), dir / "KavormCommonPrivate.dll");

    const ProgramRun run = runWindowsProgram(exe.string(), {});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // The null host gives rc=-1 and must leave the caller's buffer as it was, hence the four x.
    // Searching instead of comparing keeps the line end out of the check.
    EXPECT_NE(run.out.find("fn=42 rc=-1 value=xxxx DllMain=1"), std::string::npos) << run.out;
    fs::remove_all(dir);
}

// The version resource Windows shows for the DLL, in the build and in the kit.
class VersionResourceOf : public ::testing::TestWithParam<bool> {};

// The parameter picks the file: false is the build's DLL, true the kit's.
TEST_P(VersionResourceOf, CarriesTheProjectVersionAndTheProductName) {
    const WineSetup* setup = wineSetup();
    ASSERT_NE(setup, nullptr);
    const fs::path path =
        GetParam() ? fs::path(setup->kitDir) / "bin" / "KavormCommonPrivate.dll" : fs::path(setup->dll);
    const PeFile file = readPeFile(readFile(path));
    ASSERT_TRUE(file.version) << path << " has no version resource";
    const VersionResource& version = *file.version;
    EXPECT_EQ(version.fileVersion, versionParts(KAVORM_PROJECT_VERSION));
    EXPECT_EQ(version.productVersion, versionParts(KAVORM_PROJECT_VERSION));
    EXPECT_EQ(version.fileType, 2u);  // VFT_DLL
    const std::map<std::string, std::string> expected{
        {"FileDescription", "Reads configuration values from networked I/O modules"},
        {"FileVersion", KAVORM_PROJECT_VERSION},
        {"InternalName", "KavormCommonPrivate"},
        {"OriginalFilename", "KavormCommonPrivate.dll"},
        {"ProductName", "KavormCommonPrivate"},
        {"ProductVersion", KAVORM_PROJECT_VERSION}};
    // The whole map is compared, so a string added to the resource has to be added here as well.
    EXPECT_EQ(version.strings, expected);
}

// The lambda turns the bool into the test name's suffix, Built or Shipped.
INSTANTIATE_TEST_SUITE_P(Dlls, VersionResourceOf, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) { return param.param ? "Shipped" : "Built"; });

}  // namespace
}  // namespace kavorm::test::wine
