// The DLL's export table, entry point and imports, read from its PE
// headers with the mingw objdump.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <sstream>

#include "pe_headers.h"
#include "wine_session.h"

namespace kavorm::test::wine {
namespace {

constexpr std::uint32_t kImageFileDll = 0x2000;

// The headers are read once for the suite.
class PeExportTable : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setup_ = wineSetup();
        if (setup_ == nullptr) return;
        const auto out = runTool({setup_->objdump, "-p", setup_->dll});
        if (out) headers_ = new PeHeaders(parsePeHeaders(*out));
    }
    static void TearDownTestSuite() {
        delete headers_;
        headers_ = nullptr;
    }
    void SetUp() override {
        ASSERT_NE(setup_, nullptr);
        ASSERT_NE(headers_, nullptr) << "objdump -p " << setup_->dll << " failed";
        pe_ = *headers_;
    }

    static const WineSetup* setup_;
    static PeHeaders* headers_;
    PeHeaders pe_;
};
const WineSetup* PeExportTable::setup_ = nullptr;
PeHeaders* PeExportTable::headers_ = nullptr;

bool is64Bit(const WineSetup& setup) { return setup.arch == "win64"; }

TEST_F(PeExportTable, IsADllForTheBuildsProcessor) {
    if (is64Bit(*setup_)) {
        EXPECT_EQ(pe_.format, "pei-x86-64");
        EXPECT_EQ(pe_.magic, "020b");  // PE32+
    } else {
        EXPECT_EQ(pe_.format, "pei-i386");
        EXPECT_EQ(pe_.magic, "010b");  // PE32
    }
    EXPECT_NE(pe_.characteristics & kImageFileDll, 0u);
}

TEST_F(PeExportTable, DirectoryNamesTheModuleWithBaseOneAndOneHundredSlots) {
    EXPECT_EQ(pe_.exportName, "KavormCommonPrivate.dll");
    EXPECT_EQ(pe_.ordinalBase, 1u);
    EXPECT_EQ(pe_.addressSlots, 100u);
    EXPECT_EQ(pe_.namedExports, 3u);
}

TEST_F(PeExportTable, NamesAndOrdinals) {
    const std::map<std::string, unsigned> expected{
        {"DllMain", 1}, {"fnKavormCommonPrivate", 2}, {"kavormcommonprivateGetConfigurationValue", 100}};
    EXPECT_EQ(pe_.exportNames, expected);
}

TEST_F(PeExportTable, OnlyTheNamedSlotsAreFilled) {
    std::vector<unsigned> filled;
    for (const auto& [ordinal, rva] : pe_.exportRvas) {
        if (rva != 0) filled.push_back(ordinal);
    }
    EXPECT_EQ(filled, (std::vector<unsigned>{1, 2, 100}));
    // Three distinct functions.
    EXPECT_NE(pe_.exportRvas[1], pe_.exportRvas[2]);
    EXPECT_NE(pe_.exportRvas[2], pe_.exportRvas[100]);
    EXPECT_NE(pe_.exportRvas[1], pe_.exportRvas[100]);
}

TEST_F(PeExportTable, EntryPointIsTheRuntimeDllStartupNotDllMain) {
    ASSERT_NE(pe_.entryPoint, 0u);
    EXPECT_NE(pe_.entryPoint, pe_.exportRvas[1]);
    std::ostringstream start, stop;
    start << "--start-address=0x" << std::hex << pe_.imageBase + pe_.entryPoint;
    stop << "--stop-address=0x" << std::hex << pe_.imageBase + pe_.entryPoint + 1;
    const auto out = runTool({setup_->objdump, "-d", start.str(), stop.str(), setup_->dll});
    ASSERT_TRUE(out);
    const std::string symbol = firstSymbol(*out);
    if (symbol.empty()) GTEST_SKIP() << "the DLL carries no symbol table";
    // The i386 name carries the stdcall decoration.
    EXPECT_EQ(symbol, is64Bit(*setup_) ? "DllMainCRTStartup" : "_DllMainCRTStartup@12");
}

TEST_F(PeExportTable, ImportsSystemDllsOnly) {
    const std::vector<std::string> system{"kernel32.dll", "msvcrt.dll", "ws2_32.dll",
                                          "advapi32.dll", "user32.dll"};
    ASSERT_FALSE(pe_.importedDlls.empty());
    for (std::string dll : pe_.importedDlls) {
        std::transform(dll.begin(), dll.end(), dll.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        EXPECT_NE(std::find(system.begin(), system.end(), dll), system.end()) << dll << " is no system DLL";
    }
    // The socket layer comes from the system's WinSock.
    EXPECT_NE(std::find(pe_.importedDlls.begin(), pe_.importedDlls.end(), "WS2_32.dll"), pe_.importedDlls.end());
}

}  // namespace
}  // namespace kavorm::test::wine
