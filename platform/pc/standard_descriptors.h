// Standard input, output and error kept at their numbers. A program started with one of
// them closed would find the next file it opens under that number: the door its own signal
// pipe taken for a caller on standard input/output (it then talks to itself), the history
// tool its temporary file read as its input (a history replaced by an empty one).
#pragma once

// Opens /dev/null on each of the three that is closed, the wrong way round (standard input
// for writing, standard output and error for reading), so that it goes on failing as a
// closed one does: nothing read from standard input, nothing written to the others, and no
// file of the program's own under those numbers. Call it before anything is opened.
void HoldClosedStandardDescriptors();
