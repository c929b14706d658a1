// Signals as the emulated PC sees them. The handlers only set flags and write one byte
// to a self-pipe, which wakes any wait in progress.
#include "platform/pc/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/pc/console.h"

namespace {
volatile std::sig_atomic_t hangup = 0;
volatile std::sig_atomic_t window_changed = 0;
int wake_pipe[2] = {-1, -1};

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

void OnHangup(int) {
    hangup = 1;
    PokeWakePipe();
}

// No wake: the new size is drawn at the next drawing.
void OnWindowChange(int) {
    window_changed = 1;
}

void Handle(int signal_number, void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(signal_number, &action, nullptr);
}

bool OpenWakePipe() {
    if (wake_pipe[0] >= 0) return true;
    if (pipe2(wake_pipe, O_CLOEXEC | O_NONBLOCK) == 0) return true;
    wake_pipe[0] = wake_pipe[1] = -1;
    return false;
}
}  // namespace

void InstallSignalHandlers() {
    OpenWakePipe();
    Handle(SIGINT, OnBreak);
    Handle(SIGTERM, OnBreak);
    Handle(SIGHUP, OnHangup);
    Handle(SIGWINCH, OnWindowChange);
    Handle(SIGPIPE, SIG_IGN);
}

bool HangupSignalled() {
    return hangup != 0;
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
}
