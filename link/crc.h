// CRC of Modbus RTU frames. Plain functions over byte arrays: no toolkit, no I/O.
#pragma once

#include <cstdint>

// CRC-16 of Modbus RTU (start 0xFFFF, reflected polynomial 0xA001); lengths are 8-bit.
uint16_t crc16(const unsigned char* data, unsigned char length);
// `length` when the last two bytes (low byte first) hold the CRC of the bytes before them, else -1.
int check_crc(const unsigned char* frame, int length);
// Writes the CRC behind the first `length` bytes (the buffer needs room for two more); returns length + 2.
int append_crc(unsigned char* frame, int length);
