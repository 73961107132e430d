# The Debian changelog made from a CHANGELOG.md (cmake/DebianChangelog.cmake):
# one entry per dated release, newest first, the unreleased section left out,
# headings, paragraphs and items kept with Markdown quotes and links taken
# out, ";" and "[...]" kept, lines of at most 78 columns, the signature with
# the maintainer and the release day; gzipped without name or time stamp.
# A CHANGELOG.md whose newest release is not the packages' version is refused.
#   cmake -DSOURCE_DIR=... -DWORK_DIR=... -P debian_changelog_test.cmake
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

file(WRITE ${WORK_DIR}/CHANGELOG.md "# Changelog

Text before the first release is no entry.

## [Unreleased]

- Something not released yet.

## [1.1.0] - 2026-12-20

### Added

- `activity-host plan` prints a plan; see [the guide](docs/plan.md) for the
  weights of [Lottery_First]; a long item that goes on and on and on until it has to be wrapped twice at least, really.
- A second item.

### Fixed

A paragraph before the fixes.

- The lottery's free draw.

## [1.0.0] - 2026-12-13

The first release.
")

function(make_changelog version output_var result_var)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${WORK_DIR}/CHANGELOG.md -DPACKAGE=libexample1
            -DVERSION=${version} "-DMAINTAINER=Example Studio <packages@example.org>"
            -DGZIP=gzip -DOUTPUT=${WORK_DIR}/${version}/changelog.gz
            -P ${SOURCE_DIR}/cmake/DebianChangelog.cmake
    RESULT_VARIABLE result ERROR_VARIABLE errors OUTPUT_VARIABLE errors)
  set(${output_var} "${errors}" PARENT_SCOPE)
  set(${result_var} "${result}" PARENT_SCOPE)
endfunction()

file(MAKE_DIRECTORY ${WORK_DIR}/1.1.0)
make_changelog(1.1.0 errors result)
if(NOT result EQUAL 0)
  message(SEND_ERROR "the converter failed: ${errors}")
endif()
execute_process(COMMAND gzip -dc ${WORK_DIR}/1.1.0/changelog.gz OUTPUT_VARIABLE text
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(SEND_ERROR "changelog.gz is no gzip file")
endif()

set(expected "libexample1 (1.1.0) unstable; urgency=medium

  Added:
  * activity-host plan prints a plan; see the guide for the weights of
    [Lottery_First]; a long item that goes on and on and on until it has to be
    wrapped twice at least, really.
  * A second item.

  Fixed:
  A paragraph before the fixes.

  * The lottery's free draw.

 -- Example Studio <packages@example.org>  Sun, 20 Dec 2026 00:00:00 +0000

libexample1 (1.0.0) unstable; urgency=medium

  The first release.

 -- Example Studio <packages@example.org>  Sun, 13 Dec 2026 00:00:00 +0000
")
if(NOT text STREQUAL expected)
  message(SEND_ERROR "the Debian changelog is\n${text}\nbut should be\n${expected}")
endif()

string(REPLACE "\n" ";" lines "${text}")
foreach(line IN LISTS lines)
  string(LENGTH "${line}" length)
  if(length GREATER 78)
    message(SEND_ERROR "a line of ${length} columns: ${line}")
  endif()
endforeach()

# gzip -n: no file name (flag byte 3 without FNAME) and time stamp 0.
file(READ ${WORK_DIR}/1.1.0/changelog.gz header LIMIT 8 HEX)
string(SUBSTRING "${header}" 6 10 flags_and_time)
if(NOT flags_and_time STREQUAL "0000000000")
  message(SEND_ERROR "changelog.gz carries a name or a time stamp (header ${header})")
endif()

# The newest release must be the packages' version.
file(MAKE_DIRECTORY ${WORK_DIR}/1.2.0)
make_changelog(1.2.0 errors result)
if(result EQUAL 0)
  message(SEND_ERROR "a CHANGELOG.md without a section for 1.2.0 was accepted")
endif()
string(REGEX REPLACE "[ \n]+" " " errors "${errors}")
if(NOT errors MATCHES "the newest release is 1\\.1\\.0, but the packages are version 1\\.2\\.0")
  message(SEND_ERROR "the refusal does not say why: ${errors}")
endif()
