# Installation: the host-border headers, the shared library with its version
# and SONAME, the example resources, a CMake package and a pkg-config file.
# Each file belongs to one component, one Debian package each
# (cmake/Package.cmake): runtime (the library and its SONAME link), dev (the
# headers, the link without version, the CMake package, the pkg-config file)
# and host (activity-host, installed from Tools/, and the examples).
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

# The interface version the library exports, read from its one definition.
file(STRINGS ${PROJECT_SOURCE_DIR}/Interface/ModuleExports.h version_line
     REGEX "kModuleInterfaceVersion = 0x[0-9A-Fa-f]+")
string(REGEX MATCH "0x[0-9A-Fa-f]+" ACTIVITY_INTERFACE_VERSION "${version_line}")
# The SONAME link: what a host dlopens.
set(ACTIVITY_MODULE_LIBRARY_FILE
    ${CMAKE_SHARED_LIBRARY_PREFIX}ActivityModule${CMAKE_SHARED_LIBRARY_SUFFIX}.${PROJECT_VERSION_MAJOR})

install(DIRECTORY ${PROJECT_SOURCE_DIR}/Interface/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ActivityModule/Interface
        COMPONENT dev
        FILES_MATCHING PATTERN "*.h")
install(TARGETS ActivityModule LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT runtime NAMELINK_COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/ActivityModule/examples
        COMPONENT host)

# What a server team builds with (dev): the conformance kit and the ready
# IVarList (Embedding/), and the resource files the library reads, as
# templates to copy into the server's resource directory.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/Embedding/
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/ActivityModule/Embedding
        COMPONENT dev
        FILES_MATCHING PATTERN "*.h")
install(TARGETS ActivityModuleConformance ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
        COMPONENT dev)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/resources/
        DESTINATION ${CMAKE_INSTALL_DATADIR}/ActivityModule/templates
        COMPONENT dev)
# The oldest C++ standard the headers compile under (tests/abi).
set(ACTIVITY_CXX_STANDARD 11)
set(ACTIVITY_CONFORMANCE_LIBRARY_FILE
    ${CMAKE_STATIC_LIBRARY_PREFIX}ActivityModuleConformance${CMAKE_STATIC_LIBRARY_SUFFIX})

set(package_dir ${CMAKE_INSTALL_LIBDIR}/cmake/ActivityModule)
set(ACTIVITY_PACKAGE_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR}/ActivityModule)
configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/ActivityModuleConfig.cmake.in
  ${PROJECT_BINARY_DIR}/ActivityModuleConfig.cmake
  INSTALL_DESTINATION ${package_dir}
  PATH_VARS ACTIVITY_PACKAGE_INCLUDEDIR CMAKE_INSTALL_LIBDIR)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/ActivityModuleConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/ActivityModuleConfig.cmake
              ${PROJECT_BINARY_DIR}/ActivityModuleConfigVersion.cmake
        DESTINATION ${package_dir}
        COMPONENT dev)

# The pkg-config file finds the prefix relative to its own place.
file(RELATIVE_PATH ACTIVITY_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
configure_file(${PROJECT_SOURCE_DIR}/cmake/activitymodule.pc.in
               ${PROJECT_BINARY_DIR}/activitymodule.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/activitymodule.pc
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
        COMPONENT dev)
