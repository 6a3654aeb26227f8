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

include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)

# Defines the imported target `name` on GEOS built for the target of `toolchain` (empty: this
# machine), building it first where it is not built yet.
function(veltra_geos_from_source name toolchain)
  string(TOLOWER "geos-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}" folder)
  set(dir "${VELTRA_GEOS_SOURCE_ROOT}/${folder}")
  set(geos_c "${dir}/lib/libgeos_c.a")
  if(NOT EXISTS "${geos_c}")
    message(STATUS "GEOS: building it from Debian's source package in ${dir}")
    file(REMOVE_RECURSE "${dir}/build")
    veltra_debian_source(GEOS geos "${dir}/source" tree ENSURE ensure-geos-source)
    # The C compiler beside the C++ one of the build (GEOS's own project has both languages).
    veltra_c_compiler_beside(c_compiler)
    if(NOT c_compiler)
      find_program(VELTRA_GEOS_C_COMPILER NAMES gcc cc REQUIRED)
      set(c_compiler "${VELTRA_GEOS_C_COMPILER}")
    endif()
    set(options -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF
        -DBUILD_GEOSOP=OFF -DBUILD_BENCHMARKS=OFF -DCMAKE_POSITION_INDEPENDENT_CODE=ON
        -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER} -DCMAKE_C_COMPILER=${c_compiler})
    if(toolchain)
      list(APPEND options -DCMAKE_TOOLCHAIN_FILE=${toolchain})
    endif()
    veltra_source_step(GEOS "configuring" ${CMAKE_COMMAND} -S "${tree}" -B "${dir}/build" ${options})
    veltra_source_jobs(jobs)
    veltra_source_step(GEOS "building" ${CMAKE_COMMAND} --build "${dir}/build" --target geos_c -j ${jobs})
    file(MAKE_DIRECTORY "${dir}/lib" "${dir}/include")
    file(COPY "${dir}/build/capi/geos_c.h" DESTINATION "${dir}/include")
    file(COPY "${tree}/include/geos/export.h" DESTINATION "${dir}/include/geos")
    file(COPY "${tree}/COPYING" DESTINATION "${dir}")
    file(WRITE "${dir}/SOURCE" "${tree_PACKAGE}\n")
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
