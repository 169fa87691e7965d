# Installation on Linux: the shared library with its versioned soname, the
# public header, kavorm-get, kavorm-call and the module simulator, the man pages, the
# licence texts and the changelog, a pkg-config file and a CMake package (find_package(KavormCommonPrivate
# CONFIG) gives the imported target KavormCommonPrivate::KavormCommonPrivate).
#
#   cmake --install BUILD --prefix PREFIX
#
# The installed binaries are stripped. With KAVORM_INSTALL_DEBUG_INFO (the
# default) their debug information is kept beside them first, as
# .debug/<name>.debug with a debug link in the binary, where gdb finds it.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

option(KAVORM_INSTALL_DEBUG_INFO "Install the debug information of the stripped binaries in .debug/" ON)

set(_kavorm_package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/KavormCommonPrivate)

# libKavormCommonPrivate.so -> .so.1 -> .so.1.0.0; the soname is .so.1.
set_target_properties(KavormCommonPrivate PROPERTIES
  VERSION ${PROJECT_VERSION}
  SOVERSION ${PROJECT_VERSION_MAJOR})
target_include_directories(KavormCommonPrivate PUBLIC $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}>)

# The installed programs find the installed library relative to themselves.
file(RELATIVE_PATH _kavorm_bin_to_lib /${CMAKE_INSTALL_BINDIR} /${CMAKE_INSTALL_LIBDIR})
set_target_properties(kavorm-get PROPERTIES INSTALL_RPATH "$ORIGIN/${_kavorm_bin_to_lib}")

install(TARGETS KavormCommonPrivate EXPORT KavormCommonPrivateTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/Library/include/KavormCommonPrivate.h
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS kavorm-get kavorm-call kavorm-module-simulator
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/kavorm-get.1 ${PROJECT_SOURCE_DIR}/docs/man/kavorm-call.1
  ${PROJECT_SOURCE_DIR}/docs/man/kavorm-module-simulator.1
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The binaries ship under the GPL (docs/licence.md): its text goes with them.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/LICENSES/GPL-2.0.txt ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/man/kavormcommonprivateGetConfigurationValue.3
  DESTINATION ${CMAKE_INSTALL_MANDIR}/man3)

# pkg-config: the prefix is found from the file's own place, so the
# installed tree may be moved.
file(RELATIVE_PATH KAVORM_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" KAVORM_PC_TO_PREFIX "${KAVORM_PC_TO_PREFIX}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/install/kavorm-common-private.pc.in
  ${PROJECT_BINARY_DIR}/kavorm-common-private.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/kavorm-common-private.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The CMake package.
install(EXPORT KavormCommonPrivateTargets
  NAMESPACE KavormCommonPrivate::
  DESTINATION ${_kavorm_package_dir})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/install/KavormCommonPrivateConfig.cmake.in
  ${PROJECT_BINARY_DIR}/KavormCommonPrivateConfig.cmake
  INSTALL_DESTINATION ${_kavorm_package_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/KavormCommonPrivateConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/KavormCommonPrivateConfig.cmake
              ${PROJECT_BINARY_DIR}/KavormCommonPrivateConfigVersion.cmake
  DESTINATION ${_kavorm_package_dir})

# Strip what was just installed (after the install rules above have copied
# the files and set their run paths).
install(CODE "
  set(KAVORM_READELF \"${CMAKE_READELF}\")
  set(KAVORM_OBJCOPY \"${CMAKE_OBJCOPY}\")
  set(KAVORM_STRIP \"${CMAKE_STRIP}\")
  set(KAVORM_KEEP_DEBUG_INFO ${KAVORM_INSTALL_DEBUG_INFO})
  include(\"${CMAKE_CURRENT_LIST_DIR}/install/StripInstalled.cmake\")
  kavorm_strip_installed(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/$<TARGET_FILE_NAME:KavormCommonPrivate>\")
  kavorm_strip_installed(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:kavorm-get>\")
  kavorm_strip_installed(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:kavorm-call>\")
  kavorm_strip_installed(\"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/$<TARGET_FILE_NAME:kavorm-module-simulator>\")
")
