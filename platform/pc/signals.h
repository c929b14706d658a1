// Signals as the emulated PC sees them:
// - SIGINT and SIGTERM are the break key;
// - SIGPIPE is ignored, and SIGHUP is only noted (a line or terminal that goes away is
//   noticed on its own descriptor; the Linux FOSSIL driver takes a SIGHUP that a process
//   sent (the BBS) as the caller's hang-up whatever the line, and one from a terminal that
//   hung up only for a line on that terminal or standard input); SIGWINCH (the sysop's terminal
//   changed size) is noted and wakes waits;
// - SIGTSTP gives the sysop's terminal back and stops the program, where the sysop's
//   terminal is its controlling terminal (elsewhere nobody could continue it, and it is
//   ignored); SIGCONT, after any stop, takes the terminal again and draws the whole
//   picture anew;
// - every other signal whose default action ends the program first puts back what was
//   kept with KeepRestoreOnSignal (the terminals' modes, flags and colours) and removes the
//   file named with KeepRemoveOnSignal, then ends the program as that signal would.
// A signal that was ignored or handled by someone else when the program started (a
// parent's SIG_IGN, a sanitizer's handler) is left as it was.
#pragma once

#include <sys/types.h>
#include <termios.h>

#include <string_view>

void InstallSignalHandlers();
bool HangupSignalled();
// A SIGHUP came from a process (kill), not from the kernel for a terminal that hung up.
bool HangupSentByProcess();
// True once after each SIGWINCH: the terminal's size is to be read again.
bool TakeWindowChanged();
// Read end of a self-pipe that turns readable when a signal arrives (wakes waits), or -1.
int SignalWakeFd();
// Empties the self-pipe once a wait has woken on it (the flags keep what happened), and
// carries out a stop or a continue that came meanwhile.
void DrainSignalWake();

// What a signal that ends the program puts back on one descriptor first: its terminal
// modes, its file status flags, and bytes that reset the terminal (written without
// waiting, to bytes_fd, which may be another descriptor of the same terminal).
struct RestoreOnSignal {
    static constexpr std::size_t kResetBytesMax = 64;  // longer reset bytes are left out

    int fd = -1;
    bool has_modes = false;
    termios modes{};
    int flags = -1;  // -1: the flags are left as they are
    int bytes_fd = -1;
    std::string_view reset_bytes;
};
// Keeps (or replaces) the entry for restore.fd; room for four descriptors.
void KeepRestoreOnSignal(const RestoreOnSignal& restore);
void ForgetRestoreOnSignal(int fd);

// A file that a signal ending the program removes (a socket the program made, which would
// otherwise stay behind), as long as it is still the file given by device and inode. One
// at a time; a path longer than kRemovePathMax bytes is not kept.
constexpr std::size_t kRemovePathMax = 255;
void KeepRemoveOnSignal(std::string_view path, dev_t device, ino_t inode);
// The same for a name in the directory open as dir_fd (kept open by the caller meanwhile).
void KeepRemoveOnSignalAt(int dir_fd, std::string_view name, dev_t device, ino_t inode);
void ForgetRemoveOnSignal();
