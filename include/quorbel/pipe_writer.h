// Writing to the caller and the local screen at once. Texts are code page 437; a bar and
// two digits change the colour ("|01" to "|15" the foreground, "|16" to "|23" the
// background) and "|CR" ends the line. The caller gets ANSI sequences when the drop file
// says ANSI (DoorState.AnsiOn), else the plain text.
#pragma once

#include "quorbel/export.h"
#include "quorbel/text.h"

// The bytes as they are, pipe codes included: to the caller and the local screen.
QUORBEL_DOOR_API void DoorSend(const Text& text);
// The bytes and a line end (CR LF to the caller); counts lines for the page pause.
QUORBEL_DOOR_API void DoorSendLine(const Text& text);
// A line end alone.
QUORBEL_DOOR_API void DoorNewLine();
// The text with its pipe codes carried out.
QUORBEL_DOOR_API void DoorWrite(const Text& text);
// The same, then a line end.
QUORBEL_DOOR_API void DoorWriteLn(const Text& text);
// Text that comes from outside (a remote system's name): its colour codes take effect,
// but it never moves the cursor, so "|CR" is shown as the three characters it is.
QUORBEL_DOOR_API void DoorWriteColoursOnly(const Text& text);
