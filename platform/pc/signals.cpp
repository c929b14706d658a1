// Signals as the emulated PC sees them. The break, stop, continue and hang-up handlers
// only set flags and write one byte to a self-pipe, which wakes any wait in progress; the
// waits carry out a stop or continue. The handler of the signals that end the program
// puts the terminals back with async-signal-safe calls only.
#include "platform/pc/signals.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/screen.h"

namespace {
volatile std::sig_atomic_t hangup = 0;
volatile std::sig_atomic_t hangup_sent = 0;
volatile std::sig_atomic_t window_changed = 0;
volatile std::sig_atomic_t stop_requested = 0;
volatile std::sig_atomic_t continued = 0;
int wake_pipe[2] = {-1, -1};

// Signals whose default action ends the program (with or without a core file), besides
// the break, the hang-up, SIGPIPE and SIGXFSZ, which have handling of their own; the
// real-time signals are added where they are installed.
constexpr int kEndingSignals[] = {SIGQUIT, SIGILL,  SIGTRAP, SIGABRT, SIGBUS,   SIGFPE,
                                  SIGSEGV, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,  SIGVTALRM,
                                  SIGPROF, SIGIO,   SIGPWR,  SIGSYS,  SIGSTKFLT};

constexpr int kRestoreSlots = 4;
struct RestoreSlot {
    volatile std::sig_atomic_t used = 0;
    int fd = -1;
    bool has_modes = false;
    termios modes{};
    int flags = -1;
    int bytes_fd = -1;
    char bytes[RestoreOnSignal::kResetBytesMax] = {};
    std::size_t length = 0;
};
RestoreSlot restore_slots[kRestoreSlots];

struct RemoveSlot {
    volatile std::sig_atomic_t used = 0;
    int dir_fd = AT_FDCWD;
    char path[kRemovePathMax + 1] = {};
    dev_t device = 0;
    ino_t inode = 0;
};
RemoveSlot remove_slot;

void PokeWakePipe() {
    int saved = errno;
    if (wake_pipe[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] ssize_t n = write(wake_pipe[1], &byte, 1);  // full pipe: already awake
    }
    errno = saved;
}

void OnBreak(int) {
    ConsoleRequestBreak();
    PokeWakePipe();
}

// A hang-up sent by a process (the BBS, kill -HUP) is meant for the call whatever the
// line; one the kernel sends when a terminal hangs up speaks only for that terminal.
void OnHangup(int, siginfo_t* info, void*) {
    hangup = 1;
    if (info == nullptr || info->si_code <= 0) hangup_sent = 1;
    PokeWakePipe();
}

// Wakes a wait too, so that a program with nothing else to draw (a monitor) draws the
// picture again at the new size; the door draws it at its next drawing.
void OnWindowChange(int) {
    window_changed = 1;
    PokeWakePipe();
}

void OnStop(int) {
    stop_requested = 1;
    PokeWakePipe();
}

void OnContinue(int) {
    continued = 1;
    PokeWakePipe();
}

// Async-signal-safe: write, tcsetattr and fcntl only.
void RestoreTerminalsNow() {
    for (const RestoreSlot& slot : restore_slots) {
        if (slot.used == 0) continue;
        if (slot.bytes_fd >= 0 && slot.length > 0) {
            [[maybe_unused]] ssize_t n = write(slot.bytes_fd, slot.bytes, slot.length);
        }
        if (slot.has_modes) tcsetattr(slot.fd, TCSANOW, &slot.modes);
        if (slot.flags >= 0) fcntl(slot.fd, F_SETFL, slot.flags);
    }
}

// Async-signal-safe: fstatat and unlinkat only.
void RemoveFileNow() {
    if (remove_slot.used == 0) return;
    struct stat now {};
    if (fstatat(remove_slot.dir_fd, remove_slot.path, &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == remove_slot.device && now.st_ino == remove_slot.inode) {
        unlinkat(remove_slot.dir_fd, remove_slot.path, 0);
    }
}

void SetDisposition(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

// The terminals first; then the signal again with its default action, which takes effect
// as soon as this handler returns (a fault's instruction faults again the same way).
void OnEndingSignal(int signal_number) {
    int saved = errno;
    RestoreTerminalsNow();
    RemoveFileNow();
    SetDisposition(signal_number, SIG_DFL);
    raise(signal_number);
    errno = saved;
}

bool HasDefaultAction(int signal_number) {
    struct sigaction current {};
    return sigaction(signal_number, nullptr, &current) == 0 &&
           (current.sa_flags & SA_SIGINFO) == 0 && current.sa_handler == SIG_DFL;
}

void HandleIfDefault(int signal_number, void (*handler)(int)) {
    if (HasDefaultAction(signal_number)) SetDisposition(signal_number, handler);
}

bool OpenWakePipe() {
    if (wake_pipe[0] >= 0) return true;
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0) return true;
    wake_pipe[0] = wake_pipe[1] = -1;
    return false;
}

// A stop is carried out only where someone can continue it: where the sysop's screen is
// drawn and the program has a controlling terminal (a shell's job control is there). A
// program started without one (in a session of its own, as BBSes start doors, or headless)
// would wait for ever, and its caller with it; the system too ignores SIGTSTP there.
bool StopCanBeContinued() {
    if (!GetConsoleBackend().ShowsScreen()) return false;
    const int terminal = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
    if (terminal < 0) return false;
    const bool controlling = tcgetsid(terminal) == getsid(0);
    close(terminal);
    return controlling;
}

// Gives the sysop's terminal back, stops until SIGCONT, and asks for the terminal again.
// SIGSTOP rather than SIGTSTP's own default, which the system drops for a session leader
// on its terminal (how a door on the sysop's terminal is often started).
void CarryOutStop() {
    if (!StopCanBeContinued()) return;
    GetConsoleBackend().Suspend();
    raise(SIGSTOP);
    continued = 1;
}

void CarryOutContinue() {
    GetConsoleBackend().Resume();
    GetConsoleBackend().Present(TheScreen());
}
}  // namespace

void InstallSignalHandlers() {
    OpenWakePipe();
    SetDisposition(SIGINT, OnBreak);
    SetDisposition(SIGTERM, OnBreak);
    struct sigaction on_hangup {};
    on_hangup.sa_sigaction = OnHangup;
    sigemptyset(&on_hangup.sa_mask);
    on_hangup.sa_flags = SA_RESTART | SA_SIGINFO;
    sigaction(SIGHUP, &on_hangup, nullptr);
    SetDisposition(SIGWINCH, OnWindowChange);
    SetDisposition(SIGPIPE, SIG_IGN);
    // A file-size limit the BBS set is a full disk to the door's log: the write fails and
    // the log says it is losing lines, the call goes on.
    SetDisposition(SIGXFSZ, SIG_IGN);
    HandleIfDefault(SIGTSTP, OnStop);
    SetDisposition(SIGCONT, OnContinue);
    for (int signal_number : kEndingSignals) HandleIfDefault(signal_number, OnEndingSignal);
    for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) {
        HandleIfDefault(signal_number, OnEndingSignal);
    }
}

