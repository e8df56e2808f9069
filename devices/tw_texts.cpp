/*
 * Turns a charge-controller register image into display texts and numbers. The tw_forms functions
 * format one field_value each, as the field table names them. The tw_ functions at the bottom
 * select a row of tw_fields by the tw_value enumerator, or read the image directly for the
 * timestamp, cell voltage and device id.
 */
#include "devices/tw_texts.h"

#include "devices/c_number.h"
#include "devices/tw_fields.h"

namespace tw_forms {

// Writes two upper-case hex digits for each of the 11 station-id bytes, with no separator, giving
// 22 characters.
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
    // A negative value turns into a large unsigned number here, so it lands on "-/-" just as a
    // code of 6 or more does.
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
    // Codes 0 to 8 index the table, and anything else gives the fallback text.
    return code < 9 ? texts[code] : "OUTPUT STATE UNKNOWN";
}

std::string equalize_text(const field_value& v) {
    // Compares the absorption voltage with the voltage in the value's own register. The formatted
    // number is shown only when absorption does not exceed it.
    if (v.real_at(tw_reg::u_absorption) > v.real_at(v.reg())) {
        return "-/-";
    }
    return field_form::fixed2(v);
}

std::string degrees_of_tenths(const field_value& v) {
    // For example, an integer of 253 gives "25.3".
    return c_format("%.1lf", v.integer() / 10.0);
}

std::string volts_of_millivolts(const field_value& v) {
    return c_format("%.2f", v.integer() / 1000.0);
}

}  // namespace tw_forms

std::string tw_value_text(const TwRegisterImage& r, tw_value v, int index) {
    // The enumerator's value is the row index into tw_fields. The index selects the register for
    // fields that repeat.
    return field_text(tw_fields[static_cast<int>(v)], r.reg, index);
}

int64_t tw_value_integer(const TwRegisterImage& r, tw_value v, int index) {
    const record_field& f = tw_fields[static_cast<int>(v)];
    // field_register turns the row and index into a register number, and the row's encoding
    // decides how that register is read as an integer.
    return field_value(r.reg, field_register(f, index), f.encoding).integer();
}

std::string tw_timestamp_text(const TwRegisterImage& r) {
    return packed_timestamp_text(r.reception_time());
}

double tw_cell_voltage(const TwRegisterImage& r, int cell) {
    // Cell registers hold millivolts, so 13250 becomes 13.25.
    return r.cell_mv(cell) / 1000.0;
}

std::string tw_device_id_text(const TwRegisterImage& r) {
    std::string out;
    for (int i = 0; i < 11; ++i) {
        // Puts a blank before every pair except the first: 11 × 2 digits plus 10 blanks makes 32
        // characters.
        out += c_format(i == 0 ? "%02X" : " %02X", r.station_id_byte(i));
    }
    return out;
}
