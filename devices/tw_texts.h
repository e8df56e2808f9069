// Value texts of a charge-controller record. Each value's text is read through the record's field
// table (tw_value_text in tw_fields.h), which also makes the CSV line and the SQL row from the same
// rows. Locale-independent ("." decimal point).
#pragma once

#include <string>

#include "devices/record_fields.h"
#include "devices/tw_register_image.h"

// The texts that no single row of the field table gives; a value's own text is tw_value_text.
std::string tw_timestamp_text(const TwRegisterImage& r);  // the reception time, date and time

double tw_cell_voltage(const TwRegisterImage& r, int cell);  // volts

std::string tw_device_id_text(const TwRegisterImage& r);  // 11 pairs with blanks, 32 characters

// The forms of the controller's own that its field table (tw_fields.h) names.
namespace tw_forms {
std::string station_id_hex(const field_value& v);  // the 11 bytes as 22 upper-case hex digits
std::string charger_mode_name(const field_value& v);
std::string output_state_name(const field_value& v);
std::string equalize_text(const field_value& v);        // "-/-" while U_absorption is above it, else "%.2lf"
std::string degrees_of_tenths(const field_value& v);    // "%.1lf" of the value / 10
std::string volts_of_millivolts(const field_value& v);  // "%.2f" of the value / 1000
}  // namespace tw_forms
