// Record logic of the "Local bus" page: the controller's RS485 settings in registers 38-41 (image bytes
// 76-82; byte 83 is not used).
#pragma once

#include "devices/tw_register_image.h"

constexpr int tw_master_mode_count = 2;
constexpr int tw_baud_rate_count = 8;
constexpr int tw_parity_count = 3;
constexpr int tw_stop_bit_count = 2;

// Choices hold their selection, -1 for a byte without an item.
struct tw_local_bus_values {
    int master_mode = -1;
    int bms_current = 0;
    int slave_address = 0;
    int controller_count = 0;
    int baud_rate = -1;
    int parity = -1;
    int stop_bits = -1;  // item 0 is one stop bit: the byte is the selection + 1
};
tw_local_bus_values read_tw_local_bus(const TwRegisterImage& record);
// A choice without a selection keeps the device's byte.
void write_tw_local_bus(const tw_local_bus_values& values, TwRegisterImage& image);
