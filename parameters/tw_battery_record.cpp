/*
 * Converts the battery fields between a register image and tw_battery_values, and derives voltage
 * ranges from a per-cell-type table. read_tw_battery decodes every field at fixed byte offsets
 * into the image. Each of the five write functions encodes only its own page's fields, so storing
 * one page leaves the rest of the working image as it was. The range helpers combine a table row,
 * a fixed 0.05 V gap and the voltage a range follows. An empty span closes on the table's limit.
 */
#include "parameters/tw_battery_record.h"

#include <cmath>
#include <cstdint>

#include "parameters/tw_parameter_record.h"

namespace {

// Image bytes of the fields.
constexpr int cell_type = 20;
// Float fields sit four bytes apart (30, 34, … 58) and word fields two apart (24, 26, 28).
constexpr int current_limit = 21;
constexpr int equalize_interval = 22;
constexpr int cutoff_delay = 23;
constexpr int absorption_time = 24;
constexpr int float_exit_time = 26;
constexpr int equalize_time = 28;
constexpr int absorption_voltage = 30;
constexpr int absorption_exit_voltage = 34;
constexpr int float_voltage = 38;
constexpr int float_exit_voltage = 42;
constexpr int equalize_voltage = 46;
constexpr int cutoff_voltage = 50;
constexpr int cutoff_recovery_voltage = 54;
constexpr int temperature_coefficient = 58;
constexpr int battery_type = 66;
constexpr int battery_cells = 67;
constexpr int battery_capacity = 68;
constexpr int manual_equalize = 71;
constexpr int mppt_mode = 74;
constexpr int mpp_voltage = 75;

// Example: an absorption of 3.60 V caps absorption exit at 3.55 V, and a cutoff of 2.00 V starts
// cutoff recovery at 2.05 V.
constexpr double voltage_gap = 0.05;

// One row per cell type, indexed by type: volts-per-cell low and high, then the allowed cell
// counts.
struct cell_row {
    double low, high;
    int min_cells, max_cells;
};
constexpr cell_row cell_rows[] = {
    {1.50, 2.56, 6, 24},
    {2.50, 3.80, 4, 16},
    {2.50, 4.00, 4, 16},
    {0.80, 2.00, 10, 40},
};

// Ranges bounded below by the cell type's limit: empty ones close on that limit.
tw_voltage_range above_limit(double low, double max) {
    // Example: low 2.50 and max 2.45 give {2.50, 2.50} rather than an inverted range.
    return {low, max < low ? low : max};
}

// Ranges bounded above by the cell type's limit.
tw_voltage_range below_limit(double min, double high) {
    // Example: min 3.85 and high 3.80 give {3.80, 3.80}.
    return {min > high ? high : min, high};
}

}  // namespace

int tw_cell_type(const TwRegisterImage& record) {
    return image_byte(record, cell_type);
}

int tw_battery_type(const TwRegisterImage& record) {
    return image_byte(record, battery_type);
}

// The table has four rows, so types 0 to 3 succeed; any other type returns false and leaves limits
// untouched.
bool tw_cell_type_limits(int type, tw_cell_limits& limits) {
    if (type < 0 || type >= static_cast<int>(sizeof cell_rows / sizeof cell_rows[0])) {
        return false;
    }
    const cell_row& row = cell_rows[type];
    limits.low = row.low;
    limits.high = row.high;
    limits.min_cells = row.min_cells;
    limits.max_cells = row.max_cells;
    return true;
}

tw_voltage_range tw_absorption_exit_range(const tw_cell_limits& limits, double absorption) {
    return above_limit(limits.low, absorption - voltage_gap);
}

tw_voltage_range tw_float_exit_range(const tw_cell_limits& limits, double float_v) {
    return above_limit(limits.low, float_v - voltage_gap);
}

tw_voltage_range tw_cutoff_recovery_range(const tw_cell_limits& limits, double cutoff) {
    return below_limit(cutoff + voltage_gap, limits.high);
}

tw_voltage_range tw_equalize_range(const tw_cell_limits& limits, double absorption) {
    return below_limit(absorption, limits.high);
}

// Absorption, float and cutoff get the whole table span. Equalize starts at the absorption voltage
// itself, with no gap.
tw_voltage_ranges tw_dependent_ranges(const tw_cell_limits& limits, double absorption, double float_v,
                                      double cutoff) {
    tw_voltage_ranges r;
    const tw_voltage_range full{limits.low, limits.high};
    r.absorption = full;
    r.absorption_exit = tw_absorption_exit_range(limits, absorption);
    r.float_voltage = full;
    r.float_exit = tw_float_exit_range(limits, float_v);
    r.cutoff = full;
    r.cutoff_recovery = tw_cutoff_recovery_range(limits, cutoff);
    r.equalize = tw_equalize_range(limits, absorption);
    return r;
}

