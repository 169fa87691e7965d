# Cross-build for 32-bit x86 Windows with the mingw-w64 i686 toolchain
# (win32 thread model: the DLL needs no winpthread). The Linux build uses it
# for its Windows part (cmake/WindowsBuilds.cmake); alone:
#
#   cmake -S . -B build-win32 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
set(KAVORM_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
