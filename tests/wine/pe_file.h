// What a PE image holds beside what objdump's headers say, read from the
// file's bytes: whether it still carries a COFF symbol table, and its
// version resource (the VS_VERSIONINFO that GetFileVersionInfo returns).
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace kavorm::test::wine {

struct VersionResource {
    std::array<std::uint16_t, 4> fileVersion{};  // major, minor, patch, build
    std::array<std::uint16_t, 4> productVersion{};
    std::uint32_t fileType = 0;                  // VFT_DLL is 2
    std::map<std::string, std::string> strings;  // the StringFileInfo values (ASCII)
};

struct PeFile {
    std::uint32_t symbolCount = 0;           // COFF NumberOfSymbols: 0 once stripped
    std::optional<VersionResource> version;  // the first RT_VERSION resource
};

// Throws std::runtime_error when the bytes are no well-formed PE image.
PeFile readPeFile(const std::string& bytes);

}  // namespace kavorm::test::wine
