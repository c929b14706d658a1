/*
 * Translates FOSSIL rate codes into termios speeds and applies line settings to a descriptor. The
 * two lookups touch no device; SetLineSpeed and SetDtr act on it directly, while MakeRaw8N1
 * changes only the struct it is given, which its caller must still pass to tcsetattr.
 */
#include "platform/line/serial_device.h"

#include <sys/ioctl.h>

speed_t SpeedFromRateCode(uint8_t al) {
    static constexpr speed_t kByBits[8] = {B19200, B38400, B300, B600, B1200, B2400, B4800, B9600};
    // The shift leaves 0 to 7, so the index stays inside the table: A3h gives 5, B2400.
    return kByBits[al >> 5];
}

std::optional<speed_t> SpeedFromExtendedCode(uint8_t cl) {
    static constexpr speed_t kLow[9] = {B110, B150, B300, B600, B1200, B2400, B4800, B9600, B19200};
    if (cl < 9) return kLow[cl];
    switch (cl) {
        case 0x81:
            return B38400;
        case 0x82:
            return B57600;
        case 0x84:
            return B115200;
#ifdef B230400
        case 0x85:
            return B230400;
#endif
#ifdef B460800
        case 0x86:
            return B460800;
#endif
#ifdef B921600
        case 0x87:
            return B921600;
#endif
        default:
            return std::nullopt;
    }
}

void MakeRaw8N1(termios& settings) {
    cfmakeraw(&settings);
    settings.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CREAD | CLOCAL;
    // Closing the port must not drop DTR: the caller goes back to the BBS after the door.
    settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;
}

bool SetLineSpeed(int fd, speed_t speed) {
    termios settings{};
    // The current settings are read first, so that only the speed changes.
    if (tcgetattr(fd, &settings) != 0) return false;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

bool HasModemLines(int fd) {
    int bits = 0;
    return ioctl(fd, TIOCMGET, &bits) == 0;
}

bool CarrierDetect(int fd) {
    int bits = 0;
    if (ioctl(fd, TIOCMGET, &bits) != 0) return false;
    return (bits & TIOCM_CD) != 0;
}

void SetDtr(int fd, bool on) {
    // TIOCMBIS and TIOCMBIC change only the lines set in this mask, so RTS keeps its state.
    int bits = TIOCM_DTR;
    ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &bits);
}
