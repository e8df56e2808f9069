// The values of a charge-controller record and the one table that says, per value, where it sits,
// its text, and how the CSV line, the SQL row (table `tarnwell`) and the value pages carry it. The rows
// stand in the order of the CSV line and of the SQL row. To log one more value: add it here (its
// enumerator and its row); to show it, give it a box on a value page.
#pragma once

#include <cstdint>
#include <string>

#include "devices/record_fields.h"
#include "devices/tw_register_image.h"
#include "devices/tw_texts.h"

enum class tw_value : uint8_t {
    date,
    time,
    station_id,
    charger_mode,
    u_bat,
    i_in,
    i_out,
    i_bat,
    u_in,
    bat_temp,
    u_absorption,
    u_absorption_exit,
    u_float,
    u_float_exit,
    u_cutoff,
    u_cutoff_recovery,
    u_equalize,
    i_limit_bat,
    ah_counter,
    pwm,
    mpp_pwm,
    gps_latitude,
    gps_longitude,
    gps_altitude,
    p_in_act,
    p_out_act,
    p_in_last_day,
    p_out_last_day,
    p_in_total,
    p_out_total,
    output_state,
    input,  // Input1 .. Input4
    internal_temp,
    internal_temp_err,
    hvp_bat_error,
    lvp_bat_error,
    uvp_bat_error,
    i_limit_warn,
    clvp_cell_err,
    covp_cell_err,
    hiv_input_err,
    temp_sensor_bat_err,
    temp_bat_err,
    communication_err,
    reset_status,
    sl_current_led_pwm,
    sl_bat_mode,
    div_pwm_out,
    u_cell,  // U_cell1 .. U_cell16
};

