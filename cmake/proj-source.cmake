# PROJ as a static library built from Debian's own source package, for the builds that Debian's
# libproj-dev does not serve: the Windows build (MinGW-w64), the ARM64 build (linked statically)
# and VELTRA_BATCH of the tarball (PROJ linked statically, so that the tarball needs no more of the
# system than the C and C++ run-time libraries). Made once per target into
# build/proj-<target> (never in the repository) at configure time, with the configuring build's
# own compiler and toolchain file:
#   scripts/ensure-proj-source             (dpkg-dev, a deb-src entry, make, gcc, sqlite3)
#   apt-get source proj
#   cmake -DBUILD_SHARED_LIBS=OFF -DENABLE_TIFF=OFF -DENABLE_CURL=OFF -DBUILD_APPS=OFF ...
#   cmake --build . --target proj          (the library alone: the programs carry Debian's
#                                            proj.db, proj-data, beside them)
# TIFF (grids) and curl (network access) are off: the programs only read coordinate systems.
# PROJ needs SQLite, which the build has: veltra_proj_from_source(<imported target> <folder name>
# <sqlite include folder> <sqlite library>) defines the imported target on that SQLite.
set(VELTRA_PROJ_SOURCE_ROOT "${CMAKE_SOURCE_DIR}/build" CACHE PATH
    "Where PROJ is built from Debian's source package, one folder proj-<target> per target")

include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)

function(veltra_proj_from_source imported target sqlite_include sqlite_library)
  set(dir "${VELTRA_PROJ_SOURCE_ROOT}/proj-${target}")
  set(library "${dir}/lib/libproj.a")
  if(NOT EXISTS "${library}")
    message(STATUS "PROJ (${target}): building it from Debian's source package in ${dir}")
    file(REMOVE_RECURSE "${dir}/build")
    veltra_debian_source(PROJ proj "${dir}/source" tree ENSURE ensure-proj-source)
    set(options
      -DCMAKE_BUILD_TYPE=Release
      -DCMAKE_CXX_COMPILER=${CMAKE_CXX_COMPILER}
      -DCMAKE_POSITION_INDEPENDENT_CODE=ON
      -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DBUILD_APPS=OFF
      -DENABLE_TIFF=OFF -DENABLE_CURL=OFF
      "-DSQLITE3_INCLUDE_DIR=${sqlite_include}" "-DSQLITE3_LIBRARY=${sqlite_library}"
      # PROJ's own last place for proj.db, where Debian's proj-data keeps it.
      -DCMAKE_INSTALL_PREFIX=/usr)
    if(CMAKE_TOOLCHAIN_FILE)
      list(APPEND options "-DCMAKE_TOOLCHAIN_FILE=${CMAKE_TOOLCHAIN_FILE}")
    endif()
    # PROJ has C sources too (geodesic.c): the C compiler beside the build's C++ one.
    veltra_c_compiler_beside(c_compiler)
    if(c_compiler)
      list(APPEND options "-DCMAKE_C_COMPILER=${c_compiler}")
    endif()
    veltra_source_step(PROJ "configuring PROJ"
      ${CMAKE_COMMAND} -S "${tree}" -B "${dir}/build" -G "Unix Makefiles" ${options})
    veltra_source_jobs(jobs)
    veltra_source_step(PROJ "building PROJ"
      ${CMAKE_COMMAND} --build "${dir}/build" --target proj -j ${jobs})
    file(GLOB_RECURSE built "${dir}/build/lib/libproj.a")
    if(NOT built)
      message(FATAL_ERROR "PROJ from source: the build made no libproj.a")
    endif()
    file(MAKE_DIRECTORY "${dir}/include" "${dir}/lib")
    foreach(header proj.h proj_experimental.h proj_constants.h proj_symbol_rename.h geodesic.h)
      file(COPY "${tree}/src/${header}" DESTINATION "${dir}/include")
    endforeach()
    file(COPY "${tree}/COPYING" DESTINATION "${dir}")
    file(COPY_FILE "${built}" "${library}.part")
    file(RENAME "${library}.part" "${library}")
    file(REMOVE_RECURSE "${dir}/source" "${dir}/build")
  endif()
  # PROJ's licence (MIT), which the zip and the tarball carry beside the programs that link it.
  set(VELTRA_PROJ_COPYING "${dir}/COPYING" PARENT_SCOPE)
  add_library(${imported} STATIC IMPORTED GLOBAL)
  set(links "${sqlite_library}")
  if(WIN32)
    list(APPEND links shell32 ole32)
  else()
    list(APPEND links m dl)
  endif()
  set_target_properties(${imported} PROPERTIES
    IMPORTED_LOCATION "${library}"
    INTERFACE_INCLUDE_DIRECTORIES "${dir}/include"
    INTERFACE_LINK_LIBRARIES "${links}"
    INTERFACE_COMPILE_DEFINITIONS "PROJ_DLL=")
endfunction()
