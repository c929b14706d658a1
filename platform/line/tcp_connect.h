// An outgoing TCP connection for a line configured as tcp:HOST:PORT.
#pragma once

#include <cstdint>
#include <string>

// A connected, non-blocking socket with TCP_NODELAY (the driver batches its own writes),
// or -1 when no address of the host answered within timeout_ms or a break came first.
int ConnectTcp(const std::string& host, uint16_t port, int timeout_ms);