namespace tw_table {
using namespace field_form;
using v = tw_value;
namespace reg = tw_reg;

// The columns' definitions as the schema spells them (some with a blank after "int").
constexpr const char* int1 = "int(1) NOT NULL default '0'";
constexpr const char* int_3 = "int (3) NOT NULL default '0'";
constexpr const char* int4 = "int(4) NOT NULL default '0'";
constexpr const char* int5 = "int(5) NOT NULL default '0'";
constexpr const char* int7 = "int(7) NOT NULL default '0'";
constexpr const char* coordinate = "varchar(20) NOT NULL default '0.00000000'";

// An error or warning flag: a byte, 1 when it is not 0 in both logs, a BOOLEAN column.
constexpr record_field error_flag(tw_value key, int reg, encoding half, const char* csv_name,
                                  const char* sql_column) {
    return field(key, reg, half, flag).csv(csv_name).sql(sql_column, boolean_column);
}

// clang-format off
inline constexpr record_field rows[] = {
    field(v::date, reg::reception_time, packed_time, date_text)
        .csv("Date", read_date).sql("date", date_column).quoted(),
    field(v::time, reg::reception_time, packed_time, time_text)
        .csv("Time", read_time).sql("time", time_column).quoted(),
    field(v::station_id, reg::station_id, bytes, tw_forms::station_id_hex)
        .csv("Device_id", not_read).sql("Station_ID", id_column).quoted(),
    // A code: its name on the page, the number in the logs; only "0" to "5" read back.
    field(v::charger_mode, reg::charger_mode, low_byte, tw_forms::charger_mode_name).logged_as(decimal)
        .csv("Charger_mode", read_code<'5'>).sql("Charger_Mode", int1),
    field(v::u_bat, reg::u_bat, real, fixed2).csv("U_bat").sql("U_bat", float_column),
    field(v::i_in, reg::i_in, real, fixed1).csv("I_in").sql("I_in", float_column),
    field(v::i_out, reg::i_out, real, fixed1).csv("I_out").sql("I_out", float_column),
    field(v::i_bat, reg::i_bat, real, fixed1).csv("I_bat").sql("I_bat", float_column),
    field(v::u_in, reg::u_in, real, fixed1).csv("U_in").sql("U_in", float_column),
    // The CSV line keeps the register's tenths of a degree; the text and the SQL row give degrees.
    field(v::bat_temp, reg::bat_temp, signed_word, tw_forms::degrees_of_tenths).csv_as(signed_decimal)
        .csv("Bat_temp", read_truncated).sql("Batt_temp", float_column),
    field(v::u_absorption, reg::u_absorption, real, fixed2)
        .csv("U_absorption").sql("U_absorption", float_column),
    field(v::u_absorption_exit, reg::u_absorption_exit, real, fixed2)
        .csv("U_absorption_exit").sql("U_absorption_exit", float_column),
    field(v::u_float, reg::u_float, real, fixed2).csv("U_float").sql("U_float", float_column),
    field(v::u_float_exit, reg::u_float_exit, real, fixed2)
        .csv("U_float_exit").sql("U_float_exit", float_column),
    field(v::u_cutoff, reg::u_cutoff, real, fixed2).csv("U_cutoff").sql("U_cutoff", float_column),
    field(v::u_cutoff_recovery, reg::u_cutoff_recovery, real, fixed2)
        .csv("U_cutoff_recovery").sql("U_cutoff_recovery", float_column),
    // The logs write the value with one decimal and without the text's "-/-" rule.
    field(v::u_equalize, reg::u_equalize, real, tw_forms::equalize_text).logged_as(fixed1)
        .csv("U_equalize").sql("U_equalize", float_column),
    field(v::i_limit_bat, reg::i_limit_bat, word, decimal).csv("I_limit_bat").sql("I_lim_bat", float_column),
    field(v::ah_counter, reg::ah_counter, real, fixed1).csv("AH_counter").sql("Ah_counter", float_column),
    field(v::pwm, reg::pwm, word, decimal).csv("PWM").sql("PWM", int4),
    field(v::mpp_pwm, reg::mpp_pwm, word, decimal).csv("MPP_PWM").sql("MPP_PWM", int4),
    // Latitude before longitude in both logs, unlike the registers.
    field(v::gps_latitude, reg::gps_latitude, real, six_decimals)
        .csv("GPS_latitude").sql("GPSlatitude", coordinate),
    field(v::gps_longitude, reg::gps_longitude, real, six_decimals)
        .csv("GPS_longitude").sql("GPSlongitude", coordinate),
    field(v::gps_altitude, reg::gps_altitude, real, six_decimals)
        .csv("GPS_altitude").sql("GPSaltitude", coordinate),
    field(v::p_in_act, reg::p_in_act, real, fixed1).csv("P_in_act").sql("p_in_act", int5),
    field(v::p_out_act, reg::p_out_act, real, fixed1).csv("P_out_act").sql("p_out_act", int5),
    field(v::p_in_last_day, reg::p_in_last_day, real, fixed1).csv("P_in_last_day").sql("p_in_last_day", int5),
    field(v::p_out_last_day, reg::p_out_last_day, real, fixed1)
        .csv("P_out_last_day").sql("p_out_last_day", int5),
    field(v::p_in_total, reg::p_in_total, real, fixed1).csv("P_in_total").sql("p_in_total", int7),
    field(v::p_out_total, reg::p_out_total, real, fixed1).csv("P_out_total").sql("p_out_total", int7),
    // A code like Charger_mode; only "0" to "8" read back.
    field(v::output_state, reg::output_state, high_byte, tw_forms::output_state_name).logged_as(decimal)
        .csv("Output_state", read_code<'8'>).sql("output_state", int1),
    field(v::input, reg::input1, real, fixed1).repeated(4, 2).csv("Input").sql("input", float_column),
    field(v::internal_temp, reg::internal_temp, signed_word, signed_decimal)
        .csv("Internal_temp").sql("Internal_temp", float_column),
    // The error and warning flags, in the logs' order; two share each of the registers 520 to 524.
    error_flag(v::internal_temp_err, reg::hvp_internal_temp_err, high_byte,
               "Internal_temp_err", "Internal_temp_err"),
    error_flag(v::hvp_bat_error, reg::hvp_internal_temp_err, low_byte, "HVP_bat_error", "HVP_batt_err"),
    error_flag(v::lvp_bat_error, reg::lvp_clvp, low_byte, "LVP_bat_error", "LVP_batt_err"),
    error_flag(v::uvp_bat_error, reg::uvp_covp, low_byte, "UVP_bat_error", "UVP_batt_err"),
    error_flag(v::i_limit_warn, reg::temp_bat_i_limit, high_byte, "I_limit_warn", "I_lim_warn"),
    error_flag(v::clvp_cell_err, reg::lvp_clvp, high_byte, "CLVP_cell_err", "CLVP_cell_err"),
    error_flag(v::covp_cell_err, reg::uvp_covp, high_byte, "COVP_cell_err", "COVP_cell_err"),
    error_flag(v::hiv_input_err, reg::hiv_input_err, high_byte, "HIV_input_err", "HIV_input_err"),
    error_flag(v::temp_sensor_bat_err, reg::communication_temp_sensor, high_byte,
               "Temp_sensor_bat_err", "Temp_sensor_batt_err"),
    error_flag(v::temp_bat_err, reg::temp_bat_i_limit, low_byte, "Temp_bat_err", "Temp_batt_err"),
    // A code, not a flag: in the CSV line only; the SQL row has no column for it.
    field(v::communication_err, reg::communication_temp_sensor, low_byte, decimal).csv("Communication_err"),
    field(v::reset_status, reg::reset_status, low_byte, decimal)
        .csv("Reset_status").sql("Reset_status", "int(3) NOT NULL default '0'"),
    field(v::sl_current_led_pwm, reg::sl_current_led_pwm, high_byte, decimal)
        .csv("SL_current_led_pwm").sql("SL_current_led_pwm", int_3),
    field(v::sl_bat_mode, reg::sl_bat_mode, low_byte, flag).csv("SL_bat_mode").sql("SL_low_batt_mode", int_3),
    field(v::div_pwm_out, reg::div_pwm_out, low_byte, decimal).csv("Div_pwm_out").sql("Div_pwm_out", int_3),
    // Millivolts in both logs (the unit of the table's int(4) columns); the text gives volts.
    field(v::u_cell, reg::cell_first, word, tw_forms::volts_of_millivolts).logged_as(decimal)
        .repeated(reg::cell_count, reg::cell_stride).csv("U_cell").sql("U_cell", int4),
};
// clang-format on
static_assert(sound_field_table(rows), "one row per value, in the order of tw_value");

}  // namespace tw_table

inline constexpr field_table tw_fields(tw_table::rows);

// The value's text as the value pages show it (the `index`-th of Input1-4 or of the cells).
std::string tw_value_text(const TwRegisterImage& r, tw_value v, int index = 0);
// The value as it reads (a byte or word as unsigned, Internal_temp and Bat_temp signed).
int64_t tw_value_integer(const TwRegisterImage& r, tw_value v, int index = 0);
