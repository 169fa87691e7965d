# The gSOAP toolkit: the code generator soapcpp2 (always the build machine's)
# and the runtime, as the static target gsoap_runtime compiled from Debian's
# gSOAP source package of the installed version (scripts/fetch-gsoap-source.sh).
#
# The runtime is compiled into the library so that its callbacks into our
# serializers (the namespace table, the element dispatch) stay inside the
# library and nothing of the toolkit is exported. On Linux it is built with the
# distribution's flags (pkg-config gsoap++: -DWITH_IPV6 -DWITH_DOM) except
# WITH_IPV6, so that name lookup and its error texts are those of the Windows
# build; on Windows as cmake/GsoapWindowsRuntime.cmake says.

find_program(SOAPCPP2_EXECUTABLE soapcpp2 REQUIRED)

# The source package is looked up once, by the script that unpacks it (the
# version of the installed libgsoap-dev); the Windows builds inside this
# build get the folder found here.
set(GSOAP_SOURCE_DIR "" CACHE PATH "Unpacked gSOAP source package (contains gsoap/stdsoap2.cpp)")
if(NOT GSOAP_SOURCE_DIR)
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/fetch-gsoap-source.sh --locate
    OUTPUT_VARIABLE _gsoap_found
    ERROR_VARIABLE _gsoap_error
    RESULT_VARIABLE _gsoap_result
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(_gsoap_result EQUAL 0)
    set(GSOAP_SOURCE_DIR "${_gsoap_found}" CACHE PATH "" FORCE)
  endif()
endif()
if(NOT EXISTS "${GSOAP_SOURCE_DIR}/gsoap/stdsoap2.cpp")
  message(FATAL_ERROR "gSOAP sources not found (${_gsoap_error}): run scripts/install-deps.sh or set GSOAP_SOURCE_DIR")
endif()

if(WIN32)
  include(GsoapWindowsRuntime)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GSOAPXX REQUIRED gsoap++)
  set(_gsoap_defs)
  foreach(flag IN LISTS GSOAPXX_CFLAGS_OTHER)
    if(flag MATCHES "^-D(.+)$")
      list(APPEND _gsoap_defs ${CMAKE_MATCH_1})
    endif()
  endforeach()
  # Without IPv6, as for Windows: host names are looked up with
  # gethostbyname, so a failed lookup reads as on Windows ("Host not found",
  # "Try Again", "No Recovery", "No Data" with "get host by name failed in
  # tcp_connect()"), not with the resolver's getaddrinfo texts.
  list(REMOVE_ITEM _gsoap_defs WITH_IPV6)
  set(_gsoap_sources ${GSOAP_SOURCE_DIR}/gsoap/stdsoap2.cpp)
  if("WITH_DOM" IN_LIST _gsoap_defs)
    list(APPEND _gsoap_sources ${GSOAP_SOURCE_DIR}/gsoap/dom.cpp)
  endif()
  add_library(gsoap_runtime STATIC ${_gsoap_sources})
  target_include_directories(gsoap_runtime SYSTEM PUBLIC ${GSOAP_SOURCE_DIR}/gsoap)
  target_compile_definitions(gsoap_runtime PUBLIC ${_gsoap_defs})
  set_target_properties(gsoap_runtime PROPERTIES POSITION_INDEPENDENT_CODE ON)
  target_compile_options(gsoap_runtime PRIVATE -w)
endif()

# Settings of ours for the runtime on every platform:
# - soapdefs.h, which stdsoap2.h includes first, by its bare name
#   (WITH_SOAPDEFS_H), in the runtime's sources, the generated serializers and
#   ours alike, so that all of them agree on it: its folder, Library/toolkit,
#   is on the include path of everything that includes stdsoap2.h and holds
#   nothing else, so no other header of ours is reached by a bare name. It
#   routes the runtime's allocations through the library's reply memory limit,
#   gives its bounded string copy a form that may overlap, and fits the
#   runtime's id and pointer tables to this service;
# - C++20 and -fwrapv: the runtime shifts negative numbers left (in its
#   %-decoder) and adds one to the largest int (in its blank test, after a
#   UTF-8 decoding error); both are defined there, not in C++17 without it.
target_compile_definitions(gsoap_runtime PUBLIC WITH_SOAPDEFS_H)
target_include_directories(gsoap_runtime PUBLIC ${CMAKE_CURRENT_LIST_DIR}/../Library/toolkit)
set_target_properties(gsoap_runtime PROPERTIES CXX_STANDARD 20)
target_compile_options(gsoap_runtime PRIVATE -fwrapv)
