// The DLL's export table, entry point and imports, read from its PE
// headers with the mingw objdump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "wine/pe_headers.h"
#include "wine/wine_session.h"

namespace kavorm::test::wine {
namespace {

// A single bit of the COFF characteristics, to be tested with a mask because other flags are set
// beside it.
constexpr std::uint32_t kImageFileDll = 0x2000;

// Which DLL: the build's own, or the stripped one of the ship kit.
enum class Dll { Built, Shipped };

std::string dllPath(const WineSetup& setup, Dll dll) {
    return dll == Dll::Built ? setup.dll : setup.kitDir + "/bin/KavormCommonPrivate.dll";
}

// PrintToStringParamName uses this to name the tests, so the output must stay within letters and
// digits. It has to live in Dll's namespace to be found.
std::ostream& operator<<(std::ostream& out, Dll dll) { return out << (dll == Dll::Built ? "Built" : "Shipped"); }

// The headers are read once for each DLL.
class PeExportTable : public ::testing::TestWithParam<Dll> {
  protected:
    void SetUp() override {
        setup_ = wineSetup();
        ASSERT_NE(setup_, nullptr);
        dll_ = dllPath(*setup_, GetParam());
        const PeHeaders* headers = headersOf(GetParam());
        ASSERT_NE(headers, nullptr) << "objdump -p " << dll_ << " failed";
        // Each test works on its own copy: exportRvas[n] inserts a zero for an ordinal that isn't
        // there, which would otherwise alter the cached headers for later tests.
        pe_ = *headers;
    }

    // Null when objdump cannot read the DLL.
    const PeHeaders* headersOf(Dll dll) const {
        const std::string path = dllPath(*setup_, dll);
        auto found = headers_.find(path);
        if (found == headers_.end()) {
            const auto out = runTool({setup_->objdump, "-p", path});
            // A failure isn't cached, so the next test runs objdump again.
            if (!out)
                return nullptr;
            found = headers_.emplace(path, parsePeHeaders(*out)).first;
        }
        // Inserting into a std::map moves no elements, so the pointer stays valid when the other
        // DLL's headers are added.
        return &found->second;
    }

    // Static because googletest builds a new fixture object for each test; a plain member would
    // start empty every time.
    static std::map<std::string, PeHeaders> headers_;
    const WineSetup* setup_ = nullptr;
    std::string dll_;
    PeHeaders pe_;
};
std::map<std::string, PeHeaders> PeExportTable::headers_;

bool is64Bit(const WineSetup& setup) { return setup.arch == "win64"; }

TEST_P(PeExportTable, IsADllForTheBuildsProcessor) {
    if (is64Bit(*setup_)) {
        EXPECT_EQ(pe_.format, "pei-x86-64");
        EXPECT_EQ(pe_.magic, "020b");  // PE32+
    } else {
        EXPECT_EQ(pe_.format, "pei-i386");
        EXPECT_EQ(pe_.magic, "010b");  // PE32
    }
    EXPECT_NE(pe_.characteristics & kImageFileDll, 0u);
}

TEST_P(PeExportTable, DirectoryNamesTheModuleWithBaseOneAndOneHundredSlots) {
    EXPECT_EQ(pe_.exportName, "KavormCommonPrivate.dll");
    EXPECT_EQ(pe_.ordinalBase, 1u);
    // Slots run on from the base without gaps: reaching ordinal 100 from base 1 takes 100 of them,
    // although three hold a function.
    EXPECT_EQ(pe_.addressSlots, 100u);
    EXPECT_EQ(pe_.namedExports, 3u);
}

TEST_P(PeExportTable, NamesAndOrdinals) {
    const std::map<std::string, unsigned> expected{
        {"DllMain", 1}, {"fnKavormCommonPrivate", 2}, {"kavormcommonprivateGetConfigurationValue", 100}};
    EXPECT_EQ(pe_.exportNames, expected);
}

TEST_P(PeExportTable, OnlyTheNamedSlotsAreFilled) {
    std::vector<unsigned> filled;
    for (const auto& [ordinal, rva] : pe_.exportRvas) {
        // An address of 0 marks an ordinal that leads to no function.
        if (rva != 0)
            filled.push_back(ordinal);
    }
    EXPECT_EQ(filled, (std::vector<unsigned>{1, 2, 100}));
    // Three distinct functions.
    EXPECT_NE(pe_.exportRvas[1], pe_.exportRvas[2]);
    EXPECT_NE(pe_.exportRvas[2], pe_.exportRvas[100]);
    EXPECT_NE(pe_.exportRvas[1], pe_.exportRvas[100]);
}

TEST_P(PeExportTable, EntryPointIsTheRuntimeDllStartupNotDllMain) {
    // Zero would mean that the DLL has no entry point, and there would be nothing to compare or
    // disassemble.
    ASSERT_NE(pe_.entryPoint, 0u);
    EXPECT_NE(pe_.entryPoint, pe_.exportRvas[1]);
    if (GetParam() == Dll::Shipped) {
        // Stripping moves no code: the entry of the build's DLL, whose symbols name it.
        const PeHeaders* built = headersOf(Dll::Built);
        ASSERT_NE(built, nullptr);
        EXPECT_EQ(pe_.entryPoint, built->entryPoint);
        return;
    }
    std::ostringstream start, stop;
    // objdump expects virtual addresses, so the image base is added to the entry's relative one:
    // 0x10000000 and 0x1350 give 0x10001350. The range is one byte long, enough for objdump to
    // print the label and the first instruction.
    start << "--start-address=0x" << std::hex << pe_.imageBase + pe_.entryPoint;
    stop << "--stop-address=0x" << std::hex << pe_.imageBase + pe_.entryPoint + 1;
    const auto out = runTool({setup_->objdump, "-d", start.str(), stop.str(), dll_});
    ASSERT_TRUE(out);
    const std::string symbol = firstSymbol(*out);
    if (symbol.empty())
        GTEST_SKIP() << "the DLL carries no symbol table";
    // The i386 name carries the stdcall decoration.
    EXPECT_EQ(symbol, is64Bit(*setup_) ? "DllMainCRTStartup" : "_DllMainCRTStartup@12");
}

TEST_P(PeExportTable, ImportsSystemDllsOnly) {
    const std::vector<std::string> system{"kernel32.dll", "msvcrt.dll", "ws2_32.dll", "advapi32.dll", "user32.dll"};
    // The loop below would pass on an empty list, so a DLL for which no imports were parsed has to
    // fail here.
    ASSERT_FALSE(pe_.importedDlls.empty());
    // The name is taken by value because it is lowercased in place: "KERNEL32.dll" must match
    // "kernel32.dll". The lambda takes unsigned char since std::tolower is undefined for negative
    // values.
    for (std::string dll : pe_.importedDlls) {
        std::transform(dll.begin(), dll.end(), dll.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_NE(std::find(system.begin(), system.end(), dll), system.end()) << dll << " is no system DLL";
    }
    // The socket layer comes from the system's WinSock.
    EXPECT_NE(std::find(pe_.importedDlls.begin(), pe_.importedDlls.end(), "WS2_32.dll"), pe_.importedDlls.end());
}

INSTANTIATE_TEST_SUITE_P(Dlls, PeExportTable, ::testing::Values(Dll::Built, Dll::Shipped),
                         ::testing::PrintToStringParamName());

}  // namespace
}  // namespace kavorm::test::wine
