# Writes the Debian changelog of one package from CHANGELOG.md, at build time
# (cmake/Package.cmake):
#   cmake -DCHANGELOG=CHANGELOG.md -DPACKAGE=NAME -DVERSION=X.Y.Z
#         -DMAINTAINER="Name <address>" -DGZIP=gzip -DOUTPUT=changelog.gz
#         -P DebianChangelog.cmake
# Every dated section "## [X.Y.Z] - YYYY-MM-DD" becomes one entry, newest
# first, with its paragraphs, its "### Added" (and other) headings and its
# items wrapped to 78 columns; "## [Unreleased]" is left out. The newest
# section must be VERSION, the version the packages carry. OUTPUT is gzipped
# with -9n (no name, no time stamp), as Debian wants.
cmake_minimum_required(VERSION 3.25)

set(width 78)
# CMake lists split at ";" and group at "[...]": the text's own ones are
# kept as single control characters until the lines are written.
string(ASCII 1 semicolon_mark)
string(ASCII 2 open_mark)
string(ASCII 3 close_mark)

file(READ ${CHANGELOG} text)
string(REPLACE ";" "${semicolon_mark}" text "${text}")
string(REPLACE "[" "${open_mark}" text "${text}")
string(REPLACE "]" "${close_mark}" text "${text}")
# Markdown that reads as noise in plain text: code quotes, emphasis, links.
string(REPLACE "`" "" text "${text}")
string(REPLACE "**" "" text "${text}")
string(REGEX REPLACE "${open_mark}([^${close_mark}\n]*)${close_mark}\\([^)\n]*\\)" "\\1" text "${text}")
string(REPLACE "\n" ";" lines "${text}")

set(output "")
set(entry_open FALSE)
set(entries 0)
set(paragraph "")
set(paragraph_is_item FALSE)

# wrap(TEXT FIRST_PREFIX NEXT_PREFIX): appends TEXT, wrapped, to output.
function(wrap text first_prefix next_prefix)
  string(STRIP "${text}" text)
  string(REGEX REPLACE " +" ";" words "${text}")
  set(line "${first_prefix}")
  set(line_has_word FALSE)
  set(result "")
  foreach(word IN LISTS words)
    if(line_has_word)
      string(LENGTH "${line} ${word}" length)
      if(length GREATER width)
        string(APPEND result "${line}\n")
        set(line "${next_prefix}${word}")
      else()
        string(APPEND line " ${word}")
      endif()
    else()
      string(APPEND line "${word}")
      set(line_has_word TRUE)
    endif()
  endforeach()
  string(APPEND result "${line}\n")
  set(output "${output}${result}" PARENT_SCOPE)
endfunction()

macro(flush_paragraph)
  if(NOT paragraph STREQUAL "")
    if(paragraph_is_item)
      wrap("${paragraph}" "  * " "    ")
    else()
      wrap("${paragraph}" "  " "  ")
      string(APPEND output "\n")
    endif()
  endif()
  set(paragraph "")
  set(paragraph_is_item FALSE)
endmacro()

macro(close_entry)
  flush_paragraph()
  if(entry_open)
    # One blank line before the trailer, whatever the last block was.
    string(REGEX REPLACE "\n+$" "\n" output "${output}")
    string(APPEND output "\n -- ${MAINTAINER}  ${entry_date}\n\n")
  endif()
  set(entry_open FALSE)
endmacro()

foreach(line IN LISTS lines)
  # The matches are taken before close_entry() and flush_paragraph(), whose
  # regular expressions set CMAKE_MATCH_n anew.
  if(line MATCHES "^## ${open_mark}([0-9][^${close_mark}]*)${close_mark} - ([0-9]+-[0-9]+-[0-9]+)")
    set(entry_version "${CMAKE_MATCH_1}")
    set(release_day "${CMAKE_MATCH_2}")
    close_entry()
    if(entries EQUAL 0 AND NOT entry_version STREQUAL VERSION)
      message(FATAL_ERROR "${CHANGELOG}: the newest release is ${entry_version}, but the packages "
                          "are version ${VERSION}; add a section \"## [${VERSION}] - YYYY-MM-DD\"")
    endif()
    execute_process(COMMAND date -u -R -d "${release_day}"
                    OUTPUT_VARIABLE entry_date OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${CHANGELOG}: ${release_day} of ${entry_version} is no date")
    endif()
    string(APPEND output "${PACKAGE} (${entry_version}) unstable; urgency=medium\n\n")
    set(entry_open TRUE)
    math(EXPR entries "${entries} + 1")
  elseif(line MATCHES "^## ")
    close_entry()
  elseif(NOT entry_open)
  elseif(line MATCHES "^### +(.*)$")
    set(heading "${CMAKE_MATCH_1}")
    flush_paragraph()
    string(APPEND output "  ${heading}:\n")
  elseif(line MATCHES "^[-*] +(.*)$")
    set(item "${CMAKE_MATCH_1}")
    flush_paragraph()
    set(paragraph "${item}")
    set(paragraph_is_item TRUE)
  elseif(line MATCHES "^[ \t]*$")
    if(paragraph_is_item)
      flush_paragraph()
      string(APPEND output "\n")
    else()
      flush_paragraph()
    endif()
  else()
    string(STRIP "${line}" line)
    string(APPEND paragraph " ${line}")
  endif()
endforeach()
close_entry()
if(entries EQUAL 0)
  message(FATAL_ERROR "${CHANGELOG} has no dated release section \"## [X.Y.Z] - YYYY-MM-DD\"")
endif()

string(REGEX REPLACE "\n\n\n+" "\n\n" output "${output}")
string(REGEX REPLACE "\n+$" "\n" output "${output}")
string(REPLACE "${semicolon_mark}" ";" output "${output}")
string(REPLACE "${open_mark}" "[" output "${output}")
string(REPLACE "${close_mark}" "]" output "${output}")

get_filename_component(plain ${OUTPUT} NAME_WLE)
get_filename_component(directory ${OUTPUT} DIRECTORY)
file(WRITE ${directory}/${plain} "${output}")
execute_process(COMMAND ${GZIP} -9n -c ${directory}/${plain} OUTPUT_FILE ${OUTPUT}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${directory}/${plain}")
endif()
