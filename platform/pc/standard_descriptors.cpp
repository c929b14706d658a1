#include "platform/pc/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

void HoldClosedStandardDescriptors() {
    for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF) continue;
        const int flags = (fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) | O_NOCTTY;
        const int held = open("/dev/null", flags);
        if (held < 0) return;
        // The lowest free number, so this one as the lower ones are open.
        if (held != fd) {
            dup2(held, fd);
            close(held);
        }
    }
}
