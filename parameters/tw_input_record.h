// Record logic of the input pages: the blocks of inputs 1 to 4 (registers 201-216, four registers
// each), the enable rules of the input modes and the check of the detection levels.
#pragma once

#include <string>

#include "devices/tw_register_image.h"

constexpr int tw_input_count = 4;
constexpr int tw_input_mode_count = 10;

// Upper limit of the minimum current: 100 on input 2, 30 on the others (the lower limit is 1).
int tw_input_min_current_max(int input);

// One input as its page shows it; `mode` is the choice selection, -1 for a byte without an item.
struct tw_input_values {
    int mode = -1;
    bool inverted = false;
    double high_level = 0;  // volts; the register holds tenths
    double low_level = 0;
    int min_current = 0;
};
// `input` is 1 to 4. The high byte of the block's second register is neither read nor written.
tw_input_values read_tw_input(const TwRegisterImage& record, int input);
// A mode without a selection keeps the device's byte.
void write_tw_input(const tw_input_values& values, int input, TwRegisterImage& image);

// Which of an input's controls its mode enables. False for no selection: the controls keep their
// state.
struct tw_input_enables {
    bool inverted = false;
    bool high_level = false;
    bool low_level = false;
    bool min_current = false;
};
bool tw_input_enables_for(int mode, tw_input_enables& enables);

// The first input (1-4) whose low level lies above its high level, 0 when every input passes.
int tw_first_reversed_input(const double high[tw_input_count], const double low[tw_input_count]);
// The refusal of that input's levels.
std::string tw_input_level_message(int input);
