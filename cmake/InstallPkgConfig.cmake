# Runs at install time (from cmake/InstallKit.cmake): writes quorbel-door.pc for this
# install's prefix and installs it (DESTDIR honoured).
foreach(kind LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${QUORBEL_${kind}}")
    set(QUORBEL_FULL_${kind} "${QUORBEL_${kind}}")
  else()
    set(QUORBEL_FULL_${kind} "${CMAKE_INSTALL_PREFIX}/${QUORBEL_${kind}}")
  endif()
endforeach()
configure_file("${QUORBEL_SOURCE_DIR}/cmake/quorbel-door.pc.in"
               "${QUORBEL_STAGING_DIR}/quorbel-door.pc" @ONLY)
file(INSTALL "${QUORBEL_STAGING_DIR}/quorbel-door.pc"
     DESTINATION "${QUORBEL_FULL_LIBDIR}/pkgconfig"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
