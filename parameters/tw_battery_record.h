// Record logic of the battery pages ("Battery", "Equalize", "Adv. battery 1", "Adv. Battery 2",
// "MPPT"): registers 10-37, the limits of each cell type and the ranges that follow other voltages.
#pragma once

#include "devices/tw_register_image.h"

constexpr int tw_battery_type_count = 9;
constexpr int tw_mppt_mode_count = 4;

// The cell type the device reports (register 10, low byte); the dialog never changes it.
int tw_cell_type(const TwRegisterImage& record);
// The battery type as the device reported it (register 33, low byte).
int tw_battery_type(const TwRegisterImage& record);

// Voltages (volts per cell) and cell counts a cell type allows.
struct tw_cell_limits {
    double low = 0;
    double high = 0;
    int min_cells = 0;
    int max_cells = 0;
};
// False for a cell type outside 0-3, which has no limits.
bool tw_cell_type_limits(int cell_type, tw_cell_limits& limits);

struct tw_voltage_range {
    double min = 0;
    double max = 0;
};
// The seven voltage ranges of a cell type. Four follow another voltage: absorption exit at least
// 0.05 V below absorption, float exit 0.05 V below float, cutoff recovery 0.05 V above cutoff, and
// equalize not below absorption. Computed in double precision without rounding.
struct tw_voltage_ranges {
    tw_voltage_range absorption, absorption_exit, float_voltage, float_exit, cutoff, cutoff_recovery,
        equalize;
};
// A range that comes out empty (a voltage at or beyond its cell type's limit) closes on the cell
// type's own limit: L for the exit voltages, U for the cutoff recovery and equalize voltages.
tw_voltage_ranges tw_dependent_ranges(const tw_cell_limits& limits, double absorption, double float_voltage,
                                      double cutoff);
tw_voltage_range tw_absorption_exit_range(const tw_cell_limits& limits, double absorption);
tw_voltage_range tw_float_exit_range(const tw_cell_limits& limits, double float_voltage);
tw_voltage_range tw_cutoff_recovery_range(const tw_cell_limits& limits, double cutoff);
tw_voltage_range tw_equalize_range(const tw_cell_limits& limits, double absorption);

// Every value of the five pages as their controls show it.
struct tw_battery_values {
    int battery_type = -1;  // choice selection: -1 for a type without an item
    int cells = 0;
    int capacity = 0;
    bool manual_equalize = false;
    double absorption_voltage = 0;
    int absorption_time = 0;
    double absorption_exit_voltage = 0;
    double float_voltage = 0;
    int float_exit_time = 0;
    double float_exit_voltage = 0;
    double cutoff_voltage = 0;
    double cutoff_recovery_voltage = 0;
    int cutoff_delay = 0;
    int temperature_coefficient_mv = 0;  // millivolts per cell and kelvin, whole numbers
    int current_limit = 0;
    bool cell_equalize = false;  // "Enabled": the equalize time is not 0
    double equalize_voltage = 0;
    int equalize_time = 0;
    int equalize_interval = 0;
    int mppt_mode = -1;  // choice selection
    int mpp_voltage = 0;
};
tw_battery_values read_tw_battery(const TwRegisterImage& record);

// The stores, one per page. The battery type is not stored (it is written on its own when chosen).
// "Battery": cells and capacity.
void write_tw_battery_page(const tw_battery_values& values, TwRegisterImage& image);
// "Equalize": 1 when ticked; unticked keeps the device's byte.
void write_tw_equalize_page(const tw_battery_values& values, TwRegisterImage& image);
// "Adv. battery 1": charge voltages and times, cutoff.
void write_tw_advanced_battery1(const tw_battery_values& values, TwRegisterImage& image);
// "Adv. Battery 2": without "Enabled" the equalize time and interval are written as 0.
void write_tw_advanced_battery2(const tw_battery_values& values, TwRegisterImage& image);
// "MPPT": a mode without a selection keeps the device's byte.
void write_tw_mppt(const tw_battery_values& values, TwRegisterImage& image);

// The float volts per cell and kelvin as whole millivolts, and back.
int tw_coefficient_to_mv(float volts);
float tw_mv_to_coefficient(int millivolts);
