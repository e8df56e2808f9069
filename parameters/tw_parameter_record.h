// The byte view of a charge controller's register image that the parameter pages work on, and the
// conversions they share. Plain C++: the pages only move these values into and out of their controls.
//
// Offsets are image bytes: register N lies at bytes 2N (low byte) and 2N + 1 (high byte).
#pragma once

#include <cstdint>
#include <string>

#include "devices/tw_register_image.h"

uint8_t image_byte(const TwRegisterImage& image, int offset);
void set_image_byte(TwRegisterImage& image, int offset, uint8_t value);
// The register at an even offset, low byte first.
uint16_t image_word(const TwRegisterImage& image, int offset);
void set_image_word(TwRegisterImage& image, int offset, uint16_t value);
// A 32-bit float over two registers, low word first (four bytes in little-endian order).
float image_float(const TwRegisterImage& image, int offset);
void set_image_float(TwRegisterImage& image, int offset, float value);

// floor(value x 10^digits + 0.5) / 10^digits: halves go up towards plus infinity.
double RoundToDigits(double value, int digits);

// Text fields of fixed width hold 8-bit characters, one byte each. The bytes up to the first zero
// byte, at most `width` of them.
std::string read_text_field(const TwRegisterImage& image, int offset, int width);
// Copies at most `width` bytes of `text` and pads the rest of the field with zero bytes.
void write_text_field(TwRegisterImage& image, int offset, int width, const std::string& text);
// The decimal number at the start of a text field, read as atoi reads it (leading blanks, a sign,
// digits up to the first other character; 0 without digits), never beyond the field. Saturates at
// the int range.
int read_decimal_field(const TwRegisterImage& image, int offset, int width);

// Choices whose item index is the stored value. The selection for a stored byte: the byte itself,
// or -1 (no item) when it lies outside the item list.
int choice_selection(int stored, int item_count);
// Stores the selection's low 8 bits; with no selection (-1) the byte keeps the value read from the
// device, so an unknown setting is never replaced by a made-up one.
void store_choice(TwRegisterImage& image, int offset, int selection);

// Voltages kept in tenths of a volt: the word / 10, and back as value x 10 + 0.5 truncated toward
// zero, low 16 bits.
double tenths_to_volts(uint16_t tenths);
uint16_t volts_to_tenths(double volts);

// A value's low 8 or 16 bits, as the one-byte and one-register fields keep it.
inline uint8_t low_bits(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}
inline uint16_t word_bits(int value) {
    return static_cast<uint16_t>(value & 0xFFFF);
}

// A flag byte: any value other than 0 is on; the pages write 1 for on.
inline bool flag_on(uint8_t byte) {
    return byte != 0;
}
inline uint8_t flag_byte(bool on) {
    return on ? 1 : 0;
}

// The slave address that a save gives the controller (register 38, low byte): block 1 carries it.
int tw_slave_address(const TwRegisterImage& image);
