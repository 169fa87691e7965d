# Makes the ship kit of a Windows build with the kit's own command (the
# build's "package" target, what kavorm-<arch>-kit runs) and unpacks it for
# the kit tests.
#
#   cmake -DBUILD_DIR=<Windows build> -DZIP=<the kit's zip> -DOUT=<folder> -P make-kit.cmake
file(REMOVE ${ZIP})
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CMAKE_COMMAND} --build ${BUILD_DIR} --target package RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS ${ZIP})
  message(FATAL_ERROR "the package target of ${BUILD_DIR} made no ${ZIP}")
endif()
file(MAKE_DIRECTORY ${OUT})
file(ARCHIVE_EXTRACT INPUT ${ZIP} DESTINATION ${OUT})
