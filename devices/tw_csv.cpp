#include "devices/tw_csv.h"

#include "devices/c_number.h"
#include "devices/csv_fields.h"
#include "devices/tw_texts.h"

namespace {

std::string flag(uint8_t byte) {
    return byte != 0 ? "1" : "0";
}
std::string dec(unsigned v) {
    return c_format("%u", v);
}

// Registers and byte fields as the line stores them.
enum class kind { real, int16, uint8_low, uint8_high };

struct numeric_field {
    int reg;
    kind how;
};

// Fields 5-51 in line order (1-4 are date, time, id, charger mode and are handled apart).
const numeric_field fields_5_to_51[] = {
    {tw_reg::u_bat, kind::real},
    {tw_reg::i_in, kind::real},
    {tw_reg::i_out, kind::real},
    {tw_reg::i_bat, kind::real},
    {tw_reg::u_in, kind::real},
    {tw_reg::bat_temp, kind::int16},  // written as the signed tenths, read as a real and truncated
    {tw_reg::u_absorption, kind::real},
    {tw_reg::u_absorption_exit, kind::real},
    {tw_reg::u_float, kind::real},
    {tw_reg::u_float_exit, kind::real},
    {tw_reg::u_cutoff, kind::real},
    {tw_reg::u_cutoff_recovery, kind::real},
    {tw_reg::u_equalize, kind::real},
    {tw_reg::i_limit_bat, kind::int16},
    {tw_reg::ah_counter, kind::real},
    {tw_reg::pwm, kind::int16},
    {tw_reg::mpp_pwm, kind::int16},
    {tw_reg::gps_latitude, kind::real},
    {tw_reg::gps_longitude, kind::real},
    {tw_reg::gps_altitude, kind::real},
    {tw_reg::p_in_act, kind::real},
    {tw_reg::p_out_act, kind::real},
    {tw_reg::p_in_last_day, kind::real},
    {tw_reg::p_out_last_day, kind::real},
    {tw_reg::p_in_total, kind::real},
    {tw_reg::p_out_total, kind::real},
    {tw_reg::output_state, kind::uint8_high},  // only "0" to "8" set it
    {tw_reg::input1, kind::real},
    {tw_reg::input2, kind::real},
    {tw_reg::input3, kind::real},
    {tw_reg::input4, kind::real},
    {tw_reg::internal_temp, kind::int16},
    {tw_reg::hvp_internal_temp_err, kind::uint8_high},
    {tw_reg::hvp_internal_temp_err, kind::uint8_low},
    {tw_reg::lvp_clvp, kind::uint8_low},
    {tw_reg::uvp_covp, kind::uint8_low},
    {tw_reg::temp_bat_i_limit, kind::uint8_high},
    {tw_reg::lvp_clvp, kind::uint8_high},
    {tw_reg::uvp_covp, kind::uint8_high},
    {tw_reg::hiv_input_err, kind::uint8_high},
    {tw_reg::communication_temp_sensor, kind::uint8_high},
    {tw_reg::temp_bat_i_limit, kind::uint8_low},
    {tw_reg::communication_temp_sensor, kind::uint8_low},
    {tw_reg::reset_status, kind::uint8_low},
    {tw_reg::sl_current_led_pwm, kind::uint8_high},
    {tw_reg::sl_bat_mode, kind::uint8_low},
    {tw_reg::div_pwm_out, kind::uint8_low},
};
static_assert(sizeof fields_5_to_51 / sizeof fields_5_to_51[0] == 47, "fields 5 to 51");

// Only the texts "0" to `last` set a code byte.
bool small_code(const std::string& text, char last, uint8_t& code) {
    if (text.size() == 1 && text[0] >= '0' && text[0] <= last) {
        code = static_cast<uint8_t>(text[0] - '0');
        return true;
    }
    return false;
}

void store_field(TwRegisterImage& rec, const numeric_field& f, const std::string& text) {
    using namespace register_words;
    switch (f.how) {
        case kind::real:
            rec.set_real(f.reg, double_to_float(c_atof(text)));
            break;
        case kind::int16:
            if (f.reg == tw_reg::bat_temp) {
                rec.reg[f.reg] = static_cast<uint16_t>(double_to_int_trunc(c_atof(text)));
            } else {
                rec.reg[f.reg] = static_cast<uint16_t>(c_atol(text));
            }
            break;
        case kind::uint8_low:
            set_low_byte(rec.reg, f.reg, static_cast<uint8_t>(c_atol(text)));
            break;
        case kind::uint8_high:
            if (f.reg == tw_reg::output_state) {
                uint8_t code;
                if (small_code(text, '8', code)) {
                    set_high_byte(rec.reg, f.reg, code);
                }
            } else {
                set_high_byte(rec.reg, f.reg, static_cast<uint8_t>(c_atol(text)));
            }
            break;
    }
}

}  // namespace

