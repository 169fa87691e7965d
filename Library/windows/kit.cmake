# The Windows ship kit (included by dll.cmake): the install rules of the
# component "kit" and a CPack ZIP of them,
#   KavormCommonPrivate-<version>-<arch>.zip    (arch: win32 or win64)
# made by the target "package" of the Windows build:
#   KavormCommonPrivate-<version>-<arch>/
#     bin/KavormCommonPrivate.dll        stripped
#     lib/KavormCommonPrivate.lib, lib/KavormCommonPrivate.def
#     include/KavormCommonPrivate.h
#     README.txt                         calling conventions
#     LICENSE.txt, GPL-2.0.txt           the terms the DLL ships under
# `cmake --install` of the Windows build installs the same files (stripped
# with --strip).

if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KAVORM_KIT_ARCH win64)
  set(KAVORM_KIT_MACHINE "PE32+, x86-64")
else()
  set(KAVORM_KIT_ARCH win32)
  set(KAVORM_KIT_MACHINE "PE32, i386")
endif()

set(KAVORM_KIT_README ${CMAKE_CURRENT_BINARY_DIR}/kit/README.txt)
configure_file(${CMAKE_CURRENT_LIST_DIR}/kit-README.txt.in ${KAVORM_KIT_README} @ONLY NEWLINE_STYLE CRLF)

install(TARGETS KavormCommonPrivate
  RUNTIME DESTINATION bin COMPONENT kit
  ARCHIVE DESTINATION lib COMPONENT kit)
install(FILES ${KAVORM_DEF_FILE} DESTINATION lib COMPONENT kit)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/include/KavormCommonPrivate.h DESTINATION include COMPONENT kit)
install(FILES ${KAVORM_KIT_README} DESTINATION . COMPONENT kit)
# The DLL holds the toolkit's GPL parts (docs/licence.md): the licence goes with it.
configure_file(${PROJECT_SOURCE_DIR}/LICENSE ${CMAKE_CURRENT_BINARY_DIR}/kit/LICENSE.txt @ONLY NEWLINE_STYLE CRLF)
configure_file(${PROJECT_SOURCE_DIR}/LICENSES/GPL-2.0.txt ${CMAKE_CURRENT_BINARY_DIR}/kit/GPL-2.0.txt @ONLY
               NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/kit/LICENSE.txt ${CMAKE_CURRENT_BINARY_DIR}/kit/GPL-2.0.txt DESTINATION .
        COMPONENT kit)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME KavormCommonPrivate)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME KavormCommonPrivate-${PROJECT_VERSION}-${KAVORM_KIT_ARCH})
set(CPACK_STRIP_FILES ON)
# Only the kit: not the host program the tests drive the DLL with.
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL kit)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
