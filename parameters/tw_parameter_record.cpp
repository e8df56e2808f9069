/*
 * Implements the byte view declared in the header. Every byte access goes through image_byte and
 * set_image_byte, which split an offset into a register index and a half. The word, text, decimal
 * and choice helpers are built on those two, while floats go straight to the image's real
 * accessors at offset / 2.
 */
#include "parameters/tw_parameter_record.h"

#include <climits>
#include <cmath>

#include "devices/c_number.h"

// Offset 5 reads register 2's high byte: 5 / 2 = 2 and 5 % 2 = 1.
uint8_t image_byte(const TwRegisterImage& image, int offset) {
    const uint16_t word = image.reg[offset / 2];
    return static_cast<uint8_t>(offset % 2 == 0 ? word & 0xFF : word >> 8);
}

void set_image_byte(TwRegisterImage& image, int offset, uint8_t value) {
    uint16_t& word = image.reg[offset / 2];
    // The other half of the word is masked in, so the neighbouring byte keeps its value.
    word = offset % 2 == 0 ? static_cast<uint16_t>((word & 0xFF00) | value)
                           : static_cast<uint16_t>((word & 0x00FF) | value << 8);
}

uint16_t image_word(const TwRegisterImage& image, int offset) {
    return static_cast<uint16_t>(image_byte(image, offset) | image_byte(image, offset + 1) << 8);
}

void set_image_word(TwRegisterImage& image, int offset, uint16_t value) {
    set_image_byte(image, offset, static_cast<uint8_t>(value & 0xFF));
    set_image_byte(image, offset + 1, static_cast<uint8_t>(value >> 8));
}

float image_float(const TwRegisterImage& image, int offset) {
    // An odd offset falls to the register below it, so offset 7 uses register 3.
    return image.real(offset / 2);
}

void set_image_float(TwRegisterImage& image, int offset, float value) {
    image.set_real(offset / 2, value);
}

double RoundToDigits(double value, int digits) {
    const double p = std::pow(10.0, digits);
    // With digits 1, 1.25 becomes floor(12.5 + 0.5) / 10 = 1.3, but -1.25 becomes floor(-12.0) /
    // 10 = -1.2.
    return std::floor(value * p + 0.5) / p;
}

std::string read_text_field(const TwRegisterImage& image, int offset, int width) {
    std::string text;
    for (int i = 0; i < width; ++i) {
        const uint8_t b = image_byte(image, offset + i);
        if (b == 0) {
            break;
        }
        text += static_cast<char>(b);
    }
    return text;
}

void write_text_field(TwRegisterImage& image, int offset, int width, const std::string& text) {
    for (int i = 0; i < width; ++i) {
        // Bytes past the text's end are written as zero, so a shorter text leaves no old
        // characters behind.
        const uint8_t b = static_cast<size_t>(i) < text.size() ? static_cast<uint8_t>(text[i]) : 0;
        set_image_byte(image, offset + i, b);
    }
}

int read_decimal_field(const TwRegisterImage& image, int offset, int width) {
    const long value = c_atol(read_text_field(image, offset, width));
    // The long result is clamped before narrowing, since long can be wider than int.
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

int choice_selection(int stored, int item_count) {
    return stored >= 0 && stored < item_count ? stored : -1;
}

void store_choice(TwRegisterImage& image, int offset, int selection) {
    if (selection >= 0) {
        set_image_byte(image, offset, low_bits(selection));
    }
}

double tenths_to_volts(uint16_t tenths) {
    return tenths / 10.0;
}

uint16_t volts_to_tenths(double volts) {
    // 12.25 V gives 122.5 + 0.5 = 123 tenths.
    return static_cast<uint16_t>(double_to_int_trunc(volts * 10 + 0.5) & 0xFFFF);
}

int tw_slave_address(const TwRegisterImage& image) {
    return image_byte(image, 76);
}
