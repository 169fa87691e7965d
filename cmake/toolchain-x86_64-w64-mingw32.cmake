# Cross-build for 64-bit x86 Windows with the mingw-w64 x86_64 toolchain
# (win32 thread model). Optional second target; same options as the i686 one.
set(KAVORM_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
