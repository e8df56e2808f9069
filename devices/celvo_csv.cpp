#include "devices/celvo_csv.h"

#include "devices/c_number.h"
#include "devices/celvo_texts.h"
#include "devices/csv_fields.h"

namespace {

using namespace celvo_reg;

// Fields 2 to 14 in line order, joined by `separator`; the MySQL row repeats them with ",".
std::string value_fields(const CelvoRegisterImage& r, char separator) {
    const uint16_t* g = r.reg;
    auto volt = [](uint16_t raw) { return c_format("%f", static_cast<double>(celvo_voltage(raw))); };
    auto temp = [](uint16_t raw) { return c_format("%f", static_cast<double>(celvo_temperature(raw))); };
    auto dec = [](uint16_t raw) { return c_format("%u", static_cast<unsigned>(raw)); };
    auto flag = [](uint16_t raw) { return std::string(raw != 0 ? "1" : "0"); };
    const std::string fields[] = {
        volt(g[u]),          volt(g[u_min]),      volt(g[u_max]),       temp(g[t]),   temp(g[t_min]),
        temp(g[t_max]),      dec(g[pwm]),         dec(g[mode]),         flag(g[ovp]), flag(g[lvp]),
        flag(g[u_shutdown]), flag(g[t_shutdown]), dec(g[delay_counter])};
    std::string out;
    for (const std::string& f : fields) {
        if (!out.empty()) {
            out += separator;
        }
        out += f;
    }
    return out;
}

uint16_t low16(int64_t v) {
    return static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF);
}

}  // namespace

const std::string& celvo_csv_header() {
    static const std::string header =
        "Date_Time;U;Umin;Umax;T;Tmin;Tmax;PWM;Mode;OVP;LVP;Ushutdown;Tshutdown;DelayCnt";
    return header;
}

std::string celvo_csv_line(const CelvoRegisterImage& r) {
    return celvo_timestamp_text(r) + ";" + value_fields(r, ';');
}

void celvo_csv_parse_line(const std::string& line, CelvoRegisterImage& record) {
    csv_field_splitter fields(line);
    PackedDateTime when = record.reception_time();
    parse_packed_date_time(fields.next(), when);
    record.set_reception_time(when);
    auto volt = [](const std::string& text) { return low16(double_to_int_trunc(c_atof(text) / 0.004)); };
    auto temp = [](const std::string& text) { return low16(double_to_int_trunc(c_atof(text) * 5 + 300)); };
    auto integer = [](const std::string& text) { return low16(c_atol(text)); };
    uint16_t* g = record.reg;
    g[u] = volt(fields.next());
    g[u_min] = volt(fields.next());
    g[u_max] = volt(fields.next());
    g[t] = temp(fields.next());
    g[t_min] = temp(fields.next());
    g[t_max] = temp(fields.next());
    g[pwm] = integer(fields.next());
    g[mode] = integer(fields.next());
    g[ovp] = integer(fields.next());
    g[lvp] = integer(fields.next());
    g[u_shutdown] = integer(fields.next());
    g[t_shutdown] = integer(fields.next());
    g[delay_counter] = integer(fields.next());
}

std::string celvo_row_statement(const CelvoRegisterImage& r, const std::string& device_id) {
    return "INSERT INTO `celvo` ("
           "`id`, `date`, `time`, `device_id`, `voltage`, `voltage_min`, `voltage_max`, `temp`, `temp_min`, "
           "`temp_max`, `pwm`, `mode`, `ovp`,"
           "`lvp`, `voltage_shutdown`, `temperature_shutdown`, `delay_counter` ) VALUES ("
           "NULL,'" +
           celvo_date_text(r) + "','" + celvo_time_text(r) + "','" + device_id + "'," + value_fields(r, ',') +
           ")";
}
