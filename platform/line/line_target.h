// Where a FOSSIL port's line goes, as the BBS configures it in FOSSIL_COM1, FOSSIL_COM2 ...:
//   stdio              standard input and output
//   fd:N               a descriptor handed over by the BBS
//   /path              a serial device or pseudo-terminal
//   tcp:HOST:PORT      a TCP connection made at initialisation
// followed by options after commas: "telnet" or "raw" (the default) for the protocol,
// "utf8" or "cp437" (the default) for the characters the caller's terminal speaks.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct LineTarget {
    enum class Kind { Stdio, Descriptor, Device, Tcp };
    Kind kind = Kind::Stdio;
    int fd = -1;        // Descriptor
    std::string path;   // Device
    std::string host;   // Tcp (without brackets)
    uint16_t port = 0;  // Tcp
    bool telnet = false;
    // With telnet: the door offers its options (echo, suppress go-ahead) when the line
    // opens. Off for a connection the BBS has negotiated already: the door then only
    // answers what the peer asks, and sends nothing on the line of its own.
    bool telnet_offers = true;
    bool utf8 = false;  // code page 437 goes out as UTF-8, UTF-8 comes in as code page 437
};

// Empty when the text names no usable target (unknown form or option, bad number).
std::optional<LineTarget> ParseLineTarget(std::string_view text);

// The target in the form FOSSIL_COMn takes ("fd:5,telnet", "stdio,utf8"); a path as it is.
std::string DescribeLineTarget(const LineTarget& target);
