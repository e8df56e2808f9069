/*
 * Locates each input's eight-byte block in the register image and converts the block's mode, flag,
 * current and two levels between bytes and page values. It also holds the mode enable rules and
 * the level check that the input pages call.
 */
#include "parameters/tw_input_record.h"

#include <cstdint>

#include "devices/c_number.h"
#include "parameters/tw_parameter_record.h"

namespace {

constexpr int first_input_block = 402;  // image byte of input 1's block
constexpr int input_block_bytes = 8;
// Offsets inside a block; byte 3 belongs to no control.
constexpr int mode = 0, inverted = 1, min_current = 2, high_level = 4, low_level = 6;

// Input 1 starts at 402, input 3 at 402 + 8 * 2 = 418 and input 4 at 426, so the four blocks fill
// bytes 402 to 433.
int block(int input) {
    return first_input_block + input_block_bytes * (input - 1);
}

}  // namespace

int tw_input_min_current_max(int input) {
    return input == 2 ? 100 : 30;
}

tw_input_values read_tw_input(const TwRegisterImage& record, int input) {
    const int b = block(input);
    tw_input_values v;
    v.mode = choice_selection(image_byte(record, b + mode), tw_input_mode_count);
    v.inverted = flag_on(image_byte(record, b + inverted));
    v.min_current = image_byte(record, b + min_current);
    // A stored word of 25 reads as 2.5 V.
    v.high_level = tenths_to_volts(image_word(record, b + high_level));
    v.low_level = tenths_to_volts(image_word(record, b + low_level));
    return v;
}

void write_tw_input(const tw_input_values& v, int input, TwRegisterImage& image) {
    const int b = block(input);
    store_choice(image, b + mode, v.mode);
    set_image_byte(image, b + inverted, flag_byte(v.inverted));
    // Only the low 8 bits of the minimum current reach its byte; the spin ranges keep the value at
    // 100 or below.
    set_image_byte(image, b + min_current, low_bits(v.min_current));
    set_image_word(image, b + high_level, volts_to_tenths(v.high_level));
    set_image_word(image, b + low_level, volts_to_tenths(v.low_level));
}

bool tw_input_enables_for(int m, tw_input_enables& e) {
    switch (m) {
        case 0:  // "Disabled"
        case 6:  // the four current sensors
        case 7:
        case 8:
        case 9:
            e = {false, false, false, false};
            return true;
        case 1:  // cell protection OVP, LVP
        case 2:
        case 4:  // motion detector
        case 5:  // alarm message
            e = {true, true, true, false};
            return true;
        case 3:  // "Adj charge current"
            e = {true, true, true, true};
            return true;
        default:
            return false;
    }
}

int tw_first_reversed_input(const double high[tw_input_count], const double low[tw_input_count]) {
    for (int k = 0; k < tw_input_count; ++k) {
        // The comparison is strict, so equal levels pass. Only the first reversed input is
        // reported, even if later ones are reversed too.
        if (low[k] > high[k]) {
            return k + 1;
        }
    }
    return 0;
}

std::string tw_input_level_message(int input) {
    return c_format("Parameter Error: In %d High Level Voltage is lower than In %d low Level Voltage", input,
                    input);
}
