// The loader entry and the constant export. The library keeps no global
// state, so nothing is set up at load or torn down at unload.
#include "include/KavormCommonPrivate.h"

extern "C" KAVORM_BOOL KAVORM_STDCALL DllMain(KAVORM_HINSTANCE, KAVORM_DWORD, KAVORM_LPVOID) { return KAVORM_TRUE; }

extern "C" int KAVORM_CDECL fnKavormCommonPrivate(void) { return 42; }
