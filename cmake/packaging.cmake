# The release packages, all made by `--target package` (CPack) from the version of the project()
# line, the only place the version is written:
#   windows preset: VELTRA_2_CSV-<version>-win64.zip, whose one folder is a working folder ready
#                   for the example (the .exe, its settings file, exports\reach.txt, an empty out\,
#                   the user's guide README.txt and the licence LICENSE);
#   Linux:          VELTRA_2_CSV-<version>-Linux-<processor>.tar.gz, the same working folder with
#                   the Linux executables, and veltra-2-csv_<version>_<arch>.deb, which installs
#                   /usr/bin/VELTRA_2_CSV and /usr/bin/VELTRA_BATCH with their manual pages, and
#                   the guide, the Debian changelog and copyright file under
#                   /usr/share/doc/veltra-2-csv/, the example in its examples/.
# Only the components named here go into a package, so nothing the tests build can.

# The programs that go into the packages: each is a target of that name, with its manual page
# doc/<program>.1 (section 1). Adding a program to the packages is adding its name here.
set(VELTRA_PACKAGED_PROGRAMS VELTRA_2_CSV VELTRA_BATCH)

set(VELTRA_SUMMARY "Converts a cross-section export into CSV and XYZ tables")

# The user's guide: plain text with CR LF line ends, as Notepad shows it.
configure_file(packaging/README.txt.in README.txt @ONLY NEWLINE_STYLE CRLF)
set(VELTRA_GUIDE "${CMAKE_CURRENT_BINARY_DIR}/README.txt")

if(WIN32)
  # File version, product version, product name and description for Explorer's Properties, in
  # each program's own resource.
  enable_language(RC)
  foreach(VELTRA_PROGRAM IN LISTS VELTRA_PACKAGED_PROGRAMS)
    configure_file(packaging/windows/version.rc.in ${VELTRA_PROGRAM}.rc @ONLY)
    target_sources(${VELTRA_PROGRAM} PRIVATE "${CMAKE_CURRENT_BINARY_DIR}/${VELTRA_PROGRAM}.rc")
  endforeach()
  set(VELTRA_FOLDER_SETTINGS packaging/windows/VELTRA_2_CSV.txt)  # exports\ and out\
else()
  set(VELTRA_FOLDER_SETTINGS example/VELTRA_2_CSV.txt)  # exports/ and out/
endif()

# Component "folder": the working folder at the top of the zip and the tarball.
# The tarball's VELTRA_BATCH links PROJ and GEOS statically (cmake/proj.cmake, cmake/geos.cmake);
# both the zip and the tarball carry PROJ's database proj.db beside the programs, where they look
# for it first.
set(VELTRA_FOLDER_PROGRAMS ${VELTRA_PACKAGED_PROGRAMS})
if(TARGET VELTRA_BATCH_tarball)
  list(TRANSFORM VELTRA_FOLDER_PROGRAMS REPLACE "^VELTRA_BATCH$" VELTRA_BATCH_tarball)
endif()
install(TARGETS ${VELTRA_FOLDER_PROGRAMS} RUNTIME DESTINATION . COMPONENT folder EXCLUDE_FROM_ALL)
install(FILES "${VELTRA_PROJ_DB}" DESTINATION . COMPONENT folder EXCLUDE_FROM_ALL)
if(VELTRA_PROJ_COPYING)
  install(FILES "${VELTRA_PROJ_COPYING}" DESTINATION . RENAME PROJ-LICENSE.txt COMPONENT folder
          EXCLUDE_FROM_ALL)
endif()
# libxlsxwriter, linked into VELTRA_BATCH (cmake/xlsxwriter.cmake): its licence and those of the
# code it bundles (minizip, MD5, tmpfileplus), as its source package has them.
install(FILES "${VELTRA_XLSXWRITER_SOURCE_DIR}/tree/License.txt" DESTINATION .
        RENAME XLSXWRITER-LICENSE.txt COMPONENT folder EXCLUDE_FROM_ALL)
