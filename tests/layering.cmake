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
# The viewer is a door like any other: it sees the kit only through its installed headers.
forbid_includes(viewer "door|platform" "from inside the kit instead of its public headers")
# The installed headers stand alone: they include one another, never the kit's insides.
forbid_includes(include/quorbel "door|platform|viewer" "from outside the installed headers")

# Inside platform/ the floors go one way: pc/ (the emulated PC) at the bottom knows nothing of
# the sysop's terminal or the caller's line; terminal/ and line/ stand side by side on it and
# know nothing of each other; host/ (the wiring) may use them all, and nothing below uses it.
forbid_includes(platform/pc "platform/(terminal|line|host)" "from a floor above the emulated PC")
forbid_includes(platform/terminal "platform/(line|host)" "from the caller's line or the wiring")
forbid_includes(platform/line "platform/(terminal|host)" "from the sysop's terminal or the wiring")

# Inside door/ the floors go one way too: state/ (the one DoorState record) at the bottom;
# serial/ (the FOSSIL calls) on it; output/ (pipe codes, ANSI, the local emulator) on that,
# which sends and draws but never waits for a key; call/ (key input, time, chat, the log,
# the exit) on output; setup/ (the start-up: switches, configuration, drop files, the local
# log-in) at the top. What a lower floor needs from a higher one is handed in through a
# hook in DoorState (the page pause).
forbid_includes(door/state "door/(serial|output|call|setup)" "from a floor above the door's state")
forbid_includes(door/serial "door/(output|call|setup)" "from a floor above the FOSSIL calls")
forbid_includes(door/output "door/(call|setup)" "from the call or the start-up")
forbid_includes(door/call "door/setup" "from the start-up")
