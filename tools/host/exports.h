// The library's exports as the host program calls them: resolved at run
// time, so the host links against nothing of the library.
#pragma once

#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#  define KAVORM_HOST_STDCALL __stdcall
#  define KAVORM_HOST_CDECL __cdecl
#else
#  define KAVORM_HOST_STDCALL
#  define KAVORM_HOST_CDECL
#endif

namespace kavorm::host {

// Ordinal 1: BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved).
using DllMainFn = int(KAVORM_HOST_STDCALL*)(void* module, std::uint32_t reason, void* reserved);
// Ordinal 2: int fnKavormCommonPrivate(void).
using ConstantFn = int(KAVORM_HOST_CDECL*)();
// Ordinal 100: int kavormcommonprivateGetConfigurationValue(pHost, pKey, pValue, iValueSize).
using ReadFn = int(KAVORM_HOST_CDECL*)(const char* host, const char* key, char* value, int valueSize);

inline constexpr const char* kDllMainName = "DllMain";
inline constexpr const char* kConstantName = "fnKavormCommonPrivate";
inline constexpr const char* kReadName = "kavormcommonprivateGetConfigurationValue";
inline constexpr unsigned kDllMainOrdinal = 1;
inline constexpr unsigned kConstantOrdinal = 2;
inline constexpr unsigned kReadOrdinal = 100;

}  // namespace kavorm::host