# GEOS linked into the folder's VELTRA_BATCH: its licence (LGPL 2.1 or later) as GEOS-LICENSE.txt
# and GEOS.txt, which says what was linked, from which source, and how to relink.
if(VELTRA_GEOS_PACKAGED_DIR)
  file(STRINGS "${VELTRA_GEOS_PACKAGED_DIR}/SOURCE" VELTRA_GEOS_SOURCE LIMIT_COUNT 1)
  string(REGEX REPLACE "^geos_" "" VELTRA_GEOS_SOURCE_VERSION "${VELTRA_GEOS_SOURCE}")
  if(WIN32)
    set(VELTRA_EXE .exe)
  else()
    set(VELTRA_EXE "")
  endif()
  configure_file(packaging/GEOS.txt.in GEOS.txt @ONLY NEWLINE_STYLE CRLF)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/GEOS.txt" DESTINATION . COMPONENT folder EXCLUDE_FROM_ALL)
  install(FILES "${VELTRA_GEOS_PACKAGED_DIR}/COPYING" DESTINATION . RENAME GEOS-LICENSE.txt
          COMPONENT folder EXCLUDE_FROM_ALL)
endif()
install(FILES ${VELTRA_FOLDER_SETTINGS} "${VELTRA_GUIDE}" LICENSE DESTINATION .
        COMPONENT folder EXCLUDE_FROM_ALL)
install(FILES example/exports/reach.txt DESTINATION exports COMPONENT folder EXCLUDE_FROM_ALL)
install(DIRECTORY DESTINATION out COMPONENT folder EXCLUDE_FROM_ALL)

# The Maintainer of the Debian package and the contact of its copyright file: the project, not a
# person.
set(VELTRA_MAINTAINER "VELTRA_2_CSV authors <authors@veltra-2-csv.invalid>"
    CACHE STRING "Maintainer of the Debian package, name and address")
set(CPACK_PACKAGE_CONTACT "${VELTRA_MAINTAINER}")

# Component "system", Linux only: the Debian package's files, below /usr; also what
# `cmake --install` puts below its prefix.
set(VELTRA_DEB_NAME veltra-2-csv)
set(VELTRA_DOC share/doc/${VELTRA_DEB_NAME})
if(NOT WIN32)
  install(TARGETS ${VELTRA_PACKAGED_PROGRAMS} RUNTIME DESTINATION bin COMPONENT system)
  install(FILES "${VELTRA_GUIDE}" DESTINATION ${VELTRA_DOC} COMPONENT system)
  # The example folder under examples/, where Debian's policy keeps a package's examples.
  install(FILES example/VELTRA_2_CSV.txt DESTINATION ${VELTRA_DOC}/examples/example COMPONENT system)
  install(FILES example/exports/reach.txt DESTINATION ${VELTRA_DOC}/examples/example/exports
          COMPONENT system)
  install(DIRECTORY DESTINATION ${VELTRA_DOC}/examples/example/out COMPONENT system)

  # The copyright file in Debian's machine-readable format, made from LICENSE: its copyright
  # line, and its text as the paragraph of the licence (each line indented by one blank, an empty
  # line written " .").
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/LICENSE")
  file(READ LICENSE VELTRA_LICENSE)
  if(NOT VELTRA_LICENSE MATCHES "Copyright \\(c\\) ([^\n]+)\n\n(.*)$")
    message(FATAL_ERROR "LICENSE has no line 'Copyright (c) <year> <holder>' followed by its text")
  endif()
  set(VELTRA_COPYRIGHT "${CMAKE_MATCH_1}")
  string(STRIP "${CMAKE_MATCH_2}" VELTRA_LICENSE_TEXT)
  string(REPLACE "\n\n" "\n.\n" VELTRA_LICENSE_TEXT "${VELTRA_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " VELTRA_LICENSE_TEXT " ${VELTRA_LICENSE_TEXT}")
  # libxlsxwriter's License.txt, linked into VELTRA_BATCH: its copyright line and the whole text.
  file(READ "${VELTRA_XLSXWRITER_SOURCE_DIR}/tree/License.txt" VELTRA_XLSXWRITER_LICENSE)
  if(NOT VELTRA_XLSXWRITER_LICENSE MATCHES "Copyright ([^\n]+)\n")
    message(FATAL_ERROR "libxlsxwriter's License.txt has no line 'Copyright <years>, <holder>'")
  endif()
  string(STRIP "${CMAKE_MATCH_1}" VELTRA_XLSXWRITER_COPYRIGHT)
  string(STRIP "${VELTRA_XLSXWRITER_LICENSE}" VELTRA_XLSXWRITER_LICENSE_TEXT)
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" VELTRA_XLSXWRITER_LICENSE_TEXT
         "${VELTRA_XLSXWRITER_LICENSE_TEXT}")
  string(REGEX REPLACE "\n[ \t]*\n" "\n.\n" VELTRA_XLSXWRITER_LICENSE_TEXT
         "${VELTRA_XLSXWRITER_LICENSE_TEXT}")
  string(REPLACE "\n" "\n " VELTRA_XLSXWRITER_LICENSE_TEXT " ${VELTRA_XLSXWRITER_LICENSE_TEXT}")
  configure_file(packaging/debian/copyright.in debian/copyright @ONLY)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/debian/copyright" DESTINATION ${VELTRA_DOC}
          COMPONENT system)

  # Made when the package is built, both compressed with gzip -9n as Debian keeps them: the
  # Debian changelog from CHANGELOG.md, and the manual page of every program.
  find_program(VELTRA_GZIP gzip REQUIRED)
  set(VELTRA_DEBIAN "${CMAKE_CURRENT_BINARY_DIR}/debian")
  add_custom_command(OUTPUT "${VELTRA_DEBIAN}/changelog.gz"
    COMMAND "${CMAKE_COMMAND}" "-DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md"
            "-DOUTPUT=${VELTRA_DEBIAN}/changelog.gz" -DPACKAGE=${VELTRA_DEB_NAME}
            -DVERSION=${PROJECT_VERSION} "-DMAINTAINER=${CPACK_PACKAGE_CONTACT}"
            "-DGZIP=${VELTRA_GZIP}" -P "${PROJECT_SOURCE_DIR}/packaging/debian/changelog.cmake"
    DEPENDS CHANGELOG.md packaging/debian/changelog.cmake
    COMMENT "Debian changelog from CHANGELOG.md" VERBATIM)
  set(VELTRA_DEBIAN_FILES "${VELTRA_DEBIAN}/changelog.gz")
  install(FILES "${VELTRA_DEBIAN}/changelog.gz" DESTINATION ${VELTRA_DOC} COMPONENT system)
  foreach(program IN LISTS VELTRA_PACKAGED_PROGRAMS)
    set(page "${VELTRA_DEBIAN}/${program}.1.gz")
    add_custom_command(OUTPUT "${page}"
      COMMAND "${CMAKE_COMMAND}" "-DINPUT=${PROJECT_SOURCE_DIR}/doc/${program}.1" "-DOUTPUT=${page}"
              "-DGZIP=${VELTRA_GZIP}" -DVERSION=${PROJECT_VERSION}
              -P "${PROJECT_SOURCE_DIR}/packaging/debian/gzip.cmake"
      DEPENDS doc/${program}.1 packaging/debian/gzip.cmake
      COMMENT "Manual page ${program}.1.gz" VERBATIM)
    list(APPEND VELTRA_DEBIAN_FILES "${page}")
    install(FILES "${page}" DESTINATION share/man/man1 COMPONENT system)
  endforeach()
  add_custom_target(veltra_debian_files ALL DEPENDS ${VELTRA_DEBIAN_FILES})
