/*
 * Checks how a configured text becomes a LineTarget: first the form, which is stdio, fd:, an
 * absolute path or tcp:, then options after commas. Two tables drive ParseLineTarget, one for the
 * forms and one for the character options. Unusable text has to give an empty optional. Fields
 * that belong to one kind are compared only for that kind.
 */
#include "platform/line/line_target.h"

#include <gtest/gtest.h>

namespace {

using Kind = LineTarget::Kind;

// In rows with usable false the fields after it are filler and are not compared.
struct TargetCase {
    const char* text;
    bool usable;
    Kind kind;
    int fd;
    const char* where;  // path or host
    uint16_t port;
    bool telnet;
};

TEST(LineTargetTest, ParsesTheConfiguredForms) {
    // The brackets of [::1] are stripped and keep its colons apart from the one before the port.
    // Among the rejected rows, names match by exact case, a trailing comma counts as a bad option,
    // numbers must fill their field without a sign, letter or blank, and 99999999999 does not fit
    // an int. Ports run from 1 to 65535, so 0 and 65536 both fail.
    const TargetCase cases[] = {
        {"stdio", true, Kind::Stdio, -1, "", 0, false},
        {"stdio,telnet", true, Kind::Stdio, -1, "", 0, true},
        {"fd:5", true, Kind::Descriptor, 5, "", 0, false},
        {"fd:0,raw", true, Kind::Descriptor, 0, "", 0, false},
        {"fd:7,telnet,raw", true, Kind::Descriptor, 7, "", 0, false},  // the last option wins
        {"/dev/ttyS0", true, Kind::Device, -1, "/dev/ttyS0", 0, false},
        {"/dev/pts/3,telnet", true, Kind::Device, -1, "/dev/pts/3", 0, true},
        {"tcp:bbs.example:2323", true, Kind::Tcp, -1, "bbs.example", 2323, false},
        {"tcp:127.0.0.1:23,telnet", true, Kind::Tcp, -1, "127.0.0.1", 23, true},
        {"tcp:[::1]:65535", true, Kind::Tcp, -1, "::1", 65535, false},
        {"", false, Kind::Stdio, -1, "", 0, false},
        {"STDIO", false, Kind::Stdio, -1, "", 0, false},
        {"stdio,", false, Kind::Stdio, -1, "", 0, false},
        {"stdio,binary", false, Kind::Stdio, -1, "", 0, false},
        {"fd:", false, Kind::Stdio, -1, "", 0, false},
        {"fd:-1", false, Kind::Stdio, -1, "", 0, false},
        {"fd:3x", false, Kind::Stdio, -1, "", 0, false},
        {"fd:99999999999", false, Kind::Stdio, -1, "", 0, false},
        {"dev/ttyS0", false, Kind::Stdio, -1, "", 0, false},
        {"tcp:host", false, Kind::Stdio, -1, "", 0, false},
        {"tcp::23", false, Kind::Stdio, -1, "", 0, false},
        {"tcp:host:0", false, Kind::Stdio, -1, "", 0, false},
        {"tcp:host:65536", false, Kind::Stdio, -1, "", 0, false},
        {"tcp:host:23 ", false, Kind::Stdio, -1, "", 0, false},
    };
    for (const TargetCase& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<LineTarget> target = ParseLineTarget(c.text);
        // Stops the test on a mismatch, since going on could dereference an empty optional below.
        ASSERT_EQ(target.has_value(), c.usable);
        if (!c.usable) continue;
        EXPECT_EQ(target->kind, c.kind);
        EXPECT_EQ(target->telnet, c.telnet);
        if (c.kind == Kind::Descriptor) {
            EXPECT_EQ(target->fd, c.fd);
        }
        if (c.kind == Kind::Device) {
            EXPECT_EQ(target->path, c.where);
        }
        if (c.kind == Kind::Tcp) {
            EXPECT_EQ(target->host, c.where);
            EXPECT_EQ(target->port, c.port);
        }
    }
}

// The character options, alone and with the protocol's, in either order.
TEST(LineTargetTest, CharacterOptions) {
    // telnet and utf8 are independent flags, so their order does not matter. utf8 and cp437 set
    // the same flag and the later one wins: "utf8,cp437" ends with utf8 false.
    const struct {
        const char* text;
        bool telnet, utf8;
    } cases[] = {
        {"fd:3", false, false},
        {"fd:3,utf8", false, true},
        {"fd:3,cp437", false, false},
        {"fd:3,telnet,utf8", true, true},
        {"stdio,utf8,telnet", true, true},
        {"/dev/ttyS0,utf8,cp437", false, false},
        {"tcp:host:23,utf8", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<LineTarget> target = ParseLineTarget(c.text);
        ASSERT_TRUE(target.has_value());
        EXPECT_EQ(target->telnet, c.telnet);
        EXPECT_EQ(target->utf8, c.utf8);
    }
    // Option names are matched exactly, and the last text fails for the empty option after its
    // comma.
    for (const char* bad : {"fd:3,UTF8", "fd:3,utf-8", "fd:3,utf8,"}) {
        EXPECT_FALSE(ParseLineTarget(bad).has_value()) << bad;
    }
}

}  // namespace
