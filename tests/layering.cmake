# Arrows only downwards: no file under a folder includes from the layers a pattern names.
function(forbid_includes folder pattern what)
  file(GLOB_RECURSE files ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  foreach(f ${files})
    file(STRINGS ${f} hits REGEX "#include \"(${pattern})/")
    if(hits)
      message(FATAL_ERROR "${f} includes ${what}: ${hits}")
    endif()
  endforeach()
endfunction()

# The platform layer must not reach up into the door toolkit or the viewer,
# and the door toolkit must not reach up into the viewer.
forbid_includes(platform "door|viewer" "from an upper layer")
forbid_includes(door "viewer" "from the viewer")

# Inside platform/ the floors go one way: pc/ (the emulated PC) at the bottom knows nothing of
# the sysop's terminal or the caller's line; terminal/ and line/ stand side by side on it and
# know nothing of each other; host/ (the wiring) may use them all, and nothing below uses it.
forbid_includes(platform/pc "platform/(terminal|line|host)" "from a floor above the emulated PC")
forbid_includes(platform/terminal "platform/(line|host)" "from the caller's line or the wiring")
forbid_includes(platform/line "platform/(terminal|host)" "from the sysop's terminal or the wiring")
