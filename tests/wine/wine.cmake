# The Wine side of the tests (included by tests/CMakeLists.txt after
# GoogleTest is found):
# - kavorm_wine_target: a static library with makeWineTarget(), linked into
#   the read-table tests after kavorm_read_targets (tests/targets/). It
#   returns null unless KAVORM_WINDOWS_BUILD_DIR names the 32-bit Windows
#   cross build (cmake/WindowsBuilds.cmake).
# - kavorm_wine_tests: what only Windows shows (PE export table, exports
#   through the host program, the connect failure reports), when that build
#   is configured.
# - the CTest fixture ${KAVORM_WINE_FIXTURE}: one persistent wineserver and
#   a prefix inside the build tree for the whole run. Tests that use the
#   Wine target should require it (FIXTURES_REQUIRED); without it each run
#   of the host program starts its own server, which is only slower. The
#   same fixture makes the ship kit with its own command and unpacks it for
#   the kit tests (kit_test.cpp).
# The optional 64-bit build (KAVORM_WIN64) gets the same Wine-only tests
# when KAVORM_WINDOWS64_BUILD_DIR names it (needs wine64):
# kavorm_wine64_target, kavorm_wine64_tests, fixture kavorm_wine64.

set(KAVORM_WINE_FIXTURE kavorm_wine)

set(_kavorm_wine_dir ${CMAKE_CURRENT_LIST_DIR})

# One Windows build under Wine: NAME is kavorm_wine or kavorm_wine64.
function(_kavorm_wine_build name build_dir arch triplet)
  add_library(${name}_target STATIC
    ${_kavorm_wine_dir}/../targets/wine_target.cpp
    ${_kavorm_wine_dir}/wine_session.cpp)
  target_compile_features(${name}_target PUBLIC cxx_std_17)
  target_link_libraries(${name}_target PUBLIC kavorm_host_protocol kavorm_test_support)
  if(KAVORM_WARNINGS)
    target_compile_options(${name}_target PRIVATE ${KAVORM_WARNINGS})
  endif()
  if(NOT build_dir)
    return()
  endif()

  get_filename_component(win_dir ${build_dir} ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
  find_program(KAVORM_WINE_EXECUTABLE wine)
  find_program(KAVORM_UNSHARE_EXECUTABLE unshare)
  find_program(${name}_objdump ${triplet}-objdump)
  find_program(${name}_cc ${triplet}-gcc-win32)
  if(NOT KAVORM_WINE_EXECUTABLE OR NOT ${name}_objdump OR NOT ${name}_cc)
    message(FATAL_ERROR "${build_dir} is configured for the Wine tests but wine, ${triplet}-objdump or -gcc-win32 "
                        "is missing: run scripts/install-deps.sh --windows (--win64)")
  endif()
  set(unshare "${KAVORM_UNSHARE_EXECUTABLE}")
  if(NOT unshare)
    set(unshare "")
  endif()
  set(prefix ${CMAKE_BINARY_DIR}/${name}/prefix)
  set(pid_file ${CMAKE_BINARY_DIR}/${name}/server.pid)
  set(kit_name KavormCommonPrivate-${PROJECT_VERSION}-${arch})
  set(kit_dir ${CMAKE_BINARY_DIR}/${name}/kit)
  target_compile_definitions(${name}_target PUBLIC
    KAVORM_WINE_EXECUTABLE="${KAVORM_WINE_EXECUTABLE}"
    KAVORM_WINE_ARCH="${arch}"
    KAVORM_WINE_HOST_EXE="${win_dir}/tools/host/kavorm-host.exe"
    KAVORM_WINE_DLL="${win_dir}/Library/KavormCommonPrivate.dll"
    KAVORM_WINE_PREFIX="${prefix}"
    KAVORM_WINE_SESSION="${_kavorm_wine_dir}/wine-session.sh"
    KAVORM_WINE_WORK_DIR="${CMAKE_BINARY_DIR}/${name}/work"
    KAVORM_MINGW_OBJDUMP="${${name}_objdump}"
    KAVORM_UNSHARE_EXECUTABLE="${unshare}"
    KAVORM_WINE_KIT_DIR="${kit_dir}/${kit_name}"
    KAVORM_MINGW_CC="${${name}_cc}")

  add_test(NAME ${name}.session.start
           COMMAND ${_kavorm_wine_dir}/wine-session.sh start ${prefix} ${pid_file} ${arch})
  add_test(NAME ${name}.session.stop
           COMMAND ${_kavorm_wine_dir}/wine-session.sh stop ${prefix} ${pid_file} ${arch})
  set_tests_properties(${name}.session.start PROPERTIES FIXTURES_SETUP ${name})
  set_tests_properties(${name}.session.stop PROPERTIES FIXTURES_CLEANUP ${name})
  add_test(NAME ${name}.kit.make
           COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${win_dir} -DZIP=${win_dir}/${kit_name}.zip -DOUT=${kit_dir}
                   -P ${_kavorm_wine_dir}/make-kit.cmake)
  # A second set-up step of the same fixture: every test of the Windows
  # build runs after both.
  set_tests_properties(${name}.kit.make PROPERTIES FIXTURES_SETUP ${name})

  add_executable(${name}_tests
    ${_kavorm_wine_dir}/pe_export_table_test.cpp
    ${_kavorm_wine_dir}/host_exports_test.cpp
    ${_kavorm_wine_dir}/connect_failure_test.cpp
    ${_kavorm_wine_dir}/own_connect_test.cpp
    ${_kavorm_wine_dir}/kit_test.cpp
    ${_kavorm_wine_dir}/pe_file.cpp
    ${_kavorm_wine_dir}/pe_headers.cpp)
  target_compile_definitions(${name}_tests PRIVATE
    KAVORM_PROJECT_VERSION="${PROJECT_VERSION}"
    KAVORM_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    KAVORM_BINARY_DIR="${PROJECT_BINARY_DIR}"
    KAVORM_PUBLIC_HEADER="${PROJECT_SOURCE_DIR}/Library/include/KavormCommonPrivate.h"
    KAVORM_KIT_CONSUMER="${_kavorm_wine_dir}/kit_consumer.c"
    KAVORM_WINE_CONNECT_PROBE="${win_dir}/tests/wine/windows/kavorm-connect-probe.exe")
  target_link_libraries(${name}_tests PRIVATE ${name}_target kavorm_test_support GTest::gtest GTest::gtest_main)
  # Building the tests builds the DLL and the host program they run.
  if(TARGET kavorm_${arch})
    add_dependencies(${name}_tests kavorm_${arch})
  endif()
  if(KAVORM_WARNINGS)
    target_compile_options(${name}_tests PRIVATE ${KAVORM_WARNINGS})
  endif()
  gtest_discover_tests(${name}_tests
    TEST_PREFIX "${name}."
    PROPERTIES FIXTURES_REQUIRED ${name})
endfunction()

if(NOT COMMAND gtest_discover_tests)
  include(GoogleTest)
endif()
_kavorm_wine_build(kavorm_wine "${KAVORM_WINDOWS_BUILD_DIR}" win32 i686-w64-mingw32)
_kavorm_wine_build(kavorm_wine64 "${KAVORM_WINDOWS64_BUILD_DIR}" win64 x86_64-w64-mingw32)
if(KAVORM_WINDOWS_BUILD_DIR)
  set(KAVORM_WINE_ENABLED ON)
else()
  set(KAVORM_WINE_ENABLED OFF)
endif()
