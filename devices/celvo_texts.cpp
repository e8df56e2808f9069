/*
 * Turns raw balancer register words into numbers and texts. Voltage is raw x 0.004 and temperature
 * is (raw - 300) / 5, while states and mode map to fixed words. The celvo_forms wrappers give the
 * field table its page texts and six-decimal log texts, and read log text back into a register by
 * the inverse scale. celvo_value_text finds a value's row in celvo_fields by the enum's position.
 */
#include "devices/celvo_texts.h"

#include "devices/c_number.h"
#include "devices/celvo_fields.h"

float celvo_voltage(uint16_t raw) {
    return static_cast<float>(raw * 0.004);
}

float celvo_temperature(uint16_t raw) {
    // The subtraction is done in int, so a raw value below 300 gives negative degrees; for
    // example, raw 425 gives (425 - 300) / 5 = 25.0.
    return static_cast<float>(raw - 300) / 5.0f;
}

std::string celvo_voltage_text(uint16_t raw) {
    return c_format("%.2lf", raw * 0.004);
}

std::string celvo_temperature_text(uint16_t raw) {
    return c_format("%.1lf", static_cast<double>(celvo_temperature(raw)));
}

std::string celvo_state_text(uint16_t raw) {
    return raw == 1 ? "ACTIVE" : "NOT ACTIVE";
}

std::string celvo_mode_text(uint16_t raw) {
    return raw == 0 ? "AUTO MODE" : "EXTERNAL CONTROLL MODE";
}

namespace celvo_forms {

namespace {
uint16_t raw(const field_value& v) {
    return static_cast<uint16_t>(v.integer());
}
// Keeps only the low 16 bits, so a negative or oversized read-back wraps rather than clamps; for
// example, -1 becomes 0xFFFF.
uint16_t low16(int64_t v) {
    return static_cast<uint16_t>(static_cast<uint64_t>(v) & 0xFFFF);
}
}  // namespace

std::string volts(const field_value& v) {
    return celvo_voltage_text(raw(v));
}
std::string volts_logged(const field_value& v) {
    return c_format("%f", static_cast<double>(celvo_voltage(raw(v))));
}
std::string degrees(const field_value& v) {
    return celvo_temperature_text(raw(v));
}
std::string degrees_logged(const field_value& v) {
    return c_format("%f", static_cast<double>(celvo_temperature(raw(v))));
}
std::string state(const field_value& v) {
    return celvo_state_text(raw(v));
}
std::string mode(const field_value& v) {
    return celvo_mode_text(raw(v));
}

void read_volts(field_slot& s, const std::string& text) {
    s.store_integer(low16(double_to_int_trunc(c_atof(text) / 0.004)));
}
void read_degrees(field_slot& s, const std::string& text) {
    // For example, "25.000000" gives 25 x 5 + 300 = 425, the raw value that celvo_temperature maps
    // back to 25.0.
    s.store_integer(low16(double_to_int_trunc(c_atof(text) * 5 + 300)));
}

}  // namespace celvo_forms

std::string celvo_value_text(const CelvoRegisterImage& r, celvo_value v) {
    // Indexing by the enum works only because the rows stand in celvo_value order, which the
    // table's static_assert checks.
    return field_text(celvo_fields[static_cast<int>(v)], r.reg);
}

std::string celvo_firmware_text(const CelvoRegisterImage& r) {
    // Registers 20 and 21 are printed as major.minor, so values 1 and 4 give "1.4".
    return c_format("%d.%d", r.reg[celvo_reg::firmware_major], r.reg[celvo_reg::firmware_minor]);
}

std::string celvo_date_text(const CelvoRegisterImage& r) {
    return packed_date_text(r.reception_time());
}
