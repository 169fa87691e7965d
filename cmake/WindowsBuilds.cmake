# The Windows DLLs as parts of this (Linux) build. Each is a cross build of
# this same source tree with a mingw-w64 toolchain file, in a folder of this
# build, made by the target kavorm_<arch>:
#   KAVORM_WINDOWS  win32/: KavormCommonPrivate.dll (PE32) and kavorm-host.exe
#   KAVORM_WIN64    win64/: the optional 64-bit pair (PE32+)
# Their build step runs on every build of this tree (BUILD_ALWAYS; a no-op
# when nothing changed), so the DLL the Wine tests load is always the one of
# the sources in the tree. kavorm-<arch>-kit makes that build's ship kit,
# <arch>/KavormCommonPrivate-<version>-<arch>.zip (Library/windows/kit.cmake).
#
# For the tests: KAVORM_WINDOWS_BUILD_DIR and KAVORM_WINDOWS64_BUILD_DIR name
# the cross build folders, empty when that build is off.

include(ExternalProject)

option(KAVORM_WINDOWS "Also cross-build the 32-bit Windows DLL and kavorm-host.exe (mingw-w64)" OFF)
option(KAVORM_WIN64 "Also cross-build the optional 64-bit Windows DLL (with KAVORM_WINDOWS)" OFF)

set(KAVORM_WINDOWS_BUILD_DIR "")
set(KAVORM_WINDOWS64_BUILD_DIR "")

function(kavorm_windows_build arch triplet result_var)
  set(compiler ${triplet}-g++-win32)
  find_program(KAVORM_${arch}_COMPILER ${compiler})
  if(NOT KAVORM_${arch}_COMPILER)
    message(FATAL_ERROR "The ${arch} cross build needs ${compiler}: run scripts/install-deps.sh "
                        "--windows (--win64 for the 64-bit build), or configure with -DKAVORM_WINDOWS=OFF")
  endif()
  set(dir ${CMAKE_BINARY_DIR}/${arch})
  ExternalProject_Add(kavorm_${arch}
    SOURCE_DIR ${PROJECT_SOURCE_DIR}
    BINARY_DIR ${dir}
    PREFIX ${CMAKE_BINARY_DIR}/${arch}-steps
    CMAKE_ARGS
      -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/toolchain-${triplet}.cmake
      -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
      -DGSOAP_SOURCE_DIR=${GSOAP_SOURCE_DIR}
      -DKAVORM_SERVICE_URI_BASE=${KAVORM_SERVICE_URI_BASE}
    BUILD_ALWAYS ON
    INSTALL_COMMAND ""
    BUILD_BYPRODUCTS ${dir}/Library/KavormCommonPrivate.dll ${dir}/tools/host/kavorm-host.exe)
  add_custom_target(kavorm-${arch}-kit
    COMMAND ${CMAKE_COMMAND} --build ${dir} --target package
    DEPENDS kavorm_${arch}
    COMMENT "Making the ${arch} ship kit"
    VERBATIM)
  set(${result_var} ${dir} PARENT_SCOPE)
endfunction()

if(KAVORM_WINDOWS)
  kavorm_windows_build(win32 i686-w64-mingw32 KAVORM_WINDOWS_BUILD_DIR)
  if(KAVORM_WIN64)
    kavorm_windows_build(win64 x86_64-w64-mingw32 KAVORM_WINDOWS64_BUILD_DIR)
  endif()
endif()
