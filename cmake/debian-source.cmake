# What the builds from Debian's own source packages share (cmake/sqlite-mingw.cmake,
# cmake/proj-source.cmake, cmake/geos-source.cmake, cmake/xlsxwriter.cmake): one step run with
# its output kept for the message when it fails, the package's source fetched and unpacked, the
# number of jobs of a build, and the C compiler beside the build's C++ one.
include_guard(GLOBAL)
include(ProcessorCount)

# Runs the command after `what`; when it fails, configuring stops with "<label>: <what> failed:"
# and the last 3,000 characters of what the command wrote.
function(veltra_source_step label what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(LENGTH "${output}" length)
    if(length GREATER 3000)
      math(EXPR start "${length} - 3000")
      string(SUBSTRING "${output}" ${start} 3000 output)
    endif()
    message(FATAL_ERROR "${label}: ${what} failed:\n${output}")
  endif()
endfunction()

# veltra_debian_source(<label> <package> <folder> <tree variable> [ENSURE <script>])
# `apt-get source <package>` into <folder>, made anew: the path of the one tree it unpacks is set
# in <tree variable>, and the name of the source package it came from (its .dsc without the
# extension, "geos_3.11.1-1") in <tree variable>_PACKAGE. ENSURE runs a script of
# scripts/ first, which makes apt-get ready for it (a deb-src entry, dpkg-dev).
function(veltra_debian_source label package folder tree_variable)
  cmake_parse_arguments(PARSE_ARGV 4 arg "" "ENSURE" "")
  file(REMOVE_RECURSE "${folder}")
  file(MAKE_DIRECTORY "${folder}")
  if(arg_ENSURE)
    veltra_source_step("${label}" "scripts/${arg_ENSURE}" "${PROJECT_SOURCE_DIR}/scripts/${arg_ENSURE}")
  endif()
  find_program(VELTRA_APT_GET apt-get REQUIRED)
  veltra_source_step("${label}"
    "apt-get source ${package} (a deb-src entry and dpkg-dev are needed: scripts/ensure-deb-src)"
    ${CMAKE_COMMAND} -E chdir "${folder}" ${VELTRA_APT_GET} source -qq ${package})
  file(GLOB trees LIST_DIRECTORIES true "${folder}/${package}-*")
  list(FILTER trees EXCLUDE REGEX "\\.(tar|dsc|xz|gz|bz2)")
  list(LENGTH trees tree_count)
  if(NOT tree_count EQUAL 1)
    message(FATAL_ERROR "${label}: no single source tree in ${folder}")
  endif()
  list(GET trees 0 tree)
  file(GLOB dsc "${folder}/*.dsc")
  get_filename_component(dsc "${dsc}" NAME_WLE)
  set(${tree_variable} "${tree}" PARENT_SCOPE)
  set(${tree_variable}_PACKAGE "${dsc}" PARENT_SCOPE)
endfunction()

# The jobs of a source build: six on a machine shared with other builds, every processor on CI,
# which runs alone.
function(veltra_source_jobs variable)
  ProcessorCount(jobs)
  if(jobs EQUAL 0 OR (jobs GREATER 6 AND NOT "$ENV{CI}" STREQUAL "true"))
    set(jobs 6)
  endif()
  set(${variable} ${jobs} PARENT_SCOPE)
endfunction()

# The C compiler beside the build's C++ one (x86_64-w64-mingw32-g++-posix beside
# x86_64-w64-mingw32-gcc-posix, g++-12 beside gcc-12), for the projects that have C sources too;
# empty where there is none.
function(veltra_c_compiler_beside variable)
  string(REGEX REPLACE "g\\+\\+([^/]*)$" "gcc\\1" c_compiler "${CMAKE_CXX_COMPILER}")
  if(c_compiler STREQUAL CMAKE_CXX_COMPILER OR NOT EXISTS "${c_compiler}")
    set(c_compiler "")
  endif()
  set(${variable} "${c_compiler}" PARENT_SCOPE)
endfunction()
