# GEOS as static libraries built from Debian's own source package, for the target of a toolchain
# file (none: the build machine), made once at configure time into build/geos-<system>-<processor>
# (in the build folder, never in the repository) and kept there for every later configure:
#   scripts/ensure-geos-source             (dpkg-dev, a deb-src entry)
#   apt-get source geos
#   cmake -DBUILD_SHARED_LIBS=OFF ... && make geos_c     (the C API and the C++ library under it)
# What is kept: lib/libgeos_c.a, lib/libgeos.a, include/geos_c.h (with the geos/export.h it
# includes), and COPYING (GEOS is LGPL 2.1
# or later: the packages that link it statically carry its licence) with SOURCE, the name and
# version of the source package it was built from.
set(VELTRA_GEOS_SOURCE_ROOT "${CMAKE_SOURCE_DIR}/build" CACHE PATH
    "Where GEOS is built from Debian's source package, one folder a target")

function(veltra_geos_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(LENGTH "${output}" length)
    if(length GREATER 2000)
      math(EXPR start "${length} - 2000")
      string(SUBSTRING "${output}" ${start} 2000 output)
    endif()
    message(FATAL_ERROR "GEOS from source: ${what} failed:\n${output}")
  endif()
endfunction()

# Defines the imported target `name` on GEOS built for the target of `toolchain` (empty: this
# machine), building it first where it is not built yet.
function(veltra_geos_from_source name toolchain)
  string(TOLOWER "geos-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" folder)
  set(dir "${VELTRA_GEOS_SOURCE_ROOT}/${folder}")
  set(geos_c "${dir}/lib/libgeos_c.a")
  if(NOT EXISTS "${geos_c}")
    message(STATUS "GEOS: building it from Debian's source package in ${dir}")
    file(REMOVE_RECURSE "${dir}/source" "${dir}/build")
    file(MAKE_DIRECTORY "${dir}/source")
    veltra_geos_step("scripts/ensure-geos-source" "${PROJECT_SOURCE_DIR}/scripts/ensure-geos-source")
    find_program(VELTRA_APT_GET apt-get REQUIRED)
    veltra_geos_step("apt-get source geos (a deb-src entry and dpkg-dev are needed)"
      ${CMAKE_COMMAND} -E chdir "${dir}/source" ${VELTRA_APT_GET} source -qq geos)
    file(GLOB trees LIST_DIRECTORIES true "${dir}/source/geos-*")
    list(FILTER trees EXCLUDE REGEX "\\.(tar|dsc|xz|gz|bz2)")
    list(LENGTH trees tree_count)
    if(NOT tree_count EQUAL 1)
      message(FATAL_ERROR "GEOS from source: no single source tree in ${dir}/source")
    endif()
    list(GET trees 0 tree)
    file(GLOB dsc "${dir}/source/*.dsc")
    get_filename_component(dsc "${dsc}" NAME_WLE)
    # The C compiler beside the C++ one of the build (GEOS's own project has both languages).
    if(CMAKE_CXX_COMPILER MATCHES "g\\+\\+-[a-z0-9]+$")
      string(REGEX REPLACE "g\\+\\+(-[a-z0-9]+)$" "gcc\\1" c_compiler "${CMAKE_CXX_COMPILER}")
    else()
      string(REGEX REPLACE "g\\+\\+$" "gcc" c_compiler "${CMAKE_CXX_COMPILER}")
    endif()
    if(c_compiler STREQUAL CMAKE_CXX_COMPILER OR NOT EXISTS "${c_compiler}")
      find_program(VELTRA_GEOS_C_COMPILER NAMES gcc cc REQUIRED)
      set(c_compiler "${VELTRA_GEOS_C_COMPILER}")
    endif()
    set(options -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
        -DBUILD_GEOSOP=OFF -DBUILD_BENCHMARKS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
        -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_C_COMPILER=${c_compiler})
    if(toolchain)
      list(APPEND options -DCMAKE_TOOLCHAIN_FILE=${toolchain})
    endif()
    veltra_geos_step("configuring" ${CMAKE_COMMAND} -S "${tree}" -B "${dir}/build" ${options})
    # Six jobs on a machine shared with other builds; every processor on CI, which runs alone.
    include(ProcessorCount)
    ProcessorCount(jobs)
    if(jobs EQUAL 0 OR (jobs GREATER 6 AND NOT "$ENV{CI}" STREQUAL "true"))
      set(jobs 6)
    endif()
    veltra_geos_step("building" ${CMAKE_COMMAND} --build "${dir}/build" --target geos_c -j ${jobs})
    file(MAKE_DIRECTORY "${dir}/lib" "${dir}/include")
    file(COPY "${dir}/build/capi/geos_c.h" DESTINATION "${dir}/include")
    file(COPY "${tree}/include/geos/export.h" DESTINATION "${dir}/include/geos")
    file(COPY "${tree}/COPYING" DESTINATION "${dir}")
    file(WRITE "${dir}/SOURCE" "${dsc}\n")
    file(COPY "${dir}/build/lib/libgeos.a" DESTINATION "${dir}/lib")
    file(COPY_FILE "${dir}/build/lib/libgeos_c.a" "${geos_c}.part")
    file(RENAME "${geos_c}.part" "${geos_c}")
    file(REMOVE_RECURSE "${dir}/source" "${dir}/build")
  endif()
  add_library(${name}_cxx STATIC IMPORTED GLOBAL)
  set_target_properties(${name}_cxx PROPERTIES IMPORTED_LOCATION "${dir}/lib/libgeos.a")
  add_library(${name}_c STATIC IMPORTED GLOBAL)
  set_target_properties(${name}_c PROPERTIES
    IMPORTED_LOCATION "${geos_c}"
    INTERFACE_INCLUDE_DIRECTORIES "${dir}/include"
    INTERFACE_LINK_LIBRARIES ${name}_cxx)
  add_library(${name} INTERFACE IMPORTED GLOBAL)
  target_link_libraries(${name} INTERFACE ${name}_c)
  set(VELTRA_GEOS_DIR "${dir}" PARENT_SCOPE)
endfunction()
