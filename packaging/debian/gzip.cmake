# One file compressed as the Debian package keeps its manual pages: gzip -9n, with no file name
# and no time stamp in it, so the same page gives the same bytes every time. With VERSION, a
# manual page's footer names the version: the source field of its .TH line, "VELTRA_2_CSV",
# becomes "VELTRA_2_CSV <version>".
#   cmake -DINPUT=<file> -DOUTPUT=<file.gz> -DGZIP=<gzip> [-DVERSION=<version>] -P gzip.cmake
set(source "${INPUT}")
if(DEFINED VERSION)
  file(READ "${INPUT}" page)
  string(REGEX REPLACE "(\n\\.TH [^ \n]+ [^ \n]+ [^ \n]+ )VELTRA_2_CSV " "\\1\"VELTRA_2_CSV ${VERSION}\" "
         versioned "${page}")
  if(versioned STREQUAL page)
    message(FATAL_ERROR "${INPUT} has no line '.TH NAME SECTION DATE VELTRA_2_CSV ...'")
  endif()
  get_filename_component(name "${INPUT}" NAME)
  set(source "${OUTPUT}.${name}")
  file(WRITE "${source}" "${versioned}")
endif()
execute_process(COMMAND "${GZIP}" -9n -c "${source}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT source STREQUAL INPUT)
  file(REMOVE "${source}")
endif()
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip -9n ${INPUT} failed: ${status}")
endif()
