/*
 * Turns the text of a line setting into a LineTarget and back. The text up to the first comma
 * picks the kind of line and fills the fields of that kind; each piece after a comma then sets or
 * clears one flag on the same target, so a later option overrides an earlier one. The helpers may
 * leave the target half filled when they return false, because ParseLineTarget then drops it.
 */
#include "platform/line/line_target.h"

#include <charconv>
#include <limits>

namespace {

// The number must take up the whole text: "5x" stops short of the end and fails, and 70000 does
// not fit a uint16_t and fails too. On failure out keeps its old value.
template <typename T>
bool ParseNumber(std::string_view text, T min, T max, T& out) {
    if (text.empty()) return false;
    T value{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    if (value < min || value > max) return false;
    out = value;
    return true;
}

// "HOST:PORT" or "[V6HOST]:PORT".
bool ParseHostPort(std::string_view text, LineTarget& target) {
    // The last colon splits off the port, so the colons of an IPv6 host stay in the host:
    // "[::1]:23" gives ::1 and 23.
    size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view host = text.substr(0, colon);
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') {
        host = host.substr(1, host.size() - 2);
    }
    if (host.empty()) return false;
    target.host = std::string(host);
    return ParseNumber<uint16_t>(text.substr(colon + 1), 1, 65535, target.port);
}

bool ParseWhere(std::string_view where, LineTarget& target) {
    if (where == "stdio") {
        target.kind = LineTarget::Kind::Stdio;
        return true;
    }
    if (where.starts_with("fd:")) {
        target.kind = LineTarget::Kind::Descriptor;
        return ParseNumber<int>(where.substr(3), 0, std::numeric_limits<int>::max(), target.fd);
    }
    if (where.starts_with("tcp:")) {
        target.kind = LineTarget::Kind::Tcp;
        return ParseHostPort(where.substr(4), target);
    }
    // The text was cut at the first comma, so a path cannot contain one.
    if (where.starts_with("/")) {
        target.kind = LineTarget::Kind::Device;
        target.path = std::string(where);
        return true;
    }
    return false;
}

bool ParseOption(std::string_view option, LineTarget& target) {
    if (option == "telnet") {
        target.telnet = true;
    } else if (option == "raw") {
        target.telnet = false;
    } else if (option == "utf8") {
        target.utf8 = true;
    } else if (option == "cp437") {
        target.utf8 = false;
    } else {
        return false;
    }
    return true;
}

}  // namespace

std::optional<LineTarget> ParseLineTarget(std::string_view text) {
    size_t comma = text.find(',');
    LineTarget target;
    if (!ParseWhere(text.substr(0, comma), target)) return std::nullopt;
    // A trailing comma leaves an empty option, which ParseOption refuses, so "stdio," is no
    // target.
    while (comma != std::string_view::npos) {
        text = text.substr(comma + 1);
        comma = text.find(',');
        if (!ParseOption(text.substr(0, comma), target)) return std::nullopt;
    }
    return target;
}

std::string DescribeLineTarget(const LineTarget& target) {
    std::string text;
    switch (target.kind) {
        case LineTarget::Kind::Stdio:
            text = "stdio";
            break;
        case LineTarget::Kind::Descriptor:
            text = "fd:" + std::to_string(target.fd);
            break;
        case LineTarget::Kind::Device:
            text = target.path;
            break;
        case LineTarget::Kind::Tcp: {
            // A host with colons gets its brackets back: ::1 and port 23 give "tcp:[::1]:23".
            const bool v6 = target.host.find(':') != std::string::npos;
            text = "tcp:" + (v6 ? "[" + target.host + "]" : target.host) + ":" +
                   std::to_string(target.port);
            break;
        }
    }
    if (target.telnet) text += ",telnet";
    if (target.utf8) text += ",utf8";
    return text;
}
