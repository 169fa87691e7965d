/*
 * Picks the header fields the tests need out of the text objdump prints, and the first label out
 * of a disassembly. parsePeHeaders reads line by line and remembers which table it is in, because
 * some patterns are only meaningful inside one table. Export names first get an index and become
 * ordinals after the last line, once the base is known. Lines that match nothing are passed over,
 * so an item objdump didn't print leaves its field at the default instead of raising an error.
 */
#include "wine/pe_headers.h"

#include <regex>
#include <sstream>

namespace kavorm::test::wine {
namespace {

std::uint64_t hex(const std::string& text) { return std::stoull(text, nullptr, 16); }

}  // namespace

PeHeaders parsePeHeaders(const std::string& text) {
    // The patterns are static so that they are compiled on the first call only.
    static const std::regex format(R"(file format (\S+))");
    static const std::regex magic(R"(^Magic\s+([0-9a-fA-F]+))");
    static const std::regex characteristics(R"(^Characteristics\s+0x([0-9a-fA-F]+))");
    static const std::regex imageBase(R"(^ImageBase\s+([0-9a-fA-F]+))");
    static const std::regex entry(R"(^AddressOfEntryPoint\s+([0-9a-fA-F]+))");
    static const std::regex exportName(R"(^Name\s+[0-9a-fA-F]+\s+(\S+))");
    static const std::regex ordinalBase(R"(^Ordinal Base\s+(\d+))");
    static const std::regex addressSlots(R"(^\s+Export Address Table\s+([0-9a-fA-F]+)$)");
    static const std::regex namedExports(R"(^\s+\[Name Pointer/Ordinal\] Table\s+([0-9a-fA-F]+)$)");
    // Captures the number after "+base", which already is the ordinal, and the address; the plain
    // index in front is skipped.
    static const std::regex addressEntry(R"(^\s+\[\s*\d+\] \+base\[\s*(\d+)\]\s+([0-9a-fA-F]+) Export RVA)");
    static const std::regex nameEntry(R"(^\s+\[\s*(\d+)\] (\S+)$)");
    static const std::regex importDll(R"(^\s+DLL Name: (\S+))");

    PeHeaders pe;
    // Holds from one heading to the next, so a new table of interest needs its heading recognised
    // in the chain below.
    enum class Section { Other, Exports, NamePointers, Relocations } section = Section::Other;
    std::istringstream lines(text);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (line.find("The Export Tables") != std::string::npos)
            section = Section::Exports;
        else if (line.find("[Ordinal/Name Pointer] Table") != std::string::npos)
            section = Section::NamePointers;
        else if (line.rfind("PE File Base Relocations", 0) == 0)
            section = Section::Relocations;
        else if (line.rfind("The Import Tables", 0) == 0 || line.rfind("The Data Directory", 0) == 0 ||
                 line.rfind("Sections:", 0) == 0)
            section = Section::Other;
        // Thousands of relocation lines say nothing we look at.
        if (section == Section::Relocations)
            continue;

        // Only the first format line counts; the other single fields take the last match.
        if (pe.format.empty() && std::regex_search(line, m, format))
            pe.format = m[1];
        else if (std::regex_search(line, m, magic))
            pe.magic = m[1];
        else if (std::regex_search(line, m, characteristics))
            pe.characteristics = static_cast<std::uint32_t>(hex(m[1]));
        else if (std::regex_search(line, m, imageBase))
            pe.imageBase = hex(m[1]);
        else if (std::regex_search(line, m, entry))
            pe.entryPoint = hex(m[1]);
        else if (std::regex_search(line, m, importDll))
            pe.importedDlls.push_back(m[1]);
        else if (section == Section::Exports) {
            if (std::regex_search(line, m, exportName))
                pe.exportName = m[1];
            else if (std::regex_search(line, m, ordinalBase))
                pe.ordinalBase = static_cast<unsigned>(std::stoul(m[1]));
            // The counts come first ("Number in:"), the tables' addresses
            // under the same labels after them.
            else if (std::regex_search(line, m, addressSlots)) {
                // Keeps the first match, the count: 00000064 is hexadecimal for 100 slots. The
                // later line with the table's address would overwrite it.
                if (!pe.addressSlots)
                    pe.addressSlots = static_cast<unsigned>(hex(m[1]));
            } else if (std::regex_search(line, m, namedExports)) {
                if (!pe.namedExports)
                    pe.namedExports = static_cast<unsigned>(hex(m[1]));
            } else if (std::regex_search(line, m, addressEntry))
                pe.exportRvas[static_cast<unsigned>(std::stoul(m[1]))] = hex(m[2]);
        } else if (section == Section::NamePointers && std::regex_search(line, m, nameEntry)) {
            // objdump gives the entry's index into the address table.
            pe.exportNames[m[2]] = static_cast<unsigned>(std::stoul(m[1]));
        }
    }
    // Index 1 with base 1 becomes ordinal 2, and index 99 becomes 100. exportRvas needs no such
    // step, being keyed by ordinal from the start.
    if (pe.ordinalBase) {
        for (auto& [name, index] : pe.exportNames)
            index += *pe.ordinalBase;
    }
    return pe;
}

// For the line "10001350 <_DllMainCRTStartup@12>:" this returns the name between the angle
// brackets. Without a label line the result is empty, which the caller has to check for.
std::string firstSymbol(const std::string& disassembly) {
    static const std::regex label(R"(^[0-9a-fA-F]+ <([^>]+)>:)");
    std::istringstream lines(disassembly);
    std::string line;
    std::smatch m;
    while (std::getline(lines, line)) {
        if (std::regex_search(line, m, label))
            return m[1];
    }
    return "";
}

}  // namespace kavorm::test::wine
