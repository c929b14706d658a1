# The platform layer must not reach up into the door toolkit or the viewer,
# and the door toolkit must not reach up into the viewer.
file(GLOB_RECURSE platform_files ${SOURCE_DIR}/platform/*.h ${SOURCE_DIR}/platform/*.cpp)
foreach(f ${platform_files})
  file(STRINGS ${f} hits REGEX "#include \"(door|viewer)/")
  if(hits)
    message(FATAL_ERROR "${f} includes from an upper layer: ${hits}")
  endif()
endforeach()
file(GLOB_RECURSE door_files ${SOURCE_DIR}/door/*.h ${SOURCE_DIR}/door/*.cpp)
foreach(f ${door_files})
  file(STRINGS ${f} hits REGEX "#include \"viewer/")
  if(hits)
    message(FATAL_ERROR "${f} includes from the viewer: ${hits}")
  endif()
endforeach()

# Inside platform/ the floors go one way: pc/ (the emulated PC) at the bottom knows nothing of
# the sysop's terminal or the caller's line; terminal/ and line/ stand side by side on it and
# know nothing of each other; host/ (the wiring) may use them all, and nothing below uses it.
function(forbid_includes folder pattern what)
  file(GLOB_RECURSE files ${SOURCE_DIR}/platform/${folder}/*.h ${SOURCE_DIR}/platform/${folder}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} hits REGEX "#include \"platform/(${pattern})/")
    if(hits)
      message(FATAL_ERROR "${f} includes ${what}: ${hits}")
    endif()
  endforeach()
endfunction()
forbid_includes(pc "terminal|line|host" "from a floor above the emulated PC")
forbid_includes(terminal "line|host" "from the caller's line or the wiring")
forbid_includes(line "terminal|host" "from the sysop's terminal or the wiring")
