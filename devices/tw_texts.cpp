#include "devices/tw_texts.h"

#include "devices/c_number.h"
#include "devices/tw_fields.h"

namespace tw_forms {

std::string station_id_hex(const field_value& v) {
    std::string out;
    for (int i = 0; i < 11; ++i) {
        out += c_format("%02X", v.byte(i));
    }
    return out;
}

std::string charger_mode_name(const field_value& v) {
    static const char* const texts[] = {"UNKNOWN",           "NIGHT MODE",
                                        "MPPT CHARGING",     "ABSORPTION CHARGING",
                                        "EQUALIZE CHARGING", "FLOAT CHARGING"};
    const auto code = static_cast<unsigned>(v.integer());
    return code < 6 ? texts[code] : "-/-";
}

std::string output_state_name(const field_value& v) {
    static const char* const texts[] = {"OUTPUT USER OFF",
                                        "OUTPUT USER ON",
                                        "OUTPUT REMOTE ON",
                                        "OUTPUT REMOTE OFF",
                                        "OUTPUT SL ON",
                                        "OUTPUT SL OFF",
                                        "OUTPUT DEEP DISCHARGE PROTECTION",
                                        "OUTPUT CELL DEEP DISCHARGE PROTECTION",
                                        "OUTPUT OVER CURRENT PROTECTION"};
    const auto code = static_cast<unsigned>(v.integer());
    return code < 9 ? texts[code] : "OUTPUT STATE UNKNOWN";
}

std::string equalize_text(const field_value& v) {
    if (v.real_at(tw_reg::u_absorption) > v.real_at(v.reg())) {
        return "-/-";
    }
    return field_form::fixed2(v);
}

std::string degrees_of_tenths(const field_value& v) {
    return c_format("%.1lf", v.integer() / 10.0);
}

std::string volts_of_millivolts(const field_value& v) {
    return c_format("%.2f", v.integer() / 1000.0);
}

}  // namespace tw_forms

std::string tw_value_text(const TwRegisterImage& r, tw_value v, int index) {
    return field_text(tw_fields[static_cast<int>(v)], r.reg, index);
}

int64_t tw_value_integer(const TwRegisterImage& r, tw_value v, int index) {
    const record_field& f = tw_fields[static_cast<int>(v)];
    return field_value(r.reg, field_register(f, index), f.encoding).integer();
}

std::string tw_i_limit_bat_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::i_limit_bat);
}
std::string tw_u_absorption_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::u_absorption);
}
std::string tw_u_absorption_exit_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::u_absorption_exit);
}
std::string tw_u_float_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::u_float);
}
std::string tw_u_float_exit_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::u_float_exit);
}
std::string tw_u_equalize_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::u_equalize);
}
std::string tw_u_cutoff_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::u_cutoff);
}
std::string tw_u_cutoff_recovery_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::u_cutoff_recovery);
}
std::string tw_mpp_pwm_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::mpp_pwm);
}
std::string tw_pwm_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::pwm);
}
std::string tw_bat_temp_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::bat_temp);
}
std::string tw_input1_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::input, 0);
}
std::string tw_input2_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::input, 1);
}
std::string tw_input3_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::input, 2);
}
std::string tw_input4_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::input, 3);
}
std::string tw_u_bat_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::u_bat);
}
std::string tw_u_in_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::u_in);
}
std::string tw_i_in_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::i_in);
}
std::string tw_i_out_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::i_out);
}
std::string tw_i_bat_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::i_bat);
}
std::string tw_gps_longitude_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::gps_longitude);
}
std::string tw_gps_latitude_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::gps_latitude);
}
std::string tw_gps_altitude_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::gps_altitude);
}
std::string tw_ah_counter_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::ah_counter);
}
std::string tw_p_in_act_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::p_in_act);
}
std::string tw_p_out_act_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::p_out_act);
}
std::string tw_p_in_last_day_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::p_in_last_day);
}
std::string tw_p_out_last_day_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::p_out_last_day);
}
std::string tw_p_in_total_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::p_in_total);
}
std::string tw_p_out_total_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::p_out_total);
}

std::string tw_charger_mode_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::charger_mode);
}
std::string tw_output_state_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::output_state);
}

std::string tw_timestamp_text(const TwRegisterImage& r) {
    return packed_timestamp_text(r.reception_time());
}
std::string tw_date_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::date);
}
std::string tw_time_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::time);
}

double tw_cell_voltage(const TwRegisterImage& r, int cell) {
    return r.cell_mv(cell) / 1000.0;
}

std::string tw_cell_voltage_text(const TwRegisterImage& r, int cell) {
    return tw_value_text(r, tw_value::u_cell, cell);
}

std::string tw_device_id_text(const TwRegisterImage& r) {
    std::string out;
    for (int i = 0; i < 11; ++i) {
        out += c_format(i == 0 ? "%02X" : " %02X", r.station_id_byte(i));
    }
    return out;
}

std::string tw_station_id_text(const TwRegisterImage& r) {
    return tw_value_text(r, tw_value::station_id);
}
