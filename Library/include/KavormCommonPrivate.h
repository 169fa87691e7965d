/*
 * KavormCommonPrivate: reads one configuration value from a networked I/O
 * module through the module's SOAP configuration service (TCP port 5555).
 *
 * The same header serves the Windows DLL (KavormCommonPrivate.dll) and the
 * Linux shared library (libKavormCommonPrivate.so).
 */
#ifndef KAVORM_COMMON_PRIVATE_H
#define KAVORM_COMMON_PRIVATE_H

#if defined(_WIN32)
#  include <windef.h>
#  define KAVORM_CDECL __cdecl
#  define KAVORM_STDCALL __stdcall
#  if defined(KAVORM_BUILDING_LIBRARY)
#    define KAVORM_API
#  else
#    define KAVORM_API __declspec(dllimport)
#  endif
#else
/* The types of the Windows loader entry, for the Linux build. */
typedef void* HINSTANCE;
typedef unsigned int DWORD;
typedef void* LPVOID;
typedef int BOOL;
#  ifndef TRUE
#    define TRUE 1
#  endif
#  ifndef FALSE
#    define FALSE 0
#  endif
#  define KAVORM_CDECL
#  define KAVORM_STDCALL
#  define KAVORM_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Ordinal 1: the loader entry; returns TRUE for every reason and does nothing else. */
KAVORM_API BOOL KAVORM_STDCALL DllMain(HINSTANCE hModule, DWORD ul_reason_for_call, LPVOID lpReserved);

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
KAVORM_API int KAVORM_CDECL kavormcommonprivateGetConfigurationValue(const char* pHost, const char* pKey,
                                                                       char* pValue, int iValueSize);

#ifdef __cplusplus
}
#endif

#endif /* KAVORM_COMMON_PRIVATE_H */