// NaN becomes 0. Values beyond ±1 000 000 mV, including infinities, are clamped before lround.
// Otherwise the value rounds half away from zero; for example, -0.0035 V becomes -3.5 mV and then
// -4.
int tw_coefficient_to_mv(float volts) {
    const double mv = static_cast<double>(volts) * 1000.0;
    if (std::isnan(mv)) {
        return 0;
    }
    // Far beyond what the spin holds (-10 to 0); bounded so that the rounding stays defined.
    if (mv > 1e6) {
        return 1000000;
    }
    if (mv < -1e6) {
        return -1000000;
    }
    return static_cast<int>(std::lround(mv));
}

// Example: -4 becomes -0.004f, so the stored float carries whole millivolts only.
float tw_mv_to_coefficient(int millivolts) {
    return static_cast<float>(millivolts / 1000.0);
}

// Both choice fields go through choice_selection with their item counts.
tw_battery_values read_tw_battery(const TwRegisterImage& record) {
    tw_battery_values v;
    v.battery_type = choice_selection(image_byte(record, battery_type), tw_battery_type_count);
    v.cells = image_byte(record, battery_cells);
    v.capacity = image_word(record, battery_capacity);
    v.manual_equalize = flag_on(image_byte(record, manual_equalize));
    v.absorption_voltage = image_float(record, absorption_voltage);
    v.absorption_time = image_word(record, absorption_time);
    v.absorption_exit_voltage = image_float(record, absorption_exit_voltage);
    v.float_voltage = image_float(record, float_voltage);
    v.float_exit_time = image_word(record, float_exit_time);
    v.float_exit_voltage = image_float(record, float_exit_voltage);
    v.cutoff_voltage = image_float(record, cutoff_voltage);
    v.cutoff_recovery_voltage = image_float(record, cutoff_recovery_voltage);
    v.cutoff_delay = image_byte(record, cutoff_delay);
    v.temperature_coefficient_mv = tw_coefficient_to_mv(image_float(record, temperature_coefficient));
    v.current_limit = image_byte(record, current_limit);
    v.equalize_voltage = image_float(record, equalize_voltage);
    v.equalize_time = image_word(record, equalize_time);
    // There is no separate enable byte: "Enabled" is derived from a nonzero equalize time.
    v.cell_equalize = v.equalize_time != 0;
    v.equalize_interval = image_byte(record, equalize_interval);
    v.mppt_mode = choice_selection(image_byte(record, mppt_mode), tw_mppt_mode_count);
    v.mpp_voltage = image_byte(record, mpp_voltage);
    return v;
}

void write_tw_battery_page(const tw_battery_values& v, TwRegisterImage& image) {
    set_image_byte(image, battery_cells, low_bits(v.cells));
    set_image_word(image, battery_capacity, word_bits(v.capacity));
}

void write_tw_equalize_page(const tw_battery_values& v, TwRegisterImage& image) {
    if (v.manual_equalize) {
        set_image_byte(image, manual_equalize, 1);
    }
}

void write_tw_advanced_battery1(const tw_battery_values& v, TwRegisterImage& image) {
    set_image_float(image, absorption_voltage, static_cast<float>(v.absorption_voltage));
    set_image_word(image, absorption_time, word_bits(v.absorption_time));
    set_image_float(image, absorption_exit_voltage, static_cast<float>(v.absorption_exit_voltage));
    set_image_float(image, float_voltage, static_cast<float>(v.float_voltage));
    set_image_word(image, float_exit_time, word_bits(v.float_exit_time));
    set_image_float(image, float_exit_voltage, static_cast<float>(v.float_exit_voltage));
    set_image_float(image, cutoff_voltage, static_cast<float>(v.cutoff_voltage));
    set_image_float(image, cutoff_recovery_voltage, static_cast<float>(v.cutoff_recovery_voltage));
    set_image_byte(image, cutoff_delay, low_bits(v.cutoff_delay));
}

// The coefficient goes back to volts through tw_mv_to_coefficient, undoing the conversion
// read_tw_battery applied.
void write_tw_advanced_battery2(const tw_battery_values& v, TwRegisterImage& image) {
    set_image_float(image, temperature_coefficient, tw_mv_to_coefficient(v.temperature_coefficient_mv));
    set_image_byte(image, current_limit, low_bits(v.current_limit));
    set_image_float(image, equalize_voltage, static_cast<float>(v.equalize_voltage));
    set_image_word(image, equalize_time, v.cell_equalize ? word_bits(v.equalize_time) : 0);
    set_image_byte(image, equalize_interval, v.cell_equalize ? low_bits(v.equalize_interval) : 0);
}

void write_tw_mppt(const tw_battery_values& v, TwRegisterImage& image) {
    store_choice(image, mppt_mode, v.mppt_mode);
    set_image_byte(image, mpp_voltage, low_bits(v.mpp_voltage));
}
