#include "devices/tw_texts.h"

#include "devices/c_number.h"

namespace {

std::string real2(const TwRegisterImage& r, int reg) {
    return c_format("%.2lf", static_cast<double>(r.real(reg)));
}
std::string real1(const TwRegisterImage& r, int reg) {
    return c_format("%.1lf", static_cast<double>(r.real(reg)));
}
std::string real6(const TwRegisterImage& r, int reg) {
    return c_format("%f", static_cast<double>(r.real(reg)));
}
std::string word(const TwRegisterImage& r, int reg) {
    return c_format("%u", static_cast<unsigned>(r.word(reg)));
}

}  // namespace

std::string tw_i_limit_bat_text(const TwRegisterImage& r) {
    return word(r, tw_reg::i_limit_bat);
}
std::string tw_u_absorption_text(const TwRegisterImage& r) {
    return real2(r, tw_reg::u_absorption);
}
std::string tw_u_absorption_exit_text(const TwRegisterImage& r) {
    return real2(r, tw_reg::u_absorption_exit);
}
std::string tw_u_float_text(const TwRegisterImage& r) {
    return real2(r, tw_reg::u_float);
}
std::string tw_u_float_exit_text(const TwRegisterImage& r) {
    return real2(r, tw_reg::u_float_exit);
}

std::string tw_u_equalize_text(const TwRegisterImage& r) {
    if (r.real(tw_reg::u_absorption) > r.real(tw_reg::u_equalize)) {
        return "-/-";
    }
    return real2(r, tw_reg::u_equalize);
}

std::string tw_u_cutoff_text(const TwRegisterImage& r) {
    return real2(r, tw_reg::u_cutoff);
}
std::string tw_u_cutoff_recovery_text(const TwRegisterImage& r) {
    return real2(r, tw_reg::u_cutoff_recovery);
}
std::string tw_mpp_pwm_text(const TwRegisterImage& r) {
    return word(r, tw_reg::mpp_pwm);
}
std::string tw_pwm_text(const TwRegisterImage& r) {
    return word(r, tw_reg::pwm);
}

std::string tw_bat_temp_text(const TwRegisterImage& r) {
    return c_format("%.1lf", r.signed_word(tw_reg::bat_temp) / 10.0);
}

std::string tw_input1_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::input1);
}
std::string tw_input2_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::input2);
}
std::string tw_input3_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::input3);
}
std::string tw_input4_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::input4);
}
std::string tw_u_bat_text(const TwRegisterImage& r) {
    return real2(r, tw_reg::u_bat);
}
std::string tw_u_in_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::u_in);
}
std::string tw_i_in_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::i_in);
}
std::string tw_i_out_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::i_out);
}
std::string tw_i_bat_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::i_bat);
}
std::string tw_gps_longitude_text(const TwRegisterImage& r) {
    return real6(r, tw_reg::gps_longitude);
}
std::string tw_gps_latitude_text(const TwRegisterImage& r) {
    return real6(r, tw_reg::gps_latitude);
}
std::string tw_gps_altitude_text(const TwRegisterImage& r) {
    return real6(r, tw_reg::gps_altitude);
}
std::string tw_ah_counter_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::ah_counter);
}
std::string tw_p_in_act_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::p_in_act);
}
std::string tw_p_out_act_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::p_out_act);
}
std::string tw_p_in_last_day_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::p_in_last_day);
}
std::string tw_p_out_last_day_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::p_out_last_day);
}
std::string tw_p_in_total_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::p_in_total);
}
std::string tw_p_out_total_text(const TwRegisterImage& r) {
    return real1(r, tw_reg::p_out_total);
}

std::string tw_charger_mode_text(const TwRegisterImage& r) {
    static const char* const texts[] = {"UNKNOWN",           "NIGHT MODE",
                                        "MPPT CHARGING",     "ABSORPTION CHARGING",
                                        "EQUALIZE CHARGING", "FLOAT CHARGING"};
    const unsigned code = r.low_byte(tw_reg::charger_mode);
    return code < 6 ? texts[code] : "-/-";
}

std::string tw_output_state_text(const TwRegisterImage& r) {
    static const char* const texts[] = {"OUTPUT USER OFF",
                                        "OUTPUT USER ON",
                                        "OUTPUT REMOTE ON",
                                        "OUTPUT REMOTE OFF",
                                        "OUTPUT SL ON",
                                        "OUTPUT SL OFF",
                                        "OUTPUT DEEP DISCHARGE PROTECTION",
                                        "OUTPUT CELL DEEP DISCHARGE PROTECTION",
                                        "OUTPUT OVER CURRENT PROTECTION"};
    const unsigned code = r.high_byte(tw_reg::output_state);
    return code < 9 ? texts[code] : "OUTPUT STATE UNKNOWN";
}

std::string tw_timestamp_text(const TwRegisterImage& r) {
    return packed_timestamp_text(r.reception_time());
}
std::string tw_date_text(const TwRegisterImage& r) {
    return packed_date_text(r.reception_time());
}
std::string tw_time_text(const TwRegisterImage& r) {
    return packed_time_text(r.reception_time());
}

double tw_cell_voltage(const TwRegisterImage& r, int cell) {
    return r.cell_mv(cell) / 1000.0;
}

std::string tw_cell_voltage_text(const TwRegisterImage& r, int cell) {
    return c_format("%.2f", tw_cell_voltage(r, cell));
}

std::string tw_device_id_text(const TwRegisterImage& r) {
    std::string out;
    for (int i = 0; i < 11; ++i) {
        out += c_format(i == 0 ? "%02X" : " %02X", r.station_id_byte(i));
    }
    return out;
}

std::string tw_station_id_text(const TwRegisterImage& r) {
    std::string out;
    for (int i = 0; i < 11; ++i) {
        out += c_format("%02X", r.station_id_byte(i));
    }
    return out;
}
