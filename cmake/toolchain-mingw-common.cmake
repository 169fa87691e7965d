# Shared part of the mingw-w64 toolchain files; KAVORM_MINGW_TRIPLET and
# CMAKE_SYSTEM_PROCESSOR are set by the including file.
set(CMAKE_SYSTEM_NAME Windows)

find_program(KAVORM_MINGW_CC NAMES ${KAVORM_MINGW_TRIPLET}-gcc-win32 REQUIRED)
find_program(KAVORM_MINGW_CXX NAMES ${KAVORM_MINGW_TRIPLET}-g++-win32 REQUIRED)
set(CMAKE_C_COMPILER ${KAVORM_MINGW_CC})
set(CMAKE_CXX_COMPILER ${KAVORM_MINGW_CXX})
set(CMAKE_RC_COMPILER ${KAVORM_MINGW_TRIPLET}-windres)

# The target's headers and libraries live beside the compiler's prefix:
# <prefix>/bin/<triplet>-gcc and <prefix>/<triplet>/.
get_filename_component(_kavorm_mingw_bin ${KAVORM_MINGW_CC} DIRECTORY)
get_filename_component(_kavorm_mingw_prefix ${_kavorm_mingw_bin} DIRECTORY)
set(CMAKE_FIND_ROOT_PATH ${_kavorm_mingw_prefix}/${KAVORM_MINGW_TRIPLET})

# Libraries and headers come from the target; programs (soapcpp2, objdump)
# are the build machine's.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
