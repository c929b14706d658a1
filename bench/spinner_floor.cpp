// The least a spinner can cost on this machine: a process that only sleeps 40 ms and then
// sends one frame's nine bytes to a TCP caller, over and over, until the caller hangs up.
// With "drawn" it also writes a drawn frame's 17 bytes to standard output (the sysop's
// terminal) after each send. bench/call_figures.py measures it beside the door.
//
// Usage: spinner_floor PORT [drawn]   (connects to 127.0.0.1:PORT)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    uint16_t port = 0;
    const bool drawn = argc == 3 && std::strcmp(argv[2], "drawn") == 0;
    if ((argc != 2 && !drawn) ||
        std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), port).ec != std::errc()) {
        std::fprintf(stderr, "usage: spinner_floor PORT [drawn]\n");
        return 2;
    }
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::perror("spinner_floor");
        return 1;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    constexpr char kFrame[] = "/\x1B[20;50H";
    // The spinner's glyph in UTF-8 between two cursor placements.
    constexpr char kDrawnFrame[] = "\x1B[20;5H\xE2\x94\x82\x1B[20;5H";
    static_assert(sizeof kDrawnFrame - 1 == 17);
    for (;;) {
        poll(nullptr, 0, 40);
        if (send(fd, kFrame, sizeof kFrame - 1, MSG_NOSIGNAL) < 0) return 0;
        if (drawn && write(STDOUT_FILENO, kDrawnFrame, sizeof kDrawnFrame - 1) < 0) return 0;
    }
}
