#include "devices/tw_sql.h"

#include "devices/c_number.h"
#include "devices/sql_values.h"
#include "devices/tw_texts.h"

std::string tw_event_row_statement(const std::string& station_id, const TwEventEntry& e) {
    return "INSERT INTO `tarnwell_events` (`id`, `device_id`, `date`, `time`, `log_id`) VALUES (NULL,'" +
           station_id + "'," +
           c_format("'%d-%d-%d','%d:%d:%d',%u", e.time.year, e.time.month, e.time.day, e.time.hour,
                    e.time.minute, e.time.second, static_cast<unsigned>(e.code)) +
           ")";
}

std::string tw_record_row_statement(const TwRegisterImage& r) {
    using namespace tw_reg;
    static const char* const columns[] = {"id",
                                          "date",
                                          "time",
                                          "Station_ID",
                                          "Charger_Mode",
                                          "U_bat",
                                          "I_in",
                                          "I_out",
                                          "I_bat",
                                          "U_in",
                                          "Batt_temp",
                                          "U_absorption",
                                          "U_absorption_exit",
                                          "U_float",
                                          "U_float_exit",
                                          "U_cutoff",
                                          "U_cutoff_recovery",
                                          "U_equalize",
                                          "I_lim_bat",
                                          "Ah_counter",
                                          "PWM",
                                          "MPP_PWM",
                                          "GPSlatitude",
                                          "GPSlongitude",
                                          "GPSaltitude",
                                          "p_in_act",
                                          "p_out_act",
                                          "p_in_last_day",
                                          "p_out_last_day",
                                          "p_in_total",
                                          "p_out_total",
                                          "output_state",
                                          "input1",
                                          "input2",
                                          "input3",
                                          "input4",
                                          "Internal_temp",
                                          "Internal_temp_err",
                                          "HVP_batt_err",
                                          "LVP_batt_err",
                                          "UVP_batt_err",
                                          "I_lim_warn",
                                          "CLVP_cell_err",
                                          "COVP_cell_err",
                                          "HIV_input_err",
                                          "Temp_sensor_batt_err",
                                          "Temp_batt_err",
                                          "Reset_status",
                                          "SL_current_led_pwm",
                                          "SL_low_batt_mode",
                                          "Div_pwm_out",
                                          "U_cell1",
                                          "U_cell2",
                                          "U_cell3",
                                          "U_cell4",
                                          "U_cell5",
                                          "U_cell6",
                                          "U_cell7",
                                          "U_cell8",
                                          "U_cell9",
                                          "U_cell10",
                                          "U_cell11",
                                          "U_cell12",
                                          "U_cell13",
                                          "U_cell14",
                                          "U_cell15",
                                          "U_cell16"};
    static_assert(sizeof columns / sizeof columns[0] == 67, "67 columns");

    std::string s = "INSERT INTO `tarnwell` (";
    for (size_t i = 0; i < 67; ++i) {
        s += '`';
        s += columns[i];
        s += (i + 1 < 67) ? "`," : "`) VALUES (";
    }
    auto add = [&s](const std::string& value) {
        s += value;
        s += ',';
    };
    auto real = [&r](int reg, const std::string& text) { return sql_number(r.real(reg), text); };
    auto flag = [](uint8_t byte) { return std::string(byte != 0 ? "1" : "0"); };
    auto dec = [](unsigned v) { return c_format("%u", v); };

    add("NULL");
    add("'" + tw_date_text(r) + "'");
    add("'" + tw_time_text(r) + "'");
    add("'" + tw_station_id_text(r) + "'");
    add(dec(r.low_byte(charger_mode)));
    add(real(u_bat, tw_u_bat_text(r)));
    add(real(i_in, tw_i_in_text(r)));
    add(real(i_out, tw_i_out_text(r)));
    add(real(i_bat, tw_i_bat_text(r)));
    add(real(u_in, tw_u_in_text(r)));
    add(tw_bat_temp_text(r));
    add(real(u_absorption, tw_u_absorption_text(r)));
    add(real(u_absorption_exit, tw_u_absorption_exit_text(r)));
    add(real(u_float, tw_u_float_text(r)));
    add(real(u_float_exit, tw_u_float_exit_text(r)));
    add(real(u_cutoff, tw_u_cutoff_text(r)));
    add(real(u_cutoff_recovery, tw_u_cutoff_recovery_text(r)));
    add(real(u_equalize, c_format("%.1lf", static_cast<double>(r.real(u_equalize)))));
    add(tw_i_limit_bat_text(r));
    add(real(ah_counter, tw_ah_counter_text(r)));
    add(tw_pwm_text(r));
    add(tw_mpp_pwm_text(r));
    add(real(gps_latitude, tw_gps_latitude_text(r)));
    add(real(gps_longitude, tw_gps_longitude_text(r)));
    add(real(gps_altitude, tw_gps_altitude_text(r)));
    add(real(p_in_act, tw_p_in_act_text(r)));
    add(real(p_out_act, tw_p_out_act_text(r)));
    add(real(p_in_last_day, tw_p_in_last_day_text(r)));
    add(real(p_out_last_day, tw_p_out_last_day_text(r)));
    add(real(p_in_total, tw_p_in_total_text(r)));
    add(real(p_out_total, tw_p_out_total_text(r)));
    add(dec(r.high_byte(output_state)));
    add(real(input1, tw_input1_text(r)));
    add(real(input2, tw_input2_text(r)));
    add(real(input3, tw_input3_text(r)));
    add(real(input4, tw_input4_text(r)));
    add(c_format("%d", r.signed_word(internal_temp)));
    add(flag(r.high_byte(hvp_internal_temp_err)));
    add(flag(r.low_byte(hvp_internal_temp_err)));
    add(flag(r.low_byte(lvp_clvp)));
    add(flag(r.low_byte(uvp_covp)));
    add(flag(r.high_byte(temp_bat_i_limit)));
    add(flag(r.high_byte(lvp_clvp)));
    add(flag(r.high_byte(uvp_covp)));
    add(flag(r.high_byte(hiv_input_err)));
    add(flag(r.high_byte(communication_temp_sensor)));
    add(flag(r.low_byte(temp_bat_i_limit)));
    add(dec(r.low_byte(reset_status)));
    add(dec(r.high_byte(sl_current_led_pwm)));
    add(flag(r.low_byte(sl_bat_mode)));
    add(dec(r.low_byte(div_pwm_out)));
    // Cells in millivolts: the unit of the CSV line and of the table's int(4) columns.
    for (int k = 0; k < cell_count; ++k) {
        s += dec(r.cell_mv(k));
        s += (k + 1 < cell_count) ? "," : ")";
    }
    return s;
}
