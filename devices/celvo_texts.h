// Values and texts of a balancer record: scales, state texts and time texts. Locale-independent.
#pragma once

#include <cstdint>
#include <string>

#include "devices/celvo_register_image.h"
#include "devices/record_fields.h"

// raw x 0.004 V, computed in double and returned as a float
float celvo_voltage(uint16_t raw);
// (raw - 300) / 5 degrees C, as a float
float celvo_temperature(uint16_t raw);

std::string celvo_voltage_text(uint16_t raw);      // "%.2lf" of the double raw x 0.004
std::string celvo_temperature_text(uint16_t raw);  // "%.1lf" of the float temperature
std::string celvo_state_text(uint16_t raw);        // "ACTIVE" only for exactly 1
std::string celvo_mode_text(uint16_t raw);

std::string celvo_firmware_text(const CelvoRegisterImage& r);
// The reception date; the other texts of a record's values are celvo_value_text (celvo_fields.h).
std::string celvo_date_text(const CelvoRegisterImage& r);

// The forms of the balancer's own that its field table (celvo_fields.h) names.
namespace celvo_forms {
std::string volts(const field_value& v);           // "%.2lf" of raw x 0.004 (double)
std::string volts_logged(const field_value& v);    // "%f" of raw x 0.004 as a float
std::string degrees(const field_value& v);         // "%.1lf" of (raw - 300) / 5 (float)
std::string degrees_logged(const field_value& v);  // "%f" of the same float
std::string state(const field_value& v);           // "ACTIVE" only for exactly 1
std::string mode(const field_value& v);
void read_volts(field_slot& s, const std::string& text);    // atof / 0.004, truncated toward zero
void read_degrees(field_slot& s, const std::string& text);  // atof x 5 + 300, truncated toward zero
}  // namespace celvo_forms
