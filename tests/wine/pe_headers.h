// What the DLL's PE headers say, as i686-w64-mingw32-objdump prints them.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kavorm::test::wine {

struct PeHeaders {
    std::string format;  // "pei-i386"
    std::string magic;   // "010b" for PE32
    std::uint32_t characteristics = 0;
    std::uint64_t imageBase = 0;
    std::uint64_t entryPoint = 0;  // AddressOfEntryPoint (RVA)
    std::string exportName;        // the export directory's module name
    std::optional<unsigned> ordinalBase;
    std::optional<unsigned> addressSlots;          // entries of the export address table
    std::optional<unsigned> namedExports;          // entries of the name pointer table
    std::map<unsigned, std::uint64_t> exportRvas;  // ordinal -> RVA, filled slots only
    std::map<std::string, unsigned> exportNames;   // name -> ordinal
    std::vector<std::string> importedDlls;
};

// Parses "objdump -p -t" output.
PeHeaders parsePeHeaders(const std::string& objdumpOutput);

// The symbol that "objdump -d" names at the start of a disassembly, e.g.
// "_DllMainCRTStartup@12" from "64b81390 <_DllMainCRTStartup@12>:".
std::string firstSymbol(const std::string& disassembly);

}  // namespace kavorm::test::wine
