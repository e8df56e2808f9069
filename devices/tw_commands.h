// The charge controller's command register and the codes written to it: the menu's output commands,
// the series behind a parameter save, the battery-type code and the firmware dialog's bootloader entry.
#pragma once

// Holding register 245: one code (0-255) per function 16 write of this register alone, high byte 0.
constexpr int COMMAND_REGISTER = 245;

// The named codes.
enum tw_command_code : int {
    CMD_ENTER_BOOTLOADER = 9,  // into the serial bootloader (the firmware dialog, on its own link)
    // The output commands of the main window's menus.
    CMD_LOAD_OUTPUT_ON = 12,
    CMD_LOAD_OUTPUT_OFF = 13,
    CMD_LOAD_OUTPUT_USER = 14,
    CMD_OUTPUT1_ON = 15,
    CMD_OUTPUT1_OFF = 16,
    CMD_OUTPUT2_ON = 17,
    CMD_OUTPUT2_OFF = 18,
    CMD_OUTPUT3_ON = 19,
    CMD_OUTPUT3_OFF = 20,
    CMD_OUTPUT4_ON = 21,
    CMD_OUTPUT4_OFF = 22,
};

namespace tw_command {
// Sent after the register blocks of a parameter save, in exactly this order; the program gives them no
// meaning of its own.
constexpr int save_series[] = {1, 4, 5, 7, 8, 23, 24, 25, 6};
// Makes the controller act on its battery type: sent right after a new type was taken.
constexpr int take_battery_type = 6;
}  // namespace tw_command
