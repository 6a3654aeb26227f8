# GEOS, the geometry engine that judges the polygons of the GeoPackage and repairs those that are
# not valid (src/gpkg/valid_geometry): linked by VELTRA_BATCH (through veltra_gpkg) and the tests,
# never by VELTRA_2_CSV. Defines Veltra::GEOS, its C API (geos_c.h) and what it links, and
# VELTRA_GEOS_LINK, what veltra_gpkg links for it.
# - Linux: Debian's libgeos-dev, the shared libgeos_c, which the .deb depends on (libgeos-c1v5).
# - Windows (MinGW), a static ARM64 build (VELTRA_STATIC), or VELTRA_GEOS_FROM_SOURCE: Debian's
#   -dev packages hold shared libraries only, so GEOS is built as static libraries from Debian's
#   own source package for the build's target (cmake/geos-source.cmake).
# - VELTRA_TARBALL_STATIC_GEOS (a Linux build linking the system's GEOS): the tarball's
#   VELTRA_BATCH, a program of its own (VELTRA_BATCH_tarball), links GEOS built from the same
#   source package statically, so that the tarball needs no GEOS of the system; the .deb's keeps
#   Debian's library.
# VELTRA_GEOS_PACKAGED_DIR is the static build that a zip or tarball carries linked in: its
# licence and the name of its source package go into the package beside the programs.
option(VELTRA_GEOS_FROM_SOURCE
       "Link GEOS statically, built from Debian's source package, instead of the system's library" OFF)
# On in the release preset, which makes the packages.
option(VELTRA_TARBALL_STATIC_GEOS
       "Link the tarball's VELTRA_BATCH with GEOS built statically from Debian's source package" OFF)
include(${CMAKE_CURRENT_LIST_DIR}/geos-source.cmake)
set(VELTRA_GEOS_PACKAGED_DIR "")
if(MINGW OR VELTRA_STATIC OR VELTRA_GEOS_FROM_SOURCE)
  veltra_geos_from_source(Veltra::GEOS "${CMAKE_TOOLCHAIN_FILE}")
  set(VELTRA_GEOS_PACKAGED_DIR "${VELTRA_GEOS_DIR}")
  set(VELTRA_GEOS_LINK Veltra::GEOS)
else()
  find_package(GEOS 3.10 CONFIG REQUIRED)  # GEOSMakeValid, GEOSCoordSeq_copyFromBuffer
  add_library(Veltra::GEOS INTERFACE IMPORTED)
  target_link_libraries(Veltra::GEOS INTERFACE GEOS::geos_c)
  set(VELTRA_GEOS_LINK Veltra::GEOS)
  if(VELTRA_TARBALL_STATIC_GEOS)
    veltra_geos_from_source(Veltra::GEOSStatic "${CMAKE_TOOLCHAIN_FILE}")
    set(VELTRA_GEOS_PACKAGED_DIR "${VELTRA_GEOS_DIR}")
    # Each program that links veltra_gpkg takes the static GEOS where its own property
    # VELTRA_STATIC_GEOS is set, the system's otherwise; veltra_gpkg itself compiles against
    # the system's geos_c.h, of the same version as the source package.
    set(VELTRA_GEOS_LINK
        "$<IF:$<BOOL:$<TARGET_PROPERTY:VELTRA_STATIC_GEOS>>,Veltra::GEOSStatic,Veltra::GEOS>")
  endif()
endif()
