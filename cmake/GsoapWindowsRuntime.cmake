# The gSOAP runtime for the Windows cross-build, as the static library
# gsoap_runtime, compiled from Debian's gSOAP source package that
# cmake/GsoapRuntime.cmake found (GSOAP_SOURCE_DIR).
#
# Built for the module's setting:
# - no WITH_IPV6: host names are looked up with gethostbyname, so lookup
#   failures read "Host not found", "Try Again", "No Recovery", "No Data"
#   with the detail "get host by name failed in tcp_connect()";
# - WinSock is started by the runtime itself (tcp_init: WSAStartup with
#   version 1.1, once per process);
# - no TLS (no WITH_OPENSSL / WITH_GNUTLS) and no zlib.
# WITH_DOM is given to match the flags the Linux build compiles our code
# with (pkg-config gsoap++); stdsoap2.h does not depend on it, so it changes
# neither the context's layout nor, unless DOM mode is requested, the
# runtime's behaviour. The definitions are PUBLIC: everything that includes
# stdsoap2.h must see the same ones as the runtime.

set(GSOAP_INCLUDE_DIR "${GSOAP_SOURCE_DIR}/gsoap" CACHE PATH
    "Folder of the runtime's stdsoap2.h" FORCE)

add_library(gsoap_runtime STATIC
  ${GSOAP_SOURCE_DIR}/gsoap/stdsoap2.cpp
  ${GSOAP_SOURCE_DIR}/gsoap/dom.cpp)
set_target_properties(gsoap_runtime PROPERTIES
  LINKER_LANGUAGE CXX
  POSITION_INDEPENDENT_CODE OFF)
target_compile_definitions(gsoap_runtime PUBLIC WITH_DOM)
# The toolkit's own sources are compiled as they come; their warnings are
# not ours to fix.
target_include_directories(gsoap_runtime SYSTEM PUBLIC ${GSOAP_INCLUDE_DIR})
target_compile_options(gsoap_runtime PRIVATE -w)
target_link_libraries(gsoap_runtime PUBLIC ws2_32)
