// Value texts of a charge-controller record, each read through the record's field table
// (tw_fields.h), which also makes the CSV line and the SQL row from the same rows. Locale-independent
// ("." decimal point).
#pragma once

#include <string>

#include "devices/record_fields.h"
#include "devices/tw_register_image.h"

std::string tw_i_limit_bat_text(const TwRegisterImage& r);
std::string tw_u_absorption_text(const TwRegisterImage& r);
std::string tw_u_absorption_exit_text(const TwRegisterImage& r);
std::string tw_u_float_text(const TwRegisterImage& r);
std::string tw_u_float_exit_text(const TwRegisterImage& r);
std::string tw_u_equalize_text(const TwRegisterImage& r);  // "-/-" when U_absorption > U_equalize
std::string tw_u_cutoff_text(const TwRegisterImage& r);
std::string tw_u_cutoff_recovery_text(const TwRegisterImage& r);
std::string tw_mpp_pwm_text(const TwRegisterImage& r);
std::string tw_pwm_text(const TwRegisterImage& r);
std::string tw_bat_temp_text(const TwRegisterImage& r);  // degrees, one decimal
std::string tw_input1_text(const TwRegisterImage& r);
std::string tw_input2_text(const TwRegisterImage& r);
std::string tw_input3_text(const TwRegisterImage& r);
std::string tw_input4_text(const TwRegisterImage& r);
std::string tw_u_bat_text(const TwRegisterImage& r);
std::string tw_u_in_text(const TwRegisterImage& r);
std::string tw_i_in_text(const TwRegisterImage& r);
std::string tw_i_out_text(const TwRegisterImage& r);
std::string tw_i_bat_text(const TwRegisterImage& r);
std::string tw_gps_longitude_text(const TwRegisterImage& r);
std::string tw_gps_latitude_text(const TwRegisterImage& r);
std::string tw_gps_altitude_text(const TwRegisterImage& r);
std::string tw_ah_counter_text(const TwRegisterImage& r);
std::string tw_p_in_act_text(const TwRegisterImage& r);
std::string tw_p_out_act_text(const TwRegisterImage& r);
std::string tw_p_in_last_day_text(const TwRegisterImage& r);
std::string tw_p_out_last_day_text(const TwRegisterImage& r);
std::string tw_p_in_total_text(const TwRegisterImage& r);
std::string tw_p_out_total_text(const TwRegisterImage& r);

std::string tw_charger_mode_text(const TwRegisterImage& r);
std::string tw_output_state_text(const TwRegisterImage& r);

std::string tw_timestamp_text(const TwRegisterImage& r);
std::string tw_date_text(const TwRegisterImage& r);
std::string tw_time_text(const TwRegisterImage& r);

double tw_cell_voltage(const TwRegisterImage& r, int cell);  // volts
std::string tw_cell_voltage_text(const TwRegisterImage& r, int cell);

std::string tw_device_id_text(const TwRegisterImage& r);   // 11 pairs with blanks, 32 characters
std::string tw_station_id_text(const TwRegisterImage& r);  // 22 hex digits

// The forms of the controller's own that its field table (tw_fields.h) names.
namespace tw_forms {
std::string station_id_hex(const field_value& v);  // the 11 bytes as 22 upper-case hex digits
std::string charger_mode_name(const field_value& v);
std::string output_state_name(const field_value& v);
std::string equalize_text(const field_value& v);        // "-/-" while U_absorption is above it, else "%.2lf"
std::string degrees_of_tenths(const field_value& v);    // "%.1lf" of the value / 10
std::string volts_of_millivolts(const field_value& v);  // "%.2f" of the value / 1000
}  // namespace tw_forms
