# The manual pages and the bash completion, installed with the components of
# cmake/Install.cmake: activity-host(1) and the completion with the host,
# activitymodule(3) with the development files. The pages are made from
# their scdoc sources under docs/man/ at build time (cmake/ManPage.cmake),
# gzipped as Debian installs them. ACTIVITY_MAN_PAGES: AUTO makes them when
# scdoc is found, ON requires scdoc (the package preset), OFF leaves them out.
include(GNUInstallDirs)

set(ACTIVITY_MAN_PAGES AUTO CACHE STRING "Build the manual pages with scdoc: AUTO, ON or OFF")
set_property(CACHE ACTIVITY_MAN_PAGES PROPERTY STRINGS AUTO ON OFF)

if(NOT ACTIVITY_MAN_PAGES STREQUAL "OFF")
  find_program(SCDOC_EXECUTABLE scdoc)
  find_program(GZIP_EXECUTABLE gzip)
  if(NOT SCDOC_EXECUTABLE OR NOT GZIP_EXECUTABLE)
    if(ACTIVITY_MAN_PAGES STREQUAL "ON")
      message(FATAL_ERROR "ACTIVITY_MAN_PAGES is ON but scdoc or gzip is missing "
                          "(apt-get install scdoc, or scripts/setup)")
    endif()
    message(STATUS "Manual pages: not built (scdoc not found)")
  else()
    set(man_dir ${PROJECT_BINARY_DIR}/man)
    # page, section, component
    set(man_pages activity-host 1 host activitymodule 3 dev)
    set(man_outputs "")
    while(man_pages)
      list(POP_FRONT man_pages page section component)
      set(source ${PROJECT_SOURCE_DIR}/docs/man/${page}.${section}.scd)
      set(output ${man_dir}/${page}.${section})
      add_custom_command(
        OUTPUT ${output} ${output}.gz
        COMMAND ${CMAKE_COMMAND} -DSCDOC=${SCDOC_EXECUTABLE} -DGZIP=${GZIP_EXECUTABLE}
                -DINPUT=${source} -DOUTPUT=${output} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md
                -P ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
        DEPENDS ${source} ${PROJECT_SOURCE_DIR}/cmake/ManPage.cmake
                ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        COMMENT "Manual page ${page}(${section})"
        VERBATIM)
      list(APPEND man_outputs ${output}.gz)
      install(FILES ${output}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section}
              COMPONENT ${component})
    endwhile()
    add_custom_target(man-pages ALL DEPENDS ${man_outputs})
  endif()
endif()

# Debian's bash-completion loads completions/NAME when NAME is first completed.
install(FILES ${PROJECT_SOURCE_DIR}/Tools/completion/activity-host
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
        COMPONENT host)
