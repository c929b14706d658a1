// The real program on a host that does not play along: odd files where the configuration
// should be, a sysop's terminal that stops reading, a caller's line that is full, a
// connection that never answers, clock steps and stray signals.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "tests/e2e/harness.h"

namespace {

using e2e::DoorProcess;
using e2e::DosLines;
using e2e::LaunchOptions;

// Generous deadlines: the goals (a second, a tenth of a second) are the notes' business.
constexpr int kTimeoutMs = 10000;
constexpr int kPromptlyMs = 5000;
constexpr const char* kConfigMessage = "HEY! Can't Load \"quorbel.cfg\", which is the Config File!";

// A configuration "file" that is a device or a FIFO with an idle writer: it cannot be
// opened, as if it were missing, and the door neither spins nor blocks on it.
TEST(HostileHost, AConfigurationFileThatIsNoRegularFileCannotBeOpened) {
    for (const std::string kind : {"/dev/zero", "fifo"}) {
        SCOPED_TRACE(kind);
        e2e::TempDir dir;
        const std::string path = dir.Path() + "/quorbel.cfg";
        int writer = -1;
        if (kind == "fifo") {
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
            writer = open(path.c_str(), O_RDWR | O_CLOEXEC);  // held open, writes nothing
            ASSERT_GE(writer, 0);
        } else {
            ASSERT_EQ(symlink(kind.c_str(), path.c_str()), 0);
        }
        LaunchOptions options;
        options.working_dir = dir.Path();
        DoorProcess door(options);
        EXPECT_EQ(door.WaitForExit(kPromptlyMs), 1) << door.ScreenText();
        EXPECT_TRUE(door.WaitForText(DoorProcess::kAnyRow, kConfigMessage, 0)) << door.ScreenText();
        if (writer >= 0) close(writer);
    }
}

}  // namespace
