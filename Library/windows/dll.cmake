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

# The linker's import library names DllMain as the .def does, undecorated,
# but on i686 a caller of the header's stdcall prototype links against
# _imp__DllMain@12. That import library is made from the export list with
# DllMain's stdcall name instead; --kill-at keeps the decoration out of the
# name it imports, so the export table the program binds to is the same.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  file(READ ${KAVORM_DEF_FILE} _kavorm_exports)
  string(REGEX REPLACE "\n([ ]+)DllMain " "\n\\1DllMain@12 " _kavorm_exports "${_kavorm_exports}")
  set(KAVORM_IMPORT_DEF ${CMAKE_CURRENT_BINARY_DIR}/KavormCommonPrivate-import.def)
  file(WRITE ${KAVORM_IMPORT_DEF} "${_kavorm_exports}")
  # Run beside the library: dlltool names the library's symbols after the
  # output's path.
  add_custom_command(TARGET KavormCommonPrivate POST_BUILD
    COMMAND ${CMAKE_DLLTOOL} --kill-at --input-def ${KAVORM_IMPORT_DEF} --dllname KavormCommonPrivate.dll
            --output-lib $<TARGET_LINKER_FILE_NAME:KavormCommonPrivate>
    WORKING_DIRECTORY $<TARGET_LINKER_FILE_DIR:KavormCommonPrivate>
    VERBATIM)
endif()

include(${CMAKE_CURRENT_LIST_DIR}/kit.cmake)
