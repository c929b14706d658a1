// DOS-style names on a Linux file system; the files a door reads are in quorbel/dos_file.h.
#pragma once

#include <string>
#include <string_view>

#include "quorbel/dos_file.h"

// Maps a DOS name to a Linux path: "\" is a separator; a drive letter ("C:") maps to the
// root given by DOOR_DRIVE_C (and so on), default "/"; each component is matched exactly
// first, then without regard to case.
std::string MapDosPath(std::string_view dos_name);

// A directory named from outside the door's own files (the drop-file directory): the drive
// letter and separators are mapped as MapDosPath maps them, and every name in it is taken
// exactly as written. A directory that merely differs in case is another directory, and
// may be another user's.
std::string MapDosDirectory(std::string_view dos_dir);

// A file in such a directory: its name exactly when the directory holds that, else the
// entry that matches it without regard to case (DOOR.SYS, door.sys, Door.Sys).
std::string MapDosFileIn(std::string_view dos_dir, std::string_view name);

// Makes an empty file of exactly this name in such a directory, or leaves the one that is
// there as it is (never truncated): a sign for another program that only looks whether it
// exists. A name that differs only in case is another file. A symbolic link in its place
// is not followed. False when it cannot be made.
bool CreateEmptyFileIn(std::string_view dos_dir, std::string_view name);
