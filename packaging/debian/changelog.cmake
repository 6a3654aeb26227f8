# The Debian changelog of the package, made from CHANGELOG.md when the package is built:
#   cmake -DCHANGELOG=<CHANGELOG.md> -DOUTPUT=<changelog.gz> -DPACKAGE=<name> -DVERSION=<version>
#         -DMAINTAINER=<"Name <address>"> -DGZIP=<gzip> -P changelog.cmake
#
# Every section "## <version> - <yyyy>-<mm>-<dd>" of CHANGELOG.md becomes one entry
#
#   <package> (<version>) unstable; urgency=medium
#
#     <the section's text>
#
#    -- <maintainer>  <weekday>, <dd> <Mon> <yyyy> 00:00:00 +0000
#
# with its "### <heading>" lines as "  <heading>:", its "- " items as "  * " items, and every
# paragraph and item rewrapped within 78 columns (words in `backticks` are kept together). The
# section "## Unreleased" is not in any version and is left out. A CHANGELOG.md without a section
# for VERSION stops the build, so that the package never carries a changelog of another version.
# The text is compressed with gzip -9n: no file name and no time stamp, the same bytes every time.

foreach(name CHANGELOG OUTPUT PACKAGE VERSION MAINTAINER GZIP)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "changelog.cmake: -D${name}=... is missing")
  endif()
endforeach()