const std::string& tw_csv_header() {
    static const std::string header =
        "Date;Time;Device_id;Charger_mode;U_bat;I_in;I_out;I_bat;U_in;Bat_temp;U_absorption;U_absorption_"
        "exit;"
        "U_float;U_float_exit;U_cutoff;U_cutoff_recovery;U_equalize;I_limit_bat;AH_counter;PWM;MPP_PWM;"
        "GPS_latitude;GPS_longitude;GPS_altitude;P_in_act;P_out_act;P_in_last_day;P_out_last_day;P_in_total;"
        "P_out_total;Output_state;Input1;Input2;Input3;Input4;Internal_temp;Internal_temp_err;HVP_bat_error;"
        "LVP_bat_error;UVP_bat_error;I_limit_warn;CLVP_cell_err;COVP_cell_err;HIV_input_err;Temp_sensor_bat_"
        "err;"
        "Temp_bat_err;Communication_err;Reset_status;SL_current_led_pwm;SL_bat_mode;Div_pwm_out;U_cell1;U_"
        "cell2;"
        "U_cell3;U_cell4;U_cell5;U_cell6;U_cell7;U_cell8;U_cell9;U_cell10;U_cell11;U_cell12;U_cell13;U_"
        "cell14;"
        "U_cell15;U_cell16;";
    return header;
}

std::string tw_csv_record_line(const TwRegisterImage& r) {
    using namespace tw_reg;
    std::string line;
    line.reserve(700);
    auto add = [&line](const std::string& field) {
        line += field;
        line += ';';
    };
    add(tw_date_text(r));
    add(tw_time_text(r));
    add(tw_station_id_text(r));
    add(dec(r.low_byte(charger_mode)));
    add(tw_u_bat_text(r));
    add(tw_i_in_text(r));
    add(tw_i_out_text(r));
    add(tw_i_bat_text(r));
    add(tw_u_in_text(r));
    add(c_format("%d", r.signed_word(bat_temp)));
    add(tw_u_absorption_text(r));
    add(tw_u_absorption_exit_text(r));
    add(tw_u_float_text(r));
    add(tw_u_float_exit_text(r));
    add(tw_u_cutoff_text(r));
    add(tw_u_cutoff_recovery_text(r));
    add(c_format("%.1lf", static_cast<double>(r.real(u_equalize))));
    add(dec(r.word(i_limit_bat)));
    add(tw_ah_counter_text(r));
    add(tw_pwm_text(r));
    add(tw_mpp_pwm_text(r));
    add(tw_gps_latitude_text(r));
    add(tw_gps_longitude_text(r));
    add(tw_gps_altitude_text(r));
    add(tw_p_in_act_text(r));
    add(tw_p_out_act_text(r));
    add(tw_p_in_last_day_text(r));
    add(tw_p_out_last_day_text(r));
    add(tw_p_in_total_text(r));
    add(tw_p_out_total_text(r));
    add(dec(r.high_byte(output_state)));
    add(tw_input1_text(r));
    add(tw_input2_text(r));
    add(tw_input3_text(r));
    add(tw_input4_text(r));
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
    add(dec(r.low_byte(communication_temp_sensor)));
    add(dec(r.low_byte(reset_status)));
    add(dec(r.high_byte(sl_current_led_pwm)));
    add(flag(r.low_byte(sl_bat_mode)));
    add(dec(r.low_byte(div_pwm_out)));
    for (int k = 0; k < cell_count; ++k) {
        line += dec(r.cell_mv(k));
        if (k + 1 < cell_count) {
            line += ';';
        }
    }
    return line;
}

std::string tw_csv_event_field(const TwEventEntry& e) {
    return c_format("%02d-%02d-%02d %02d:%02d:%02d,%u", e.time.year, e.time.month, e.time.day, e.time.hour,
                    e.time.minute, e.time.second, static_cast<unsigned>(e.code));
}

void tw_csv_parse_line(const std::string& line, TwRegisterImage& record, std::deque<TwEventEntry>& events) {
    csv_field_splitter fields(line);
    PackedDateTime when = record.reception_time();
    parse_packed_date(fields.next(), when);
    parse_packed_time(fields.next(), when);
    record.set_reception_time(when);
    fields.next();  // the station id is not read back
    uint8_t mode;
    if (small_code(fields.next(), '5', mode)) {
        register_words::set_low_byte(record.reg, tw_reg::charger_mode, mode);
    }
    for (const numeric_field& f : fields_5_to_51) {
        store_field(record, f, fields.next());
    }
    for (int k = 0; k < tw_reg::cell_count; ++k) {
        record.reg[tw_reg::cell_first + tw_reg::cell_stride * k] =
            static_cast<uint16_t>(c_atol(fields.next()));
    }

    while (!fields.at_end()) {
        const std::string field = fields.next();
        if (field.empty()) {
            break;
        }
        const size_t comma = field.find(',');
        TwEventEntry e;
        parse_packed_date_time("20" + field.substr(0, comma), e.time);
        if (comma != std::string::npos) {
            e.code = static_cast<uint16_t>(c_atol(field.substr(comma + 1)));
        }
        events.push_back(e);
    }
}
