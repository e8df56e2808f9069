// The bytes of a function 16 (write multiple registers) request. Plain functions: no toolkit, no I/O.
#pragma once

#include <cstdint>
#include <vector>

// The request from the slave address on, without Modbus TCP header or CRC: slave, 16, start, count,
// byte count (2 x count) and the values, each high byte first. `out` needs 7 + 2 x count bytes; returns
// that length.
int write_registers_request(unsigned char* out, uint8_t slave, uint16_t start, uint16_t count,
                            const uint16_t* values);

// The same request as a whole RTU frame, its CRC behind it (low byte first): what goes on the wire
// of a serial line or an RS485 converter. At most 123 registers (an RTU frame's 8-bit length).
std::vector<unsigned char> rtu_write_registers_frame(uint8_t slave, uint16_t start, uint16_t count,
                                                     const uint16_t* values);
