# Debian packages from the installed components (cmake/Install.cmake), made
# by CPack's DEB generator: `cpack --preset deb` after a build of the package
# preset, or scripts/package. Three packages:
#   libactivitymodule1      the library and its SONAME link, with a shlibs file
#   libactivitymodule-dev   headers, link without version, CMake package,
#                           pkg-config file
#   activity-host           the reference host's command line and the examples
# The dependencies on system libraries come from dpkg-shlibdeps run over the
# binaries. activity-host loads the library with dlopen, which dpkg-shlibdeps
# cannot see, so that dependency is stated here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME activitymodule)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# Each package's description: its first line is the Debian summary (a
# general summary would be put in front of every one).
# A studio packaging its own build names itself: -DCPACK_PACKAGE_CONTACT=...
set(CPACK_PACKAGE_CONTACT "ActivityModule developers <activitymodule@localhost>"
    CACHE STRING "Maintainer field of the Debian packages")
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev host)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)

set(exact_library_version "libactivitymodule1 (= ${PROJECT_VERSION})")

set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME libactivitymodule${PROJECT_VERSION_MAJOR})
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

include(CPack)
