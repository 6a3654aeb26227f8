# SQLite for the Windows build: a static library compiled with MinGW-w64 from Debian's own source
# package of SQLite, so that the Windows executable writes GeoPackages with the same engine as the
# Linux one and runs alone. Made once into VELTRA_SQLITE_MINGW_DIR (in the build folder, never in
# the repository) at configure time:
#   apt-get source sqlite3                 (needs a deb-src entry and dpkg-dev)
#   ./configure --disable-tcl && make sqlite3.c     (the amalgamation; needs Debian's tcl)
#   x86_64-w64-mingw32-gcc -O2 -DSQLITE_ENABLE_RTREE -DSQLITE_THREADSAFE=0 -c sqlite3.c
# scripts/test.d/wine-e2e sets up the deb-src entry and the packages. Defines SQLite::SQLite3.
set(VELTRA_SQLITE_MINGW_DIR "${CMAKE_SOURCE_DIR}/build/sqlite-mingw" CACHE PATH
    "Where SQLite for MinGW is built from Debian's source package")
set(sqlite_dir "${VELTRA_SQLITE_MINGW_DIR}")
set(sqlite_library "${sqlite_dir}/libsqlite3.a")

function(veltra_sqlite_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    string(LENGTH "${output}" length)
    if(length GREATER 2000)
      math(EXPR start "${length} - 2000")
      string(SUBSTRING "${output}" ${start} 2000 output)
    endif()
    message(FATAL_ERROR "SQLite for MinGW: ${what} failed:\n${output}")
  endif()
endfunction()

if(NOT EXISTS "${sqlite_library}")
  message(STATUS "SQLite for MinGW: building it from Debian's source package in ${sqlite_dir}")
  file(REMOVE_RECURSE "${sqlite_dir}/source")
  file(MAKE_DIRECTORY "${sqlite_dir}/source")
  find_program(VELTRA_APT_GET apt-get REQUIRED)
  find_program(VELTRA_TCLSH tclsh REQUIRED)
  veltra_sqlite_step("apt-get source sqlite3 (a deb-src entry and dpkg-dev are needed)"
    ${CMAKE_COMMAND} -E chdir "${sqlite_dir}/source" ${VELTRA_APT_GET} source -qq sqlite3)
  file(GLOB sqlite_trees LIST_DIRECTORIES true "${sqlite_dir}/source/sqlite3-*")
  list(FILTER sqlite_trees EXCLUDE REGEX "\\.(tar|dsc|xz|gz|bz2)")
  list(LENGTH sqlite_trees tree_count)
  if(NOT tree_count EQUAL 1)
    message(FATAL_ERROR "SQLite for MinGW: no single source tree in ${sqlite_dir}/source")
  endif()
  list(GET sqlite_trees 0 tree)
  # The amalgamation is made for the build machine's compiler: its tools run here.
  veltra_sqlite_step("configure" ${CMAKE_COMMAND} -E chdir "${tree}"
    env -u CC -u CFLAGS ./configure --disable-tcl)
  veltra_sqlite_step("make sqlite3.c" ${CMAKE_COMMAND} -E chdir "${tree}" make sqlite3.c)
  find_program(VELTRA_MINGW_GCC x86_64-w64-mingw32-gcc REQUIRED)
  find_program(VELTRA_MINGW_AR x86_64-w64-mingw32-ar REQUIRED)
  veltra_sqlite_step("compiling sqlite3.c" ${VELTRA_MINGW_GCC} -O2 -DSQLITE_ENABLE_RTREE
    -DSQLITE_THREADSAFE=0 -c "${tree}/sqlite3.c" -o "${sqlite_dir}/sqlite3.o")
  file(MAKE_DIRECTORY "${sqlite_dir}/include")
  file(COPY "${tree}/sqlite3.h" DESTINATION "${sqlite_dir}/include")
  veltra_sqlite_step("archiving" ${VELTRA_MINGW_AR} rcs "${sqlite_library}.part" "${sqlite_dir}/sqlite3.o")
  file(RENAME "${sqlite_library}.part" "${sqlite_library}")
  file(REMOVE_RECURSE "${sqlite_dir}/source")
endif()

add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES
  IMPORTED_LOCATION "${sqlite_library}"
  INTERFACE_INCLUDE_DIRECTORIES "${sqlite_dir}/include")
