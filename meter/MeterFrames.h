// The one request the system sends to the meter and the layout of its reply.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/vcl/System.h"
#include "platform/win32/WinComm.h"

// Read Input Registers (function 4) of station 10, three registers from
// address 0. The last two bytes are the CRC-16/MODBUS of the first six, low
// byte first; the frame never changes, so its CRC is a constant.
constexpr std::array<Byte, 8> MeterRequest = {0x0A, 0x04, 0x00, 0x00, 0x00, 0x03, 0xB1, 0x70};

// Station, function, byte count, three registers, CRC.
constexpr int MeterReplyLength = 11;
constexpr Byte MeterStation = 0x0A;
constexpr Byte ReadInputRegisters = 0x04;
constexpr Byte ReplyByteCount = 6;
// Input register 1, high byte first: the level in tenths of a decibel.
constexpr int ReadingHighByte = 5;
constexpr int ReadingLowByte = 6;

// How long to wait for the reply on a line of these settings: 100 ms, or,
// where the line is too slow for that, the time the request and the reply
// need on the wire plus 50 ms.
DWORD MeterReplyWaitMilliseconds(const DCB& line);

// The frame becomes the request to the station: length 8, bytes written in
// index order. Station 10's is MeterRequest.
void BuildMeterRequest(TBytes& frame, Byte station = MeterStation);

// CRC-16/MODBUS of the first count bytes of frame.
std::uint16_t ModbusCrc(const TBytes& frame, int count);

// The reading a reply carries, 0 ... 65535: only an 11-byte reply of the
// station (10 unless named), function 4 and byte count 6 whose CRC is right.
// A two-wire RS-485 adapter hands back the request it sent before the reply;
// that exact echo at the start is skipped. Anything else carries no reading.
std::optional<int> MeterReading(const TBytes& reply, Byte station = MeterStation);
