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

include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)
set(label "SQLite for MinGW")

if(NOT EXISTS "${sqlite_library}")
  message(STATUS "SQLite for MinGW: building it from Debian's source package in ${sqlite_dir}")
  find_program(VELTRA_TCLSH tclsh REQUIRED)
  veltra_debian_source("${label}" sqlite3 "${sqlite_dir}/source" tree)
  # The amalgamation is made for the build machine's compiler: its tools run here.
  veltra_source_step("${label}" "configure" ${CMAKE_COMMAND} -E chdir "${tree}"
    env -u CC -u CFLAGS ./configure --disable-tcl)
  veltra_source_step("${label}" "make sqlite3.c" ${CMAKE_COMMAND} -E chdir "${tree}" make sqlite3.c)
  find_program(VELTRA_MINGW_GCC x86_64-w64-mingw32-gcc REQUIRED)
  find_program(VELTRA_MINGW_AR x86_64-w64-mingw32-ar REQUIRED)
  veltra_source_step("${label}" "compiling sqlite3.c"
    ${VELTRA_MINGW_GCC} -O2 -DSQLITE_ENABLE_RTREE -DSQLITE_THREADSAFE=0 -c "${tree}/sqlite3.c" -o "${sqlite_dir}/sqlite3.o")
  file(MAKE_DIRECTORY "${sqlite_dir}/include")
  file(COPY "${tree}/sqlite3.h" DESTINATION "${sqlite_dir}/include")
  veltra_source_step("${label}" "archiving"
    ${VELTRA_MINGW_AR} rcs "${sqlite_library}.part" "${sqlite_dir}/sqlite3.o")
  file(RENAME "${sqlite_library}.part" "${sqlite_library}")
  file(REMOVE_RECURSE "${sqlite_dir}/source")
endif()

add_library(SQLite::SQLite3 STATIC IMPORTED)
set_target_properties(SQLite::SQLite3 PROPERTIES
  IMPORTED_LOCATION "${sqlite_library}"
  INTERFACE_INCLUDE_DIRECTORIES "${sqlite_dir}/include")
