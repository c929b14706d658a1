// Terminal and serial-device settings for the caller's line: raw 8N1, the FOSSIL rate
// codes, and the modem lines (DCD in, DTR out) where the device has them.
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

// Function 00h: the rate in bits 7-5 of AL (000 = 19200, 001 = 38400, 010 = 300 ... 111 = 9600).
speed_t SpeedFromRateCode(uint8_t al);
// Function 1Eh: CL 00h-08h = 110 to 19200, 81h = 38400, 82h = 57600, 84h = 115200, and
// this driver's own 85h = 230400, 86h = 460800, 87h = 921600; empty for a code without a
// Linux rate (the line then keeps its speed).
std::optional<speed_t> SpeedFromExtendedCode(uint8_t cl);

// Raw bytes, 8 data bits, no parity, one stop bit, receiver on, modem lines not needed to
// open or read (CLOCAL; carrier is read from DCD by the driver itself), no hang-up on
// close (HUPCL off).
void MakeRaw8N1(termios& settings);
bool SetLineSpeed(int fd, speed_t speed);

// TIOCMGET works: a real serial port (pseudo-terminals have no modem lines).
bool HasModemLines(int fd);
bool CarrierDetect(int fd);  // DCD; false when it cannot be read
void SetDtr(int fd, bool on);
