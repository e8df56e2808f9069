// Word, byte and float access shared by both register images: one 16-bit word per register in host
// order; "low byte" is byte 2N of the image, reals span two registers with the low word first.
#pragma once

#include <cstdint>
#include <cstring>

#include "devices/packed_date_time.h"

namespace register_words {

inline uint8_t low_byte(const uint16_t* regs, int r) {
    return static_cast<uint8_t>(regs[r] & 0xFF);
}
inline uint8_t high_byte(const uint16_t* regs, int r) {
    return static_cast<uint8_t>(regs[r] >> 8);
}
inline void set_low_byte(uint16_t* regs, int r, uint8_t v) {
    regs[r] = static_cast<uint16_t>((regs[r] & 0xFF00) | v);
}
inline void set_high_byte(uint16_t* regs, int r, uint8_t v) {
    regs[r] = static_cast<uint16_t>((regs[r] & 0x00FF) | (v << 8));
}

inline float real(const uint16_t* regs, int r) {
    const uint32_t bits = static_cast<uint32_t>(regs[r]) | (static_cast<uint32_t>(regs[r + 1]) << 16);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}
inline void set_real(uint16_t* regs, int r, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    regs[r] = static_cast<uint16_t>(bits & 0xFFFF);
    regs[r + 1] = static_cast<uint16_t>(bits >> 16);
}

// Three registers as a PackedDateTime: year/month, day/hour, minute/second (low byte first).
inline PackedDateTime packed_time(const uint16_t* regs, int r) {
    PackedDateTime t;
    t.year = low_byte(regs, r);
    t.month = high_byte(regs, r);
    t.day = low_byte(regs, r + 1);
    t.hour = high_byte(regs, r + 1);
    t.minute = low_byte(regs, r + 2);
    t.second = high_byte(regs, r + 2);
    return t;
}
inline void set_packed_time(uint16_t* regs, int r, const PackedDateTime& t) {
    regs[r] = static_cast<uint16_t>(t.year | (t.month << 8));
    regs[r + 1] = static_cast<uint16_t>(t.day | (t.hour << 8));
    regs[r + 2] = static_cast<uint16_t>(t.minute | (t.second << 8));
}

}  // namespace register_words
