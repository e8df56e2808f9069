// Record logic of the "Lighting" page: registers 43-49 (image bytes 86-98; byte 99 is not used).
#pragma once

#include "devices/tw_register_image.h"

constexpr int tw_lighting_mode_count = 3;

struct tw_lighting_values {
    int mode = -1;  // choice selection, -1 for a byte without an item
    int power_full = 0;
    int power_reduced = 0;
    int solar_light_on = 0;
    int solar_light_off = 0;
    int reduction_start_hour = 0;
    int reduction_start_minute = 0;
    int reduction_stop_hour = 0;
    int reduction_stop_minute = 0;
    int dim_speed = 0;
    int on_time_full = 0;
    bool auto_midnight = false;
};
tw_lighting_values read_tw_lighting(const TwRegisterImage& record);
// A mode without a selection keeps the device's byte.
void write_tw_lighting(const tw_lighting_values& values, TwRegisterImage& image);

// The reduction minutes move in steps of 10: a remainder of 1-4 goes up to the next multiple of 10,
// one of 5-9 down to the one below (so one arrow step from a multiple of 10 lands on the next one).
int tw_snap_reduction_minute(int minute);