# CMake lists split at ";" and treat square brackets specially: both are kept out of the way as
# control characters while the text is taken apart, and put back when it is written.
string(ASCII 1 kSemicolon)
string(ASCII 2 kOpenBracket)
string(ASCII 3 kCloseBracket)
string(ASCII 4 kBlankInCode)
file(READ "${CHANGELOG}" text)
string(REPLACE ";" "${kSemicolon}" text "${text}")
string(REPLACE "[" "${kOpenBracket}" text "${text}")
string(REPLACE "]" "${kCloseBracket}" text "${text}")
string(REPLACE "\r" "" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(kWidth 78)
set(result "")
set(entry "")        # the version of the entry being written, empty outside one
set(skipping FALSE)  # inside "## Unreleased"
set(pending "")      # the paragraph or item being gathered
set(pendingFirst "") # the indent of its first line ("  " or "  * ")
set(entryHasText FALSE)
set(foundVersion FALSE)

# Appends the gathered paragraph or item to result, rewrapped.
macro(flush_pending)
  if(NOT pending STREQUAL "")
    set(words "${pending}")
    string(REGEX MATCHALL "`[^`]*`" codes "${words}")
    foreach(code IN LISTS codes)
      string(REPLACE " " "${kBlankInCode}" kept "${code}")
      string(REPLACE "${code}" "${kept}" words "${words}")
    endforeach()
    string(STRIP "${words}" words)
    string(REGEX REPLACE " +" ";" words "${words}")
    set(line "${pendingFirst}")
    set(lineHasWord FALSE)
    if(pendingFirst STREQUAL "  * ")
      set(rest "    ")
    else()
      set(rest "  ")
    endif()
    foreach(word IN LISTS words)
      string(LENGTH "${line} ${word}" length)
      if(lineHasWord AND length GREATER kWidth)
        string(APPEND result "${line}\n")
        set(line "${rest}${word}")
      elseif(lineHasWord)
        string(APPEND line " ${word}")
      else()
        string(APPEND line "${word}")
      endif()
      set(lineHasWord TRUE)
    endforeach()
    string(APPEND result "${line}\n")
    set(pending "")
    set(entryHasText TRUE)
  endif()
endmacro()

macro(close_entry)
  flush_pending()
  if(NOT entry STREQUAL "")
    string(APPEND result "\n -- ${MAINTAINER}  ${entryDate}\n")
    set(entry "")
  endif()
endmacro()

set(kMonths Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
set(kWeekdays Sun Mon Tue Wed Thu Fri Sat)
set(kMonthOffsets 0 3 2 5 0 3 5 1 4 6 2 4)  # for the weekday of a date (Sakamoto's method)

foreach(line IN LISTS lines)
  if(line MATCHES "^## (.*)$")
    set(heading "${CMAKE_MATCH_1}")
    close_entry()
    if(heading STREQUAL "Unreleased")
      set(skipping TRUE)
      continue()
    endif()
    if(NOT heading MATCHES "^([0-9]+\\.[0-9]+\\.[0-9]+) - ([0-9][0-9][0-9][0-9])-([0-9][0-9])-([0-9][0-9])$")
      message(FATAL_ERROR "CHANGELOG.md: the heading '## ${heading}' is neither '## Unreleased' "
                          "nor '## <version> - <yyyy>-<mm>-<dd>'")
    endif()
    set(skipping FALSE)
    set(entry "${CMAKE_MATCH_1}")
    set(year "${CMAKE_MATCH_2}")
    set(dayText "${CMAKE_MATCH_4}")
    math(EXPR month "1${CMAKE_MATCH_3} - 100")  # without a leading zero
    math(EXPR day "1${dayText} - 100")
    if(entry STREQUAL VERSION)
      set(foundVersion TRUE)
    endif()
    math(EXPR monthIndex "${month} - 1")
    list(GET kMonths ${monthIndex} monthName)
    list(GET kMonthOffsets ${monthIndex} offset)
    set(y ${year})
    if(month LESS 3)
      math(EXPR y "${y} - 1")
    endif()
    math(EXPR weekday "(${y} + ${y} / 4 - ${y} / 100 + ${y} / 400 + ${offset} + ${day}) % 7")
    list(GET kWeekdays ${weekday} weekdayName)
    set(entryDate "${weekdayName}, ${dayText} ${monthName} ${year} 00:00:00 +0000")
    if(NOT result STREQUAL "")
      string(APPEND result "\n")
    endif()
    string(APPEND result "${PACKAGE} (${entry}) unstable${kSemicolon} urgency=medium\n\n")
    set(entryHasText FALSE)
  elseif(skipping OR entry STREQUAL "")
    # The title of CHANGELOG.md, or the text of "## Unreleased".
  elseif(line MATCHES "^### (.*)$")
    set(subheading "${CMAKE_MATCH_1}")  # before flush_pending, whose matching resets it
    flush_pending()
    if(entryHasText)
      string(APPEND result "\n")
    endif()
    if(NOT subheading MATCHES ":$")
      string(APPEND subheading ":")
    endif()
    string(APPEND result "  ${subheading}\n")
    set(entryHasText TRUE)
  elseif(line MATCHES "^- (.*)$")
    set(item "${CMAKE_MATCH_1}")
    flush_pending()
    set(pending "${item}")
    set(pendingFirst "  * ")
  elseif(line STREQUAL "")
    flush_pending()
  elseif(NOT pending STREQUAL "")
    string(APPEND pending " ${line}")
  else()
    set(pending "${line}")
    set(pendingFirst "  ")
  endif()
endforeach()
close_entry()

if(NOT foundVersion)
  message(FATAL_ERROR "CHANGELOG.md has no section '## ${VERSION} - <yyyy>-<mm>-<dd>' for the "
                      "version of the package")
endif()

string(REPLACE "${kBlankInCode}" " " result "${result}")
string(REPLACE "${kSemicolon}" ";" result "${result}")
string(REPLACE "${kOpenBracket}" "[" result "${result}")
string(REPLACE "${kCloseBracket}" "]" result "${result}")
get_filename_component(folder "${OUTPUT}" DIRECTORY)
set(plain "${folder}/changelog")
file(WRITE "${plain}" "${result}")
execute_process(COMMAND "${GZIP}" -9n -c "${plain}" OUTPUT_FILE "${OUTPUT}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "gzip -9n ${plain} failed: ${status}")
endif()
