# GEOS, the geometry engine that judges the polygons of the GeoPackage and repairs those that are
# not valid (src/gpkg/valid_geometry): linked by VELTRA_BATCH (through veltra_gpkg) and the tests,
# never by VELTRA_2_CSV. Defines Veltra::GEOS, its C API (geos_c.h) and what it links.
# - Linux: Debian's libgeos-dev, the shared libgeos_c, which the .deb depends on (libgeos-c1v5).
# - Windows (MinGW), a static ARM64 build, and the tarball's VELTRA_BATCH (VELTRA_GEOS_FROM_SOURCE):
#   Debian's -dev packages hold shared libraries only, so GEOS is built as static libraries from
#   Debian's own source package for the build's target (cmake/geos-source.cmake).
option(VELTRA_GEOS_FROM_SOURCE
       "Link GEOS statically, built from Debian's source package, instead of the system's library" OFF)
if(MINGW OR VELTRA_STATIC OR VELTRA_GEOS_FROM_SOURCE)
  include(${CMAKE_CURRENT_LIST_DIR}/geos-source.cmake)
  veltra_geos_from_source(Veltra::GEOS "${CMAKE_TOOLCHAIN_FILE}")
else()
  find_package(GEOS 3.10 CONFIG REQUIRED)  # GEOSMakeValid, GEOSCoordSeq_copyFromBuffer
  add_library(Veltra::GEOS INTERFACE IMPORTED)
  target_link_libraries(Veltra::GEOS INTERFACE GEOS::geos_c)
endif()
