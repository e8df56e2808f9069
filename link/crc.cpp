/*
 * Computes the Modbus RTU CRC-16 of a byte run, checks that a frame ends with the CRC of its other
 * bytes, and writes such a CRC behind a frame.
 */
#include "link/crc.h"

uint16_t crc16(const unsigned char* data, unsigned char length) {
    uint16_t crc = 0xFFFF;
    for (unsigned i = 0; i < length; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit) {
            // Shifts one bit out and applies the reflected polynomial when that bit was 1.
            crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : static_cast<uint16_t>(crc >> 1);
        }
    }
    return crc;
}

int check_crc(const unsigned char* frame, int length) {
    if (length < 2) {
        return -1;
    }
    const uint16_t crc = crc16(frame, static_cast<unsigned char>(length - 2));
    // The stored CRC is read low byte first: CRC 0x1234 matches final bytes 0x34, 0x12.
    return crc == frame[length - 2] + 256 * frame[length - 1] ? length : -1;
}

int append_crc(unsigned char* frame, int length) {
    const uint16_t crc = crc16(frame, static_cast<unsigned char>(length));
    frame[length & 0xFF] = static_cast<unsigned char>(crc & 0xFF);
    frame[(length + 1) & 0xFF] = static_cast<unsigned char>(crc >> 8);
    return length + 2;
}
