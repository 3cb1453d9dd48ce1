// The one request the system sends to the meter and the layout of its reply.
#pragma once

#include <array>

#include "../platform/vcl/System.h"

// Read Input Registers (function 4) of station 10, three registers from
// address 0. The last two bytes are the CRC-16/MODBUS of the first six, low
// byte first; the frame never changes, so the CRC is never computed.
constexpr std::array<Byte, 8> MeterRequest = {0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70};

// Station, function, byte count, three registers, CRC.
constexpr int MeterReplyLength = 11;
// Input register 1, high byte first: the level in tenths of a decibel.
constexpr int ReadingHighByte = 5;
constexpr int ReadingLowByte = 6;

// Frame becomes the request: length 8, bytes written in index order.
void BuildMeterRequest(TBytes& Frame);

// The length is the only test a reply must pass; no byte is compared with
// what it should hold.
bool IsMeterReply(const TBytes& Reply);

// The reading of a reply that passed IsMeterReply: 0 ... 65535.
int ReplyReading(const TBytes& Reply);
