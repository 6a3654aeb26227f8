# libxlsxwriter for the workbook writer (src/workbook/), on every target: a static library
# compiled here from Debian's own source package of it, with the target's C compiler, so that
# Linux, the ARM64 build and the Windows build write the same workbooks. Debian's binary package
# is not used: its build writes a cell's number with printf's "%.16G", 16 significant digits,
# which do not give every double back. Built here:
#   - with the package's bundled minizip (ioapi.c, zip.c, and iowin32.c on Windows, whose
#     packager opens the zip through it), its MD5 and its tmpfileplus (the constant-memory
#     mode's temporaries, created O_EXCL in the folder the workbook names);
#   - with USE_DTOA_LIBRARY, by which every number cell goes through emyg_dtoa(value, buffer)
#     instead of printf, locale-independent; that one function is the project's own
#     (src/workbook/workbook.cpp: the shortest form that reads back as the same double, the
#     digits of NAME.points.csv), so the package's emyg_dtoa.c is not compiled;
#   - on zlib: the system's zlib1g-dev on Linux (its libz.a in the tarball's program), libz.a of zlib1g-dev:arm64 for ARM64, and
#     MinGW's libz-mingw-w64-dev for Windows.
# The source is fetched once into VELTRA_XLSXWRITER_SOURCE_DIR (in the build folder, never in
# the repository), shared by every build folder:
#   apt-get source libxlsxwriter         (needs a deb-src entry and dpkg-dev:
#                                         scripts/ensure-xlsxwriter makes both ready)
# Defines the target veltra_xlsxwriter.
set(VELTRA_XLSXWRITER_SOURCE_DIR "${CMAKE_SOURCE_DIR}/build/xlsxwriter-source" CACHE PATH
    "Where Debian's source package of libxlsxwriter is unpacked")
set(xlsxwriter_dir "${VELTRA_XLSXWRITER_SOURCE_DIR}")
set(xlsxwriter_tree "${xlsxwriter_dir}/tree")

enable_language(C)
include(${CMAKE_CURRENT_LIST_DIR}/debian-source.cmake)

# Several build folders may configure at once: one fetches, the others wait for it.
file(MAKE_DIRECTORY "${xlsxwriter_dir}")
file(LOCK "${xlsxwriter_dir}/fetch.lock" GUARD FILE TIMEOUT 600)
if(NOT EXISTS "${xlsxwriter_tree}/include/xlsxwriter.h")
  message(STATUS "libxlsxwriter: fetching Debian's source package into ${xlsxwriter_dir}")
  veltra_debian_source(libxlsxwriter libxlsxwriter "${xlsxwriter_dir}/fetch" tree)
  file(REMOVE_RECURSE "${xlsxwriter_tree}")
  file(RENAME "${tree}" "${xlsxwriter_tree}")
  file(REMOVE_RECURSE "${xlsxwriter_dir}/fetch")
endif()
file(LOCK "${xlsxwriter_dir}/fetch.lock" RELEASE)

# The Windows executable runs alone: MinGW's libz.a, not its zlib1.dll.
if(MINGW)
  set(ZLIB_USE_STATIC_LIBS ON)
endif()
find_package(ZLIB REQUIRED)

file(GLOB xlsxwriter_sources "${xlsxwriter_tree}/src/*.c")
list(APPEND xlsxwriter_sources
  "${xlsxwriter_tree}/third_party/minizip/ioapi.c"
  "${xlsxwriter_tree}/third_party/minizip/zip.c"
  "${xlsxwriter_tree}/third_party/tmpfileplus/tmpfileplus.c"
  "${xlsxwriter_tree}/third_party/md5/md5.c")
if(WIN32)
  list(APPEND xlsxwriter_sources "${xlsxwriter_tree}/third_party/minizip/iowin32.c")
endif()
add_library(veltra_xlsxwriter STATIC ${xlsxwriter_sources})
set_target_properties(veltra_xlsxwriter PROPERTIES POSITION_INDEPENDENT_CODE ON)
target_include_directories(veltra_xlsxwriter SYSTEM PUBLIC "${xlsxwriter_tree}/include")
target_compile_definitions(veltra_xlsxwriter PRIVATE NOCRYPT NOUNCRYPT USE_DTOA_LIBRARY)
if(MINGW)
  # As the package's own build for MinGW: minizip's plain C file calls.
  target_compile_definitions(veltra_xlsxwriter PRIVATE USE_FILE32API)
endif()
# Third-party code: its warnings are not the project's.
target_compile_options(veltra_xlsxwriter PRIVATE -w)
# The tarball's VELTRA_BATCH, which needs nothing but SQLite and the C and C++ run-time (the
# program whose target property VELTRA_STATIC_PROJ is set, cmake/proj.cmake): zlib linked in from
# zlib1g-dev's libz.a; every other program links the system's.
if(NOT MINGW AND NOT VELTRA_STATIC AND NOT CMAKE_CROSSCOMPILING)
  find_library(VELTRA_ZLIB_STATIC NAMES libz.a)
endif()
if(VELTRA_ZLIB_STATIC)
  target_link_libraries(veltra_xlsxwriter PUBLIC
    "$<IF:$<BOOL:$<TARGET_PROPERTY:VELTRA_STATIC_PROJ>>,${VELTRA_ZLIB_STATIC},ZLIB::ZLIB>")
else()
  target_link_libraries(veltra_xlsxwriter PUBLIC ZLIB::ZLIB)
endif()
