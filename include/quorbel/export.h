// What the door kit's shared library shows: everything else in it is hidden, so the kit's
// insides may change without breaking a door built on an earlier copy.
#pragma once

#define QUORBEL_DOOR_API __attribute__((visibility("default")))
