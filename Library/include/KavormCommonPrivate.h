/*
 * KavormCommonPrivate: reads one configuration value from a networked I/O
 * module through the module's SOAP configuration service (TCP port 5555).
 *
 * The same header serves the Windows DLL (KavormCommonPrivate.dll) and the
 * Linux shared library (libKavormCommonPrivate.so).
 */
#ifndef KAVORM_COMMON_PRIVATE_H
#define KAVORM_COMMON_PRIVATE_H

/* The version of this header and of the library it came with (the build's
 * project version); macros only, nothing the library exports. */
#define KAVORM_VERSION_MAJOR 1
#define KAVORM_VERSION_MINOR 0
#define KAVORM_VERSION_PATCH 0
#define KAVORM_VERSION_STRING "1.0.0"

#if defined(_WIN32)
#  include <windef.h>
#  define KAVORM_CDECL __cdecl
#  define KAVORM_STDCALL __stdcall
#  if defined(KAVORM_BUILDING_LIBRARY)
#    define KAVORM_API
#  else
#    define KAVORM_API __declspec(dllimport)
#  endif
/* The library's names for the types of the loader entry. */
typedef BOOL KAVORM_BOOL;
typedef HINSTANCE KAVORM_HINSTANCE;
typedef DWORD KAVORM_DWORD;
typedef LPVOID KAVORM_LPVOID;
#else
/* The types of the Windows loader entry under the library's own names, so
 * that a program's own DWORD, BOOL, HINSTANCE or LPVOID do not collide. */
typedef int KAVORM_BOOL;
typedef void* KAVORM_HINSTANCE;
typedef unsigned int KAVORM_DWORD;
typedef void* KAVORM_LPVOID;
#  define KAVORM_CDECL
#  define KAVORM_STDCALL
#  define KAVORM_API __attribute__((visibility("default")))
#endif
#define KAVORM_TRUE 1
#define KAVORM_FALSE 0

#ifdef __cplusplus
extern "C" {
#endif

/* Ordinal 1: the loader entry; returns TRUE (KAVORM_TRUE) for every reason and does nothing else. */
#if defined(_WIN32)
KAVORM_API BOOL KAVORM_STDCALL DllMain(HINSTANCE hModule, DWORD ul_reason_for_call, LPVOID lpReserved);
#else
KAVORM_API KAVORM_BOOL KAVORM_STDCALL DllMain(KAVORM_HINSTANCE hModule, KAVORM_DWORD ul_reason_for_call,
                                              KAVORM_LPVOID lpReserved);
#endif

/* Ordinal 2: returns 42. */
KAVORM_API int KAVORM_CDECL fnKavormCommonPrivate(void);

/*
 * Ordinal 100: reads the configuration value `pKey` from the module `pHost`
 * (host name or dotted address, at most 249 characters; "host:port" reaches
 * another port than 5555) and copies at most `iValueSize` bytes of it into
 * `pValue`. No terminating zero is added and the number of bytes copied is
 * not reported.
 *
 * Returns 0 on success; -1 when the connection could not be opened (or the
 * arguments are unusable); the toolkit's error code minus 10 when the
 * exchange failed; the module's syserrno minus 20 when the module answered
 * with a non-zero return value. Diagnostic lines go to standard output, the
 * fault report of a failed connection to standard error.
 */
KAVORM_API int KAVORM_CDECL kavormcommonprivateGetConfigurationValue(const char* pHost, const char* pKey, char* pValue,
                                                                     int iValueSize);

#ifdef __cplusplus
}
#endif

#endif /* KAVORM_COMMON_PRIVATE_H */
