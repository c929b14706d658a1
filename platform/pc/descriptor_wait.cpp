// Waits on one descriptor that also watch the signal self-pipe and the sysop's keyboard.
#include "platform/pc/descriptor_wait.h"

#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>

#include "platform/pc/clock.h"
#include "platform/pc/console.h"
#include "platform/pc/console_backend.h"
#include "platform/pc/keyboard.h"
#include "platform/pc/signals.h"

namespace {

uint64_t NowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
}

}  // namespace

WaitEnd WaitForDescriptor(int fd, short events, int timeout_ms, short* revents) {
    const uint64_t deadline = NowMs() + static_cast<uint64_t>(std::max(timeout_ms, 0));
    int keyboard = GetWakeFd(WakeSource::Keyboard);
    for (;;) {
        if (ConsoleBreakSeen()) return WaitEnd::Break;
        const uint64_t now = NowMs();
        const int left = now >= deadline ? 0 : static_cast<int>(deadline - now);
        // 0: the descriptor; 1: the signal self-pipe; 2: the sysop's keyboard.
        pollfd fds[3] = {{fd, events, 0}, {SignalWakeFd(), POLLIN, 0}, {keyboard, POLLIN, 0}};
        const int ready = poll(fds, 3, left);
        if (ready < 0 && errno != EINTR) return WaitEnd::TimedOut;
        if (ready > 0 && (fds[1].revents & POLLIN)) DrainSignalWake();
        // Ctrl-C there is the break; other keys wait in the key buffer.
        if (ready > 0 && fds[2].revents != 0) GetConsoleBackend().PollKeys(TheKeyBuffer());
        // A keyboard that has gone away is left out for the rest of this wait.
        if (fds[2].revents & (POLLHUP | POLLERR | POLLNVAL)) keyboard = -1;
        if (ConsoleBreakSeen()) return WaitEnd::Break;
        if (ready > 0 && fds[0].revents != 0) {
            if (revents != nullptr) *revents = fds[0].revents;
            return WaitEnd::Ready;
        }
        if (left == 0) return WaitEnd::TimedOut;
    }
}
