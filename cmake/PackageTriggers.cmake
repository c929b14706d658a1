# Runs after cpack has built the packages (CPACK_POST_BUILD_SCRIPTS). CPack makes the
# package that holds the door kit's shared library call ldconfig from postinst and postrm;
# Debian asks for libc's ldconfig trigger instead. That package is put together again with
# a triggers file in place of the two scripts (the files and their md5sums stay as they are).
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  set(root "${deb}.root")
  file(REMOVE_RECURSE "${root}")
  execute_process(COMMAND dpkg-deb -R "${deb}" "${root}" COMMAND_ERROR_IS_FATAL ANY)
  if(EXISTS "${root}/DEBIAN/postinst")
    file(REMOVE "${root}/DEBIAN/postinst" "${root}/DEBIAN/postrm")
    file(WRITE "${root}/DEBIAN/triggers" "activate-noawait ldconfig\n")
    file(CHMOD "${root}/DEBIAN/triggers"
         PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    execute_process(COMMAND dpkg-deb --root-owner-group -b "${root}" "${deb}"
                    OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  endif()
  file(REMOVE_RECURSE "${root}")
endforeach()
