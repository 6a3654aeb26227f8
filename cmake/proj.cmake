# PROJ, which reads the coordinate systems of the GeoPackage writer (src/gpkg/coordinate_system),
# and proj.db, its database:
#   Linux:             Debian's libproj-dev (the shared libproj25) as PROJ::proj; its database
#                      proj.db from proj-data, found where PROJ looks;
#   Windows, and a static build (ARM64): a static library built from Debian's own source package
#                      of PROJ (cmake/proj-source.cmake, cached in build/) as PROJ::proj;
#   the tarball's VELTRA_BATCH (Linux, VELTRA_TARBALL_STATIC_PROJ): the same static library,
#                      veltra_proj_static, so that the tarball needs no PROJ of the system.
# A program links the static one where its target property VELTRA_STATIC_PROJ is set, PROJ::proj
# otherwise. The programs that carry PROJ in them find proj.db beside them: Debian's proj-data
# database (the same version as the source package) is copied there in the build folder and put
# beside the programs in the zip and the tarball (VELTRA_PROJ_DB).
include(cmake/proj-source.cmake)
if(MINGW)
  veltra_proj_from_source(PROJ::proj mingw "${VELTRA_SQLITE_MINGW_DIR}/include"
                          "${VELTRA_SQLITE_MINGW_DIR}/libsqlite3.a")
elseif(VELTRA_STATIC)
  veltra_proj_from_source(PROJ::proj ${CMAKE_SYSTEM_PROCESSOR} "${SQLite3_INCLUDE_DIRS}"
                          "${SQLite3_LIBRARIES}")
else()
  find_package(PROJ REQUIRED CONFIG)
endif()

# On in the release preset, which makes the packages.
option(VELTRA_TARBALL_STATIC_PROJ
       "Link the tarball's VELTRA_BATCH with PROJ built from Debian's source package" OFF)
if(VELTRA_TARBALL_STATIC_PROJ AND (WIN32 OR VELTRA_STATIC OR CMAKE_CROSSCOMPILING))
  set(VELTRA_TARBALL_STATIC_PROJ OFF)  # PROJ::proj is static there already
endif()
if(VELTRA_TARBALL_STATIC_PROJ)
  veltra_proj_from_source(veltra_proj_static ${CMAKE_SYSTEM_PROCESSOR} "${SQLite3_INCLUDE_DIRS}"
                          "${SQLite3_LIBRARIES}")
endif()

# Debian's proj-data, for the programs that carry PROJ in them.
find_file(VELTRA_PROJ_DB proj.db PATHS /usr/share/proj NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VELTRA_PROJ_DB)
  message(FATAL_ERROR "No proj.db in /usr/share/proj (package proj-data)")
endif()
if(MINGW OR VELTRA_STATIC OR VELTRA_TARBALL_STATIC_PROJ)
  add_custom_command(OUTPUT "${CMAKE_BINARY_DIR}/proj.db"
    COMMAND "${CMAKE_COMMAND}" -E copy "${VELTRA_PROJ_DB}" "${CMAKE_BINARY_DIR}/proj.db"
    DEPENDS "${VELTRA_PROJ_DB}" COMMENT "proj.db beside the programs" VERBATIM)
  add_custom_target(veltra_proj_db ALL DEPENDS "${CMAKE_BINARY_DIR}/proj.db")
endif()
