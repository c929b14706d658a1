# What `cmake --install` puts where (GNU directories under the prefix): the three programs,
# a man page each (gzip-compressed, as man-db reads them and Debian ships them), and under
# share/doc/quorbel the copyright, the changelog and examples a sysop copies from.
#
# The man pages, the changelog and two examples are configured with the version, its date
# and the directories of the install. That happens when they are installed
# (cmake/InstallDocs.cmake), so that they name the programs where `--prefix` or the package
# puts them, not where the build was first configured to go.

find_program(QUORBEL_GZIP gzip REQUIRED)

install(TARGETS quorbel quorbel-history quorbel-monitor RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# The door kit's library, headers and packages.
include(cmake/InstallKit.cmake)
install(FILES packaging/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
# Examples that are the same wherever the door is installed. None is executable: a sysop
# copies one and makes it so (Debian keeps documentation plain files).
install(FILES doc/examples/quorbel.cfg doc/examples/door32.sys doc/examples/quorbel.socket
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The documentation of each package: the programs' with the programs, the door kit's with
# the kit's headers (its man page and pkg-config file, and the copyright and changelog its
# package needs too).
foreach(part runtime dev)
  install(CODE "
    set(QUORBEL_DOCS_PART ${part})
    set(QUORBEL_SOURCE_DIR \"${CMAKE_SOURCE_DIR}\")
    set(QUORBEL_STAGING_DIR \"${CMAKE_BINARY_DIR}/doc-install-${part}\")
    set(QUORBEL_GZIP \"${QUORBEL_GZIP}\")
    set(PROJECT_VERSION \"${PROJECT_VERSION}\")
    set(QUORBEL_RELEASE_DATE \"${QUORBEL_RELEASE_DATE}\")
    set(QUORBEL_MAINTAINER \"${QUORBEL_MAINTAINER}\")
    set(QUORBEL_BINDIR \"${CMAKE_INSTALL_BINDIR}\")
    set(QUORBEL_MANDIR \"${CMAKE_INSTALL_MANDIR}\")
    set(QUORBEL_DOCDIR \"${CMAKE_INSTALL_DOCDIR}\")
    set(QUORBEL_LIBDIR \"${CMAKE_INSTALL_LIBDIR}\")
    set(QUORBEL_INCLUDEDIR \"${CMAKE_INSTALL_INCLUDEDIR}\")
    include(\"${CMAKE_SOURCE_DIR}/cmake/InstallDocs.cmake\")
  " COMPONENT ${part})
endforeach()