bool HangupSignalled() {
    return hangup != 0;
}

bool HangupSentByProcess() {
    return hangup_sent != 0;
}

bool TakeWindowChanged() {
    if (window_changed == 0) return false;
    window_changed = 0;
    return true;
}

int SignalWakeFd() {
    return wake_pipe[0];
}

void DrainSignalWake() {
    if (wake_pipe[0] < 0) return;
    char bytes[64];
    while (read(wake_pipe[0], bytes, sizeof bytes) > 0) {
    }
    if (stop_requested != 0) {
        stop_requested = 0;
        CarryOutStop();
    }
    if (continued != 0) {
        continued = 0;
        CarryOutContinue();
    }
}

void KeepRestoreOnSignal(const RestoreOnSignal& restore) {
    RestoreSlot* slot = nullptr;
    for (RestoreSlot& s : restore_slots) {
        if (s.used != 0 && s.fd == restore.fd) slot = &s;
    }
    for (RestoreSlot& s : restore_slots) {
        if (slot == nullptr && s.used == 0) slot = &s;
    }
    if (slot == nullptr) return;
    // A handler that comes meanwhile passes over the slot while it is being filled.
    slot->used = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot->fd = restore.fd;
    slot->has_modes = restore.has_modes;
    slot->modes = restore.modes;
    slot->flags = restore.flags;
    slot->bytes_fd = restore.bytes_fd;
    slot->length = restore.reset_bytes.size() <= RestoreOnSignal::kResetBytesMax
                       ? restore.reset_bytes.size()
                       : 0;
    if (slot->length != 0) std::memcpy(slot->bytes, restore.reset_bytes.data(), slot->length);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    slot->used = 1;
}

void ForgetRestoreOnSignal(int fd) {
    for (RestoreSlot& s : restore_slots) {
        if (s.used != 0 && s.fd == fd) s.used = 0;
    }
}

void KeepRemoveOnSignal(std::string_view path, dev_t device, ino_t inode) {
    KeepRemoveOnSignalAt(AT_FDCWD, path, device, inode);
}

void KeepRemoveOnSignalAt(int dir_fd, std::string_view path, dev_t device, ino_t inode) {
    remove_slot.used = 0;
    if (path.empty() || path.size() > kRemovePathMax || path.find('\0') != std::string_view::npos) {
        return;
    }
    std::atomic_signal_fence(std::memory_order_seq_cst);
    remove_slot.dir_fd = dir_fd;
    std::memcpy(remove_slot.path, path.data(), path.size());
    remove_slot.path[path.size()] = '\0';
    remove_slot.device = device;
    remove_slot.inode = inode;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    remove_slot.used = 1;
}

void ForgetRemoveOnSignal() {
    remove_slot.used = 0;
}
