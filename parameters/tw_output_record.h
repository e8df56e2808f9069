// Record logic of the output pages: the load output's reconnect mode (register 247, low byte) and the
// blocks of outputs 1 to 4 (registers 185-200, four registers each).
#pragma once

#include "devices/tw_register_image.h"

constexpr int tw_output_count = 4;
constexpr int tw_reconnect_mode_count = 2;

// Modes of output 1 and 2: 0-7; outputs 3 and 4 have no pwm modes (0-5).
int tw_output_mode_count(int output);

// One output as its page shows it; `mode` is the choice selection, -1 for a byte without an item.
struct tw_output_values {
    int mode = -1;
    bool inverted = false;
    double on_voltage = 0;  // volts; the register holds tenths
    double off_voltage = 0;
    int hold_time = 0;  // the low byte of its register
};
// `output` is 1 to 4.
tw_output_values read_tw_output(const TwRegisterImage& record, int output);
// Writes the whole block; the hold-time register gets a high byte of 0. A mode without a selection
// keeps the device's byte.
void write_tw_output(const tw_output_values& values, int output, TwRegisterImage& image);

// Selection of the reconnect mode; its store changes only the low byte of register 247.
int read_tw_reconnect_mode(const TwRegisterImage& record);
void write_tw_reconnect_mode(int selection, TwRegisterImage& image);

// Which of an output's controls its mode enables. False for no selection: the controls keep their
// state.
struct tw_output_enables {
    bool inverted = false;
    bool on_voltage = false;
    bool off_voltage = false;
    bool hold_time = false;
};
bool tw_output_enables_for(int mode, tw_output_enables& enables);
