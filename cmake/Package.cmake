# Debian packages from the installed components (cmake/Install.cmake), made
# by CPack's DEB generator: `cpack --preset deb` after a build of the package
# preset, or scripts/package. Three packages:
#   libactivitymodule1      the library and its SONAME link, with shlibs and
#                           symbols files and the ldconfig trigger
#   libactivitymodule-dev   headers, link without version, CMake package,
#                           pkg-config file, activitymodule(3), the embedding
#                           guide
#   activity-host           the reference host's command line, the examples,
#                           activity-host(1), the bash completion, the
#                           designers' and the reference host's guides
# The dependencies on system libraries come from dpkg-shlibdeps run over the
# binaries (for the library package in cmake/CPackProjectConfig.cmake.in).
# activity-host loads the library with dlopen, which dpkg-shlibdeps cannot
# see, so that dependency is stated here.
# Each package carries what Debian asks of it (lintian, run by the package
# stage of scripts/test, reports no error or warning): the licence as a machine-readable
# copyright file and the Debian changelog made from CHANGELOG.md, both under
# /usr/share/doc/PACKAGE, the manual pages (cmake/Documentation.cmake), and in
# the library package the ldconfig trigger instead of maintainer scripts.
# The package preset builds with the hardening Debian builds its own packages
# with (CMakePresets.json): _FORTIFY_SOURCE=2, the strong stack protector,
# format-security errors, and full RELRO (-z relro -z now).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME activitymodule)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# The Maintainer field and the signature of the Debian changelog. A studio
# packaging its own build names itself: -DACTIVITY_PACKAGE_MAINTAINER="Name
# <address>". Debian needs a full address with a real domain name (not
# localhost); example.org is one reserved for examples.
set(ACTIVITY_PACKAGE_MAINTAINER "ActivityModule developers <activitymodule@example.org>"
    CACHE STRING "Maintainer of the Debian packages: Name <address>")
set(CPACK_PACKAGE_CONTACT "${ACTIVITY_PACKAGE_MAINTAINER}")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev host)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(library_package libactivitymodule${PROJECT_VERSION_MAJOR})
set(exact_library_version "${library_package} (= ${PROJECT_VERSION})")
set(debian_dir ${PROJECT_BINARY_DIR}/debian)

# The library package. CPack's own shlibs file and shlibdeps run would add
# postinst and postrm scripts calling ldconfig; instead the package carries
# its shlibs and symbols files and the ldconfig trigger, and its Depends are
# computed by cpack through CPACK_PROJECT_CONFIG_FILE.
file(WRITE ${debian_dir}/control/runtime/shlibs
     "libActivityModule ${PROJECT_VERSION_MAJOR} ${library_package} (>= ${PROJECT_VERSION})\n")
file(WRITE ${debian_dir}/control/runtime/triggers "activate-noawait ldconfig\n")
# The symbols file: the two exports (the only dynamic symbols; abi/ pins
# them) with the version that brought each. dpkg-shlibdeps reads it in
# preference to shlibs when a server's own package depends on the library.
file(WRITE ${debian_dir}/control/runtime/symbols
     "libActivityModule.so.${PROJECT_VERSION_MAJOR} ${library_package} #MINVER#\n"
     "* Build-Depends-Package: libactivitymodule-dev\n"
     " QvGameLogic_GetModuleCreator@Base 1.0.0\n"
     " QvGameLogic_GetVersion@Base 1.0.0\n")
configure_file(${PROJECT_SOURCE_DIR}/cmake/CPackProjectConfig.cmake.in
               ${debian_dir}/CPackProjectConfig.cmake.in @ONLY)
file(GENERATE OUTPUT ${debian_dir}/CPackProjectConfig.cmake
     INPUT ${debian_dir}/CPackProjectConfig.cmake.in)
