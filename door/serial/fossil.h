// The door's serial layer: nine operations over the FOSSIL driver, port DoorState.ComPort.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

bool FossilInit();                       // 04h, then 00h or 1Eh for DoorState.BaudRate
void FossilSend(std::string_view text);  // 01h once per byte
void FossilReadChar(uint8_t& ch);        // 03h, then 02h only when data is waiting
bool FossilCharReady();                  // 03h, line status bit 0
bool FossilCarrier();                    // 03h, modem status bit 7
void FossilLowerDtr();                   // 06h, AL = 0
void FossilFlushOutput();                // 08h
void FossilPurgeOutput();                // 09h
void FossilDeinit();                     // 05h

// Why FossilInit was false, in words for the sysop: what the driver looked for.
std::string FossilInitFailure();
