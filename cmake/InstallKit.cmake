# The door kit for other doors: the shared library (with the programs, in the runtime
# component); in the dev component the public headers, the static library and the CMake
# package (find_package(QuorbelDoor) gives QuorbelDoor::door, the shared library, and
# QuorbelDoor::door-static). Its pkg-config file is written for this install's prefix by
# cmake/InstallDocs.cmake.
include(CMakePackageConfigHelpers)

set(QUORBEL_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/QuorbelDoor)

# The library itself with the programs; the link name libquorbel-door.so (what -l finds) in
# dev, with the static library.
install(TARGETS door_shared door EXPORT QuorbelDoorTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT runtime NAMELINK_COMPONENT dev
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT dev)
# The library lives in the package of the door that it came with (not in a libquorbel-door1
# of its own): lintian is told so.
install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        RENAME quorbel COMPONENT runtime)
install(DIRECTORY include/quorbel DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT dev
        FILES_MATCHING PATTERN "*.h")
install(EXPORT QuorbelDoorTargets NAMESPACE QuorbelDoor:: DESTINATION ${QUORBEL_CMAKE_DIR}
        COMPONENT dev)

configure_package_config_file(cmake/QuorbelDoorConfig.cmake.in
  ${CMAKE_BINARY_DIR}/QuorbelDoorConfig.cmake INSTALL_DESTINATION ${QUORBEL_CMAKE_DIR})
write_basic_package_version_file(${CMAKE_BINARY_DIR}/QuorbelDoorConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/QuorbelDoorConfig.cmake
        ${CMAKE_BINARY_DIR}/QuorbelDoorConfigVersion.cmake
        DESTINATION ${QUORBEL_CMAKE_DIR} COMPONENT dev)