set(CPACK_PROJECT_CONFIG_FILE ${debian_dir}/CPackProjectConfig.cmake)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${debian_dir}/control/runtime/shlibs
    ${debian_dir}/control/runtime/symbols ${debian_dir}/control/runtime/triggers)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${library_package})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "Time-limited activities for multiplayer game servers (library)\n\
The shared library a game server loads with dlopen: nine logic modules\n\
(newcomer gift cards, online-time prizes, a daily lottery, prize\n\
multipliers, property and date prize letters, experience and BF rates)\n\
behind two exported functions.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libactivitymodule-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS "${exact_library_version}")
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "Time-limited activities for multiplayer game servers (development files)\n\
The headers of the border between a game server and the library, a CMake\n\
package (find_package(ActivityModule CONFIG)) and a pkg-config file\n\
(activitymodule) that name the library to load.")

set(CPACK_DEBIAN_HOST_PACKAGE_NAME activity-host)
set(CPACK_DEBIAN_HOST_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_HOST_PACKAGE_DEPENDS "${exact_library_version}")
set(CPACK_DEBIAN_HOST_DESCRIPTION
    "Reference host and designer tools for ActivityModule\n\
activity-host runs the library without a game server (scenarios, lint,\n\
lottery simulation); the example resources and scenarios are under\n\
/usr/share/ActivityModule/examples.")

# /usr/share/doc/PACKAGE of each package: copyright (DEP-5, the licence of
# LICENSE) and changelog.gz. The packages are native (their version has no
# Debian revision), so the Debian changelog is changelog.gz, not
# changelog.Debian.gz. EXCLUDE_FROM_ALL: only the packages (cpack installs
# component by component) carry them; `cmake --install` leaves them out.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence_text)
string(STRIP "${licence_text}" licence_text)
string(REGEX REPLACE "\n\n" "\n.\n" licence_text "${licence_text}")
string(REGEX REPLACE "\n" "\n " licence_text "${licence_text}")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(WRITE ${debian_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ActivityModule
Upstream-Contact: ${ACTIVITY_PACKAGE_MAINTAINER}

Files: *
Copyright: 2026 ActivityModule developers
License: Expat
Comment: The MIT licence, as in the file LICENSE of the sources.

License: Expat
 ${licence_text}
")

find_program(GZIP_EXECUTABLE gzip)
set(debian_changelogs "")
foreach(component runtime dev host)
  string(TOUPPER ${component} component_upper)
  set(package ${CPACK_DEBIAN_${component_upper}_PACKAGE_NAME})
  set(changelog ${debian_dir}/doc/${package}/changelog.gz)
  add_custom_command(
    OUTPUT ${changelog}
    COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DPACKAGE=${package}
            -DVERSION=${PROJECT_VERSION} -DMAINTAINER=${ACTIVITY_PACKAGE_MAINTAINER}
            -DGZIP=${GZIP_EXECUTABLE} -DOUTPUT=${changelog}
            -P ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
    DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/DebianChangelog.cmake
    COMMENT "Debian changelog of ${package}"
    VERBATIM)
  list(APPEND debian_changelogs ${changelog})
  install(FILES ${debian_dir}/copyright ${changelog}
          DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${package}
          COMPONENT ${component} EXCLUDE_FROM_ALL)
endforeach()
add_custom_target(debian-changelogs ALL DEPENDS ${debian_changelogs})
# The guides for each package's readers.
install(FILES ${PROJECT_SOURCE_DIR}/docs/embedding.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_DEV_PACKAGE_NAME}
        COMPONENT dev EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/docs/designer-tools.md ${PROJECT_SOURCE_DIR}/docs/configuration.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_HOST_PACKAGE_NAME}
        COMPONENT host EXCLUDE_FROM_ALL)
install(FILES ${PROJECT_SOURCE_DIR}/Host/README.md
        DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${CPACK_DEBIAN_HOST_PACKAGE_NAME}
        RENAME reference-host.md
        COMPONENT host EXCLUDE_FROM_ALL)

include(CPack)
