# One file compressed as the Debian package keeps its manual pages: gzip -9n, with no file name
# and no time stamp in it, so the same page gives the same bytes every time.
#   cmake -DINPUT=<file> -DOUTPUT=<file.gz> -DGZIP=<gzip> -P gzip.cmake
execute_process(COMMAND "${GZIP}" -9n -c "${INPUT}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip -9n ${INPUT} failed: ${status}")
endif()
