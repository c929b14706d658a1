# Runs at install time (from cmake/Install.cmake): configures the man pages, the changelog,
# the examples and the door kit's pkg-config file that name installed files with the prefix
# of this install, compresses the man pages and the changelog (gzip -9n: best compression,
# no name or time stamp, so the same sources give the same bytes), and installs them
# (DESTDIR honoured).

# The full directories, as GNUInstallDirs makes them, under this install's prefix.
foreach(kind BINDIR MANDIR DOCDIR LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${QUORBEL_${kind}}")
    set(CMAKE_INSTALL_FULL_${kind} "${QUORBEL_${kind}}")
  else()
    set(CMAKE_INSTALL_FULL_${kind} "${CMAKE_INSTALL_PREFIX}/${QUORBEL_${kind}}")
  endif()
endforeach()

file(REMOVE_RECURSE "${QUORBEL_STAGING_DIR}")

# source (relative to the source tree) -> staging/name, gzip-compressed when asked.
function(quorbel_stage source name compress out)
  set(staged "${QUORBEL_STAGING_DIR}/${name}")
  configure_file("${QUORBEL_SOURCE_DIR}/${source}" "${staged}" @ONLY)
  if(compress)
    execute_process(COMMAND "${QUORBEL_GZIP}" -9nf "${staged}" RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "gzip ${staged} failed")
    endif()
    set(staged "${staged}.gz")
  endif()
  set(${out} "${staged}" PARENT_SCOPE)
endfunction()

if(QUORBEL_DOCS_PART STREQUAL "dev")
  # The kit's package keeps its copyright and changelog in a directory of its own name.
  string(REGEX REPLACE "quorbel$" "quorbel-dev" CMAKE_INSTALL_FULL_DOCDIR
         "${CMAKE_INSTALL_FULL_DOCDIR}")
  quorbel_stage(doc/man/quorbel-door.3.in man/quorbel-door.3 ON staged)
  file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_FULL_MANDIR}/man3"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  file(INSTALL "${QUORBEL_SOURCE_DIR}/packaging/copyright" DESTINATION "${CMAKE_INSTALL_FULL_DOCDIR}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  quorbel_stage(packaging/changelog.in changelog ON staged)
  file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_FULL_DOCDIR}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  quorbel_stage(cmake/quorbel-door.pc.in quorbel-door.pc OFF staged)
  file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
  return()
endif()

foreach(page quorbel quorbel-history quorbel-monitor)
  quorbel_stage(doc/man/${page}.1.in man/${page}.1 ON staged)
  file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_FULL_MANDIR}/man1"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()

quorbel_stage(packaging/changelog.in changelog ON staged)
file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_FULL_DOCDIR}"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

foreach(example door.sh quorbel@.service)
  quorbel_stage(doc/examples/${example}.in examples/${example} OFF staged)
  file(INSTALL "${staged}" DESTINATION "${CMAKE_INSTALL_FULL_DOCDIR}/examples"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
