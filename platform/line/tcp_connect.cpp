/*
 * Opens a TCP connection by trying the resolved addresses in order until one connects. Each
 * attempt is a non-blocking connect with a wait of its own, so timeout_ms counts per address:
 * three silent addresses at 5000 ms can take 15 seconds. A failed attempt closes its socket, and a
 * break stops the search.
 */
#include "platform/line/tcp_connect.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/pc/console.h"
#include "platform/pc/descriptor_wait.h"

namespace {

// A break (SIGTERM, SIGINT, Ctrl-C) ends the wait as a connection that did not come.
bool WaitConnected(int fd, int timeout_ms) {
    if (WaitForDescriptor(fd, POLLOUT, timeout_ms) != WaitEnd::Ready) return false;
    // Writable only means that the attempt has ended; SO_ERROR tells whether it succeeded.
    int error = 0;
    socklen_t length = sizeof error;
    return getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

int ConnectOne(const addrinfo& address, int timeout_ms) {
    int fd = socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                    address.ai_protocol);
    if (fd < 0) return -1;
    // A connect may succeed at once; only EINPROGRESS is worth waiting for.
    bool connected = connect(fd, address.ai_addr, address.ai_addrlen) == 0 ||
                     (errno == EINPROGRESS && WaitConnected(fd, timeout_ms));
    if (!connected) {
        close(fd);
        return -1;
    }
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

}  // namespace

int ConnectTcp(const std::string& host, uint16_t port, int timeout_ms) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* addresses = nullptr;
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &addresses) != 0) {
        return -1;
    }
    int fd = -1;
    for (addrinfo* a = addresses; a && fd < 0 && !ConsoleBreakSeen(); a = a->ai_next) {
        fd = ConnectOne(*a, timeout_ms);
    }
    freeaddrinfo(addresses);
    return fd;
}
