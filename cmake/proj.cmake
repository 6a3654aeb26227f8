# PROJ, which reads the coordinate systems of the GeoPackage writer (src/gpkg/coordinate_system),
# as the target PROJ::proj:
#   Linux:            Debian's libproj-dev (the shared libproj25; its database proj.db from
#                     proj-data), unless VELTRA_PROJ_STATIC is set;
#   VELTRA_PROJ_STATIC, Windows, and a static build (ARM64): a static library built from Debian's
#                     own source package of PROJ (cmake/proj-source.cmake), cached in build/.
option(VELTRA_PROJ_STATIC "Link PROJ statically, built from Debian's source package of PROJ" OFF)
if(MINGW OR VELTRA_STATIC OR VELTRA_PROJ_STATIC)
  include(cmake/proj-source.cmake)
  if(MINGW)
    veltra_proj_from_source(mingw "${VELTRA_SQLITE_MINGW_DIR}/include"
                            "${VELTRA_SQLITE_MINGW_DIR}/libsqlite3.a")
  else()
    if(NOT SQLite3_INCLUDE_DIRS OR NOT SQLite3_LIBRARIES)
      message(FATAL_ERROR "PROJ from source needs SQLite, found before it")
    endif()
    veltra_proj_from_source(${CMAKE_SYSTEM_PROCESSOR} "${SQLite3_INCLUDE_DIRS}"
                            "${SQLite3_LIBRARIES}")
  endif()
else()
  find_package(PROJ REQUIRED CONFIG)
endif()
