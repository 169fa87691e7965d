# Windows shape of the KavormCommonPrivate target (included by
# Library/CMakeLists.txt when WIN32):
# - the export table of KavormCommonPrivate.def (names and ordinals);
# - a self-contained image: the C++ run-time, libgcc and the toolkit are
#   linked in, so the DLL imports system DLLs only;
# - a version resource (version.rc.in): file and product version, names;
# - named KavormCommonPrivate.dll, without the "lib" prefix, with the import
#   library KavormCommonPrivate.lib and the .def beside it;
# - the ship kit (kit.cmake).
# The image's entry point stays the run-time's DllMainCRTStartup, which
# calls our DllMain for every notification.

set(KAVORM_DEF_FILE ${CMAKE_CURRENT_LIST_DIR}/KavormCommonPrivate.def)

enable_language(RC)
set(KAVORM_VERSION_RC ${CMAKE_CURRENT_BINARY_DIR}/version.rc)
configure_file(${CMAKE_CURRENT_LIST_DIR}/version.rc.in ${KAVORM_VERSION_RC} @ONLY)

target_sources(KavormCommonPrivate PRIVATE ${KAVORM_DEF_FILE} ${KAVORM_VERSION_RC})

set_target_properties(KavormCommonPrivate PROPERTIES
  PREFIX ""
  OUTPUT_NAME KavormCommonPrivate
  IMPORT_PREFIX ""
  IMPORT_SUFFIX ".lib"
  LINK_DEPENDS ${KAVORM_DEF_FILE})

target_link_options(KavormCommonPrivate PRIVATE
  -static -static-libgcc -static-libstdc++
  # The .def names DllMain undecorated; on i686 the stdcall symbol is
  # DllMain@12, which the linker binds to it without a warning.
  -Wl,--enable-stdcall-fixup)

# Ship the module-definition file next to the DLL and its import library,
# so a host application can link by name or by ordinal with any toolchain.
add_custom_command(TARGET KavormCommonPrivate POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${KAVORM_DEF_FILE}
          $<TARGET_FILE_DIR:KavormCommonPrivate>/KavormCommonPrivate.def
  VERBATIM)

include(${CMAKE_CURRENT_LIST_DIR}/kit.cmake)
