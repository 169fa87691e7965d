# Install-time step: strips one installed ELF file. When the file still
# carries debug information and KAVORM_KEEP_DEBUG_INFO is on, that
# information is first copied to .debug/<name>.debug beside it and the
# stripped file gets a debug link to it. A file installed earlier and already
# stripped (an up-to-date reinstall) is left as it is.
#
# Expects KAVORM_READELF, KAVORM_OBJCOPY, KAVORM_STRIP and KAVORM_KEEP_DEBUG_INFO.

# Whether the ELF file has a section of that name.
function(kavorm_has_section file section result)
  execute_process(COMMAND ${KAVORM_READELF} -S --wide ${file}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE sections ERROR_QUIET)
  string(REPLACE "." "\\." pattern "${section}")
  if(rc EQUAL 0 AND sections MATCHES "] ${pattern} ")
    set(${result} TRUE PARENT_SCOPE)
  else()
    set(${result} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(kavorm_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${rc}): ${command}")
  endif()
endfunction()

function(kavorm_strip_installed file)
  if(NOT KAVORM_STRIP OR NOT KAVORM_OBJCOPY OR NOT KAVORM_READELF)
    message(STATUS "Not stripped (no strip, objcopy or readelf found): ${file}")
    return()
  endif()
  kavorm_has_section(${file} .symtab has_symbols)
  kavorm_has_section(${file} .debug_info has_debug_info)
  if(NOT has_symbols AND NOT has_debug_info)
    return()
  endif()
  get_filename_component(dir ${file} DIRECTORY)
  get_filename_component(name ${file} NAME)
  set(debug_file ${dir}/.debug/${name}.debug)
  if(KAVORM_KEEP_DEBUG_INFO AND has_debug_info)
    file(MAKE_DIRECTORY ${dir}/.debug)
    kavorm_run(${KAVORM_OBJCOPY} --only-keep-debug ${file} ${debug_file})
    if(CMAKE_VERSION VERSION_GREATER_EQUAL 3.19)
      file(CHMOD ${debug_file} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    endif()
    message(STATUS "Debug information: ${debug_file}")
  endif()
  kavorm_run(${KAVORM_STRIP} --strip-unneeded --remove-section=.comment ${file})
  if(EXISTS ${debug_file} AND KAVORM_KEEP_DEBUG_INFO AND has_debug_info)
    kavorm_run(${KAVORM_OBJCOPY} --add-gnu-debuglink=${debug_file} ${file})
  endif()
  message(STATUS "Stripped: ${file}")
endfunction()
