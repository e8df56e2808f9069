/*
 * Locates each output's 8-byte block from image byte 370 and converts its mode, inverted flag,
 * voltages and hold time. The reconnect mode is a single byte at 494 with its own read and write.
 * tw_output_enables_for maps a mode selection to the controls that mode uses, which the output
 * pages apply.
 */
#include "parameters/tw_output_record.h"

#include <cstdint>

#include "parameters/tw_parameter_record.h"

namespace {

// Each block holds the mode byte, the inverted byte, two voltage words and the hold time, at the
// offsets listed below.
constexpr int first_output_block = 370;  // image byte of output 1's block
constexpr int output_block_bytes = 8;
// Offsets inside a block.
constexpr int mode = 0, inverted = 1, on_voltage = 2, off_voltage = 4, hold_time = 6;

constexpr int reconnect_mode = 494;

// Example: output 1 starts at 370, output 3 at 386 and output 4 at 394. The formula does no range
// check, so `output` must be 1 to 4.
int block(int output) {
    return first_output_block + output_block_bytes * (output - 1);
}

}  // namespace

int tw_output_mode_count(int output) {
    // Any output number above 2 gets the six modes without pwm.
    return output <= 2 ? 8 : 6;
}

tw_output_values read_tw_output(const TwRegisterImage& record, int output) {
    const int b = block(output);
    tw_output_values v;
    v.mode = choice_selection(image_byte(record, b + mode), tw_output_mode_count(output));
    v.inverted = flag_on(image_byte(record, b + inverted));
    // The on and off voltages are words holding tenths of a volt.
    v.on_voltage = tenths_to_volts(image_word(record, b + on_voltage));
    v.off_voltage = tenths_to_volts(image_word(record, b + off_voltage));
    // Read as one byte here but written as a word by write_tw_output.
    v.hold_time = image_byte(record, b + hold_time);
    return v;
}

void write_tw_output(const tw_output_values& v, int output, TwRegisterImage& image) {
    const int b = block(output);
    store_choice(image, b + mode, v.mode);
    set_image_byte(image, b + inverted, flag_byte(v.inverted));
    set_image_word(image, b + on_voltage, volts_to_tenths(v.on_voltage));
    set_image_word(image, b + off_voltage, volts_to_tenths(v.off_voltage));
    set_image_word(image, b + hold_time, word_bits(v.hold_time));
}

int read_tw_reconnect_mode(const TwRegisterImage& record) {
    return choice_selection(image_byte(record, reconnect_mode), tw_reconnect_mode_count);
}

void write_tw_reconnect_mode(int selection, TwRegisterImage& image) {
    store_choice(image, reconnect_mode, selection);
}

// The four flags are in the struct's order: inverted, on voltage, off voltage, hold time. For
// example, modes 2 and 3 enable everything except hold time.
bool tw_output_enables_for(int m, tw_output_enables& e) {
    switch (m) {
        case 0:  // "Disabled"
            e = {false, false, false, false};
            return true;
        case 1:  // "Brake"
            e = {true, true, false, true};
            return true;
        case 2:  // "Battery voltage"
        case 3:  // "Input voltage"
            e = {true, true, true, false};
            return true;
        case 4:  // "Charge mode"
        case 5:  // "Error state"
        case 6:  // "Light dimming pwm"
        case 7:  // "Diversion pwm"
            e = {true, false, false, false};
            return true;
        // This covers -1 (no selection) and any value above 7.
        default:
            return false;
    }
}
