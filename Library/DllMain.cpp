// The loader entry and the constant export. The library keeps no global
// state, so nothing is set up at load or torn down at unload.
#include "KavormCommonPrivate.h"

extern "C" BOOL KAVORM_STDCALL DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }

extern "C" int KAVORM_CDECL fnKavormCommonPrivate(void) { return 42; }
