# Cross-build for 32-bit x86 Windows with the mingw-w64 i686 toolchain
# (win32 thread model: the DLL needs no winpthread).
#
#   cmake -S . -B build-win32 \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
#     -DGSOAP_SOURCE_DIR=<unpacked gSOAP source package>
set(KAVORM_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/toolchain-mingw-common.cmake)
