// The values of a balancer record and the one table that says, per value, where it sits, its text,
// and how the CSV line, the SQL row (table `celvo`) and the balancer pages carry it. The rows stand in
// the order of the CSV line and of the SQL row.
#pragma once

#include <cstdint>
#include <string>

#include "devices/celvo_register_image.h"
#include "devices/celvo_texts.h"
#include "devices/record_fields.h"

enum class celvo_value : uint8_t {
    received,       // the reception time: Date_Time in the CSV line, `date` in the SQL row
    received_time,  // its time of day, `time` in the SQL row
    serial_number,
    u,
    u_min,
    u_max,
    t,
    t_min,
    t_max,
    pwm,
    mode,
    ovp,
    lvp,
    u_shutdown,
    t_shutdown,
    delay_counter,
};

namespace celvo_table {
using namespace field_form;
using v = celvo_value;
namespace reg = celvo_reg;

// A voltage or a temperature: the logs carry the float value with six decimals and read it back by the
// inverse scale; the pages show two (voltage) or one (temperature) decimals.
constexpr record_field voltage(celvo_value key, int reg) {
    return field(key, reg, word, celvo_forms::volts)
        .logged_as(celvo_forms::volts_logged)
        .read_back(celvo_forms::read_volts);
}
constexpr record_field temperature(celvo_value key, int reg) {
    return field(key, reg, word, celvo_forms::degrees)
        .logged_as(celvo_forms::degrees_logged)
        .read_back(celvo_forms::read_degrees);
}
// A state: the logs write 1 for any value but 0; the pages show "ACTIVE" only for exactly 1.
constexpr record_field state(celvo_value key, int reg) {
    return field(key, reg, word, celvo_forms::state).logged_as(flag);
}

// clang-format off
inline constexpr record_field rows[] = {
    field(v::received, reg::reception_time, packed_time, timestamp_text)
        .csv("Date_Time", read_date_time).sql("date", date_column).sql_as(date_text).quoted(),
    field(v::received_time, reg::reception_time, packed_time, time_text).sql("time", time_column).quoted(),
    field(v::serial_number, reg::serial_number, word, decimal).sql("device_id", id_column).quoted(),
    voltage(v::u, reg::u).csv("U").sql("voltage", float_column),
    voltage(v::u_min, reg::u_min).csv("Umin").sql("voltage_min", float_column),
    voltage(v::u_max, reg::u_max).csv("Umax").sql("voltage_max", float_column),
    temperature(v::t, reg::t).csv("T").sql("temp", float_column),
    temperature(v::t_min, reg::t_min).csv("Tmin").sql("temp_min", float_column),
    temperature(v::t_max, reg::t_max).csv("Tmax").sql("temp_max", float_column),
    field(v::pwm, reg::pwm, word, decimal).csv("PWM").sql("pwm", "int (4) NOT NULL default '0'"),
    field(v::mode, reg::mode, word, celvo_forms::mode)
        .csv("Mode").sql("mode", "int (4) NOT NULL default '0'").logged_as(decimal),
    state(v::ovp, reg::ovp).csv("OVP").sql("ovp", boolean_column),
    // The INSERT's column list has no blank before this one name.
    state(v::lvp, reg::lvp).csv("LVP").sql("lvp", boolean_column).after_in_sql_list(","),
    state(v::u_shutdown, reg::u_shutdown).csv("Ushutdown").sql("voltage_shutdown", boolean_column),
    state(v::t_shutdown, reg::t_shutdown).csv("Tshutdown").sql("temperature_shutdown", boolean_column),
    field(v::delay_counter, reg::delay_counter, word, decimal)
        .csv("DelayCnt").sql("delay_counter", "int (5) NOT NULL default '0'"),
};
// clang-format on
static_assert(sound_field_table(rows), "one row per value, in the order of celvo_value");

}  // namespace celvo_table

inline constexpr field_table celvo_fields(celvo_table::rows);

// The value's text as the balancer page shows it.
std::string celvo_value_text(const CelvoRegisterImage& r, celvo_value v);
