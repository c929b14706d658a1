// The Quorbel door kit: everything a door includes. A door is a program a BBS starts for one
// caller; the kit reads the BBS's drop file, takes the caller's line (standard input and
// output, a handed-over socket, telnet, a serial device), writes pipe-coded colour text to
// the caller and the sysop's screen, waits for keys with the caller's time limit, and gives
// the sysop chat (Alt-C), hang-up (Alt-H) and the status line. All of it works on one
// global record, DoorState. See quorbel-door(3).
//
//     #include <quorbel/door.h>
//
//     void DoorMain() {
//         DoorDefaults();
//         DoorState.ConfigFileName = "mydoor.cfg";
//         DoorState.ProgramName = "My Door";
//         DoorStart();
//         DoorWriteLn(Text("|14Hello, |15") + DoorState.FirstName);
//         DoorGetKey();
//     }
//
//     int main(int argc, char** argv) { return RunProgram(argc, argv, DoorMain); }
#pragma once

#include "quorbel/ansi_control.h"
#include "quorbel/chat.h"
#include "quorbel/command_line.h"
#include "quorbel/console.h"
#include "quorbel/door_start.h"
#include "quorbel/door_state.h"
#include "quorbel/dos_file.h"
#include "quorbel/exit_chain.h"
#include "quorbel/export.h"
#include "quorbel/key_input.h"
#include "quorbel/page_pause.h"
#include "quorbel/pipe_writer.h"
#include "quorbel/program.h"
#include "quorbel/status_line.h"
#include "quorbel/text.h"
#include "quorbel/text_utils.h"
#include "quorbel/whole_number.h"
