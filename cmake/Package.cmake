# The Debian packages, made by `cpack -G DEB` from the install rules (scripts/package.sh
# configures a build for it): quorbel (the programs, the door kit's shared library, the
# documentation) and quorbel-dev (the kit's headers, static library, pkg-config file and
# CMake package, for building other doors). The runtime package's dependencies are found by
# dpkg-shlibdeps from the libraries the programs link, not written here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorbel)
set(CPACK_PACKAGE_VENDOR "Quorbel developers")
set(CPACK_PACKAGE_CONTACT "${QUORBEL_MAINTAINER}")
# Each package's description starts with its own summary line. The summary for all packages
# is empty: CPack would put one in front of each description.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "")
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
    "BBS door that shows the FidoNet mailer's mail traffic\n"
    "Quorbel is a door for a bulletin-board system: a program the BBS starts\n"
    "for one caller. It shows the caller the inbound and outbound history\n"
    "files of the system's FidoNet mailer (FrontDoor, InterMail, MainDoor),\n"
    "eight connections a page, in colour. It reads DOOR.SYS, DORINFOn.DEF and\n"
    "DOOR32.SYS drop files and takes the caller's line from the BBS as\n"
    "standard input and output, an inherited socket or terminal, a TCP\n"
    "connection or a serial device.\n"
    "\n"
    "The package also holds quorbel-history, which prints and writes history\n"
    "files, quorbel-monitor, which lets the sysop watch and join a running\n"
    "door, and libquorbel-door, the door kit quorbel is built on (other doors\n"
    "build on it with quorbel-dev).")
string(REPLACE ";" "" CPACK_DEBIAN_RUNTIME_DESCRIPTION "${CPACK_DEBIAN_RUNTIME_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME quorbel)
set(CPACK_DEBIAN_DEV_PACKAGE_NAME quorbel-dev)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quorbel_VERSION_ARCH.deb, quorbel-dev_...
# The kit's library: its shlibs file (doors built on it depend on quorbel) and ldconfig.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageTriggers.cmake)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
    "quorbel (= ${PROJECT_VERSION}), libncurses-dev, libtelnet-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION
    "door kit for BBS doors: headers, static library, pkg-config and CMake files\n"
    "The Quorbel door kit, which the quorbel door is built on, for building\n"
    "other doors: a door reads the BBS's drop file (DOOR.SYS, DORINFOn.DEF,\n"
    "DOOR32.SYS), takes the caller's line (standard input and output, a\n"
    "handed-over socket, telnet, a serial device), writes pipe-coded colour\n"
    "text and ANSI to the caller and the sysop's screen, waits for keys within\n"
    "the caller's time, and gives the sysop chat, hang-up and a status line.\n"
    "\n"
    "This package holds the headers (quorbel/door.h), the static library, the\n"
    "link name of the shared one, quorbel-door.pc for pkg-config and the CMake\n"
    "package QuorbelDoor.")
string(REPLACE ";" "" CPACK_DEBIAN_DEV_DESCRIPTION "${CPACK_DEBIAN_DEV_DESCRIPTION}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "socat")

include(CPack)
