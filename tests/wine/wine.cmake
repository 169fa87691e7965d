# The Wine side of the tests (included by tests/CMakeLists.txt after
# GoogleTest is found):
# - kavorm_wine_target: a static library with makeWineTarget(), linked into
#   the read-table tests. It returns null unless KAVORM_WINDOWS_BUILD_DIR
#   names a Windows cross build (scripts/windows/build.sh).
# - kavorm_wine_tests: what only Windows shows (PE export table, exports
#   through the host program, the connect failure reports), when that build
#   is configured.
# - the CTest fixture ${KAVORM_WINE_FIXTURE}: one persistent wineserver and
#   a prefix inside the build tree for the whole run. Tests that use the
#   Wine target should require it (FIXTURES_REQUIRED); without it each run
#   of the host program starts its own server, which is only slower.

set(KAVORM_WINDOWS_BUILD_DIR "" CACHE PATH
    "Windows cross build tree (scripts/windows/build.sh) whose DLL the Wine tests run; empty: no Wine tests")
set(KAVORM_WINE_FIXTURE kavorm_wine)

set(_kavorm_wine_dir ${CMAKE_CURRENT_LIST_DIR})

add_library(kavorm_wine_target STATIC
  ${_kavorm_wine_dir}/wine_target.cpp
  ${_kavorm_wine_dir}/wine_session.cpp)
target_compile_features(kavorm_wine_target PUBLIC cxx_std_17)
target_include_directories(kavorm_wine_target PUBLIC ${_kavorm_wine_dir})
if(KAVORM_WARNINGS)
  target_compile_options(kavorm_wine_target PRIVATE ${KAVORM_WARNINGS})
endif()

set(KAVORM_WINE_ENABLED OFF)
if(KAVORM_WINDOWS_BUILD_DIR)
  get_filename_component(_kavorm_win_dir ${KAVORM_WINDOWS_BUILD_DIR} ABSOLUTE BASE_DIR ${CMAKE_BINARY_DIR})
  find_program(KAVORM_WINE_EXECUTABLE wine)
  find_program(KAVORM_MINGW_OBJDUMP i686-w64-mingw32-objdump)
  find_program(KAVORM_UNSHARE_EXECUTABLE unshare)
  if(NOT KAVORM_WINE_EXECUTABLE OR NOT KAVORM_MINGW_OBJDUMP)
    message(FATAL_ERROR "KAVORM_WINDOWS_BUILD_DIR is set but wine or i686-w64-mingw32-objdump is missing: "
                        "run scripts/windows/install-deps.sh")
  endif()
  if(NOT KAVORM_UNSHARE_EXECUTABLE)
    set(KAVORM_UNSHARE_EXECUTABLE "")
  endif()
  set(KAVORM_WINE_ENABLED ON)
  set(_kavorm_wine_prefix ${CMAKE_BINARY_DIR}/wine/prefix)
  target_compile_definitions(kavorm_wine_target PUBLIC
    KAVORM_WINE_EXECUTABLE="${KAVORM_WINE_EXECUTABLE}"
    KAVORM_WINE_HOST_EXE="${_kavorm_win_dir}/tools/host/kavorm-host.exe"
    KAVORM_WINE_DLL="${_kavorm_win_dir}/Library/KavormCommonPrivate.dll"
    KAVORM_WINE_PREFIX="${_kavorm_wine_prefix}"
    KAVORM_WINE_WORK_DIR="${CMAKE_BINARY_DIR}/wine/work"
    KAVORM_MINGW_OBJDUMP="${KAVORM_MINGW_OBJDUMP}"
    KAVORM_UNSHARE_EXECUTABLE="${KAVORM_UNSHARE_EXECUTABLE}")

  add_test(NAME wine.session.start
           COMMAND ${_kavorm_wine_dir}/wine-session.sh start ${_kavorm_wine_prefix} ${CMAKE_BINARY_DIR}/wine/server.pid)
  add_test(NAME wine.session.stop
           COMMAND ${_kavorm_wine_dir}/wine-session.sh stop ${_kavorm_wine_prefix} ${CMAKE_BINARY_DIR}/wine/server.pid)
  set_tests_properties(wine.session.start PROPERTIES FIXTURES_SETUP ${KAVORM_WINE_FIXTURE})
  set_tests_properties(wine.session.stop PROPERTIES FIXTURES_CLEANUP ${KAVORM_WINE_FIXTURE})

  add_executable(kavorm_wine_tests
    ${_kavorm_wine_dir}/pe_export_table_test.cpp
    ${_kavorm_wine_dir}/host_exports_test.cpp
    ${_kavorm_wine_dir}/connect_failure_test.cpp
    ${_kavorm_wine_dir}/pe_headers.cpp
    ${_kavorm_wine_dir}/dns_stub.cpp)
  target_link_libraries(kavorm_wine_tests PRIVATE kavorm_wine_target GTest::gtest GTest::gtest_main)
  if(KAVORM_WARNINGS)
    target_compile_options(kavorm_wine_tests PRIVATE ${KAVORM_WARNINGS})
  endif()
  if(NOT COMMAND gtest_discover_tests)
    include(GoogleTest)
  endif()
  gtest_discover_tests(kavorm_wine_tests
    TEST_PREFIX "wine."
    PROPERTIES FIXTURES_REQUIRED ${KAVORM_WINE_FIXTURE})
endif()
