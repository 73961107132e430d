# Makes one manual page from its scdoc source, at build time
# (cmake/Documentation.cmake):
#   cmake -DSCDOC=... -DGZIP=... -DINPUT=page.N.scd -DOUTPUT=page.N
#         -DCHANGELOG=CHANGELOG.md -P ManPage.cmake
# writes OUTPUT (roff) and OUTPUT.gz (gzip -9n, as Debian installs pages).
# The page's date is the newest release's in CHANGELOG.md unless
# SOURCE_DATE_EPOCH is set, so that the same sources make the same page.
cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  file(STRINGS ${CHANGELOG} release_lines REGEX "^## \\[[0-9][^]]*\\] - [0-9]+-[0-9]+-[0-9]+")
  if(release_lines)
    list(GET release_lines 0 newest)
    string(REGEX MATCH "[0-9]+-[0-9]+-[0-9]+" release_date "${newest}")
    execute_process(COMMAND date -u -d "${release_date}" +%s
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    RESULT_VARIABLE result)
    if(result EQUAL 0)
      set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
    endif()
  endif()
endif()

execute_process(COMMAND ${SCDOC} INPUT_FILE ${INPUT} OUTPUT_FILE ${OUTPUT}
                ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(REMOVE ${OUTPUT})
  message(FATAL_ERROR "scdoc refused ${INPUT}: ${errors}")
endif()
execute_process(COMMAND ${GZIP} -9n -c ${OUTPUT} OUTPUT_FILE ${OUTPUT}.gz RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "gzip failed on ${OUTPUT}")
endif()
