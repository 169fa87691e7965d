# Instrumented builds, each in a build tree of its own (Linux only):
#
#   -DKAVORM_SANITIZE=address,undefined   AddressSanitizer and UBSan; the first
#                                         report ends the program
#   -DKAVORM_SANITIZE=thread              ThreadSanitizer
#   -DKAVORM_FUZZ=ON                      libFuzzer targets (fuzz/); clang only,
#                                         combine with address,undefined
#
# The flags apply to every target defined after this file is included, the
# gSOAP runtime first among them, so that its code is checked and its branches
# are seen by the fuzzer as well as ours.

set(KAVORM_SANITIZE "" CACHE STRING "Sanitizers for the whole build (address,undefined or thread); empty: none")
option(KAVORM_FUZZ "Build the libFuzzer targets (clang)" OFF)

if(KAVORM_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "KAVORM_FUZZ needs clang (e.g. -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14)")
endif()
if((KAVORM_SANITIZE OR KAVORM_FUZZ) AND WIN32)
  message(FATAL_ERROR "Sanitizer and fuzzer builds are Linux builds")
endif()

if(KAVORM_SANITIZE)
  if(KAVORM_SANITIZE MATCHES "thread" AND KAVORM_SANITIZE MATCHES "address")
    message(FATAL_ERROR "ThreadSanitizer and AddressSanitizer need separate builds")
  endif()
  add_compile_options(-fsanitize=${KAVORM_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
  add_link_options(-fsanitize=${KAVORM_SANITIZE} -fno-sanitize-recover=all)
endif()

if(KAVORM_FUZZ)
  # Coverage for the fuzzer in every object; the fuzz targets link libFuzzer's
  # main themselves (-fsanitize=fuzzer).
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# The sanitizer runtimes are linked into executables only, so a shared
# library of an instrumented build keeps undefined references to them, which
# the program that loads it provides.
function(kavorm_allow_sanitizer_references target)
  if(KAVORM_SANITIZE OR KAVORM_FUZZ)
    target_link_options(${target} PRIVATE "LINKER:-z,undefs")
  endif()
endfunction()
