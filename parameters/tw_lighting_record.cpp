/*
 * Converts the "Lighting" page's fields between the register image and a tw_lighting_values, and
 * snaps the reduction minutes to steps of 10. read_tw_lighting takes each field from its fixed
 * image byte, and write_tw_lighting puts the fields back through low_bits, word_bits and
 * flag_byte. The mode goes through choice_selection and store_choice, so a byte outside the three
 * items reads as -1 and is then left as it is.
 */
#include "parameters/tw_lighting_record.h"

#include <cstdint>

#include "parameters/tw_parameter_record.h"

namespace {

// Image bytes of the fields. The four time bytes lie as start hour, stop hour, start minute, stop
// minute.
constexpr int auto_midnight = 86;
constexpr int power_full = 87;
constexpr int power_reduced = 88;
constexpr int solar_light_on = 89;
constexpr int solar_light_off = 90;
constexpr int start_hour = 91;
constexpr int stop_hour = 92;
constexpr int start_minute = 93;
constexpr int stop_minute = 94;
constexpr int dim_speed = 95;
constexpr int on_time_full = 96;
constexpr int lighting_mode = 98;

}  // namespace

tw_lighting_values read_tw_lighting(const TwRegisterImage& record) {
    tw_lighting_values v;
    // With tw_lighting_mode_count 3, only bytes matching items 0 to 2 give a selection.
    v.mode = choice_selection(image_byte(record, lighting_mode), tw_lighting_mode_count);
    v.power_full = image_byte(record, power_full);
    v.power_reduced = image_byte(record, power_reduced);
    v.solar_light_on = image_byte(record, solar_light_on);
    v.solar_light_off = image_byte(record, solar_light_off);
    v.reduction_start_hour = image_byte(record, start_hour);
    v.reduction_start_minute = image_byte(record, start_minute);
    v.reduction_stop_hour = image_byte(record, stop_hour);
    v.reduction_stop_minute = image_byte(record, stop_minute);
    v.dim_speed = image_byte(record, dim_speed);
    // This is the only field read as a word starting at its byte; all the others are single bytes.
    v.on_time_full = image_word(record, on_time_full);
    v.auto_midnight = flag_on(image_byte(record, auto_midnight));
    return v;
}

void write_tw_lighting(const tw_lighting_values& v, TwRegisterImage& image) {
    store_choice(image, lighting_mode, v.mode);
    set_image_byte(image, power_full, low_bits(v.power_full));
    set_image_byte(image, power_reduced, low_bits(v.power_reduced));
    set_image_byte(image, solar_light_on, low_bits(v.solar_light_on));
    set_image_byte(image, solar_light_off, low_bits(v.solar_light_off));
    set_image_byte(image, start_hour, low_bits(v.reduction_start_hour));
    set_image_byte(image, start_minute, low_bits(v.reduction_start_minute));
    set_image_byte(image, stop_hour, low_bits(v.reduction_stop_hour));
    set_image_byte(image, stop_minute, low_bits(v.reduction_stop_minute));
    set_image_byte(image, dim_speed, low_bits(v.dim_speed));
    // Written back as a word through word_bits, matching the read above.
    set_image_word(image, on_time_full, word_bits(v.on_time_full));
    set_image_byte(image, auto_midnight, flag_byte(v.auto_midnight));
}

// Example: 37 has remainder 7 and gives 30, 33 has remainder 3 and gives 40, and 40 stays 40. From
// 40, one arrow step up gives 41 and snaps to 50, and one step down gives 39 and snaps to 30. A
// negative minute has a remainder of 0 or below in C++, so it passes through both tests and comes
// back unchanged.
int tw_snap_reduction_minute(int minute) {
    const int r = minute % 10;
    if (r >= 5) {
        return minute - r;
    }
    if (r >= 1) {
        return minute - r + 10;
    }
    return minute;
}
