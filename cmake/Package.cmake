# The Debian package, made by `cpack -G DEB` from the install rules (scripts/package.sh
# configures a build for it). Its dependencies are found by dpkg-shlibdeps from the
# libraries the programs link, not written here.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorbel)
set(CPACK_PACKAGE_VENDOR "Quorbel developers")
set(CPACK_PACKAGE_CONTACT "${QUORBEL_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "BBS door that shows the FidoNet mailer's mail traffic")
set(CPACK_PACKAGE_DESCRIPTION
    "Quorbel is a door for a bulletin-board system: a program the BBS starts\n"
    "for one caller. It shows the caller the inbound and outbound history\n"
    "files of the system's FidoNet mailer (FrontDoor, InterMail, MainDoor),\n"
    "eight connections a page, in colour. It reads DOOR.SYS, DORINFOn.DEF and\n"
    "DOOR32.SYS drop files and takes the caller's line from the BBS as\n"
    "standard input and output, an inherited socket or terminal, a TCP\n"
    "connection or a serial device.\n"
    "\n"
    "The package also holds quorbel-history, which prints and writes history\n"
    "files, and quorbel-monitor, which lets the sysop watch and join a\n"
    "running door.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # quorbel_VERSION_ARCH.deb
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "socat")

include(CPack)