endif()

set(CPACK_PACKAGE_NAME VELTRA_2_CSV)
set(CPACK_PACKAGE_VENDOR "VELTRA_2_CSV")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${VELTRA_SUMMARY}")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_STRIP_FILES ON)
if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
else()
  set(CPACK_GENERATOR TGZ DEB)
  set(CPACK_SYSTEM_NAME Linux-${CMAKE_SYSTEM_PROCESSOR})
endif()

set(CPACK_DEBIAN_PACKAGE_NAME ${VELTRA_DEB_NAME})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Reads the cross-section exports of a river-modelling package and writes every
ground point of their surface lines into two tables: a CSV table (river, reach,
section, X, Y, Z) and an XYZ table with the station along each section.
VELTRA_BATCH converts any number of exports as the modelling programs write
them, read by their keywords (a folder of exports too); see VELTRA_BATCH(1).
VELTRA_2_CSV converts one export of a fixed layout in a working folder that
holds its settings file VELTRA_2_CSV.txt; see VELTRA_2_CSV(1). The guide is
/usr/share/doc/${VELTRA_DEB_NAME}/README.txt.")
# The architecture of the build's target, also when cross-built.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
endif()
# The libraries the executable links, with their versions as dpkg-shlibdeps (package dpkg-dev)
# finds them; without it, or for a cross-built executable, the same libraries unversioned.
find_program(VELTRA_DPKG_SHLIBDEPS dpkg-shlibdeps)
# Beside them, proj-data: PROJ's database proj.db, where the package's programs find it.
if(VELTRA_DPKG_SHLIBDEPS AND NOT CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "proj-data")
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, proj-data")
endif()

# Which component each generator packs, and the prefix of the Debian package.
set(CPACK_PROJECT_CONFIG_FILE "${PROJECT_SOURCE_DIR}/packaging/cpack_generators.cmake")
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
include(CPack)
