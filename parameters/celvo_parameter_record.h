// The balancer parameter dialog's record logic, without toolkit code: the texts its controls show
// for register values, the register image its Save writes, and the checks of the serial-number gate.
#pragma once

#include <cstdint>
#include <string>

#include "devices/celvo_register_image.h"

// Register 30 of the parameter write that follows a serial-number write: the balancer takes the new
// serial number for good only when it sees this code. It must match the balancer's firmware.
constexpr uint16_t CELVO_SN_COMMIT_CODE = 52173;

// Register 30 of every other parameter write.
constexpr uint16_t celvo_store_parameters_code = 1;

namespace celvo_form {
constexpr int no_item = -1;
// The items of the three choices, in their order.
constexpr uint32_t baud_rates[] = {9600, 14400, 19200, 28800, 38400, 57600, 76800, 115200};
constexpr uint16_t parity_codes[] = {'n', 'e', 'o'};
constexpr uint16_t stop_bits[] = {1, 2};
// What "Reset Min and Max Values" writes into registers 16-19.
constexpr uint16_t reset_min_max[] = {0, 1023, 0, 1023};
constexpr int setpoint_max = 1023;
constexpr int lvp_delay_max = 65535;
constexpr int slave_address_min = 1, slave_address_max = 254;
}  // namespace celvo_form

// The item showing a register value, or celvo_form::no_item for a value no item stands for.
int celvo_baud_rate_item(uint32_t rate);
int celvo_parity_item(uint16_t code);
int celvo_stop_bits_item(uint16_t value);

// Value-box texts of the setpoint rows (decimal point whatever the locale).
std::string celvo_setpoint_voltage_text(unsigned raw);      // raw x 0.004 as "%5.3f Volt"
std::string celvo_setpoint_temperature_text(unsigned raw);  // (2 x raw - 600) / 10 as "%4.1f C"
std::string celvo_lvp_delay_text(unsigned raw);             // "%u"

// What the dialog's controls hold when Save is pressed; the spin positions are raw register values.
struct celvo_parameter_form {
    bool reset_min_max = false;
    int baud_rate_item = celvo_form::no_item;
    int parity_item = celvo_form::no_item;
    int stop_bits_item = celvo_form::no_item;
    int slave_address = 0;
    uint16_t default_balancer_voltage = 0;
    uint16_t ovp_alarm = 0, lvp_alarm = 0, ovp_start = 0, ovp_stop = 0, lvp_start = 0, lvp_stop = 0;
    uint16_t shutdown_start_temp = 0, shutdown_stop_temp = 0;
    uint16_t lvp_delay = 0;
};

// The image Save writes: the registers as read, overwritten by the form (a choice without a selection
// keeps its registers as read), register 30 = celvo_store_parameters_code and register 1 =
// `serial_number`.
CelvoRegisterImage celvo_parameter_write_image(const CelvoRegisterImage& as_read,
                                               const celvo_parameter_form& form, uint16_t serial_number);

// The leading decimal number of a serial-number text, read the way strtol reads it (leading blanks
// and a sign accepted, the rest after the digits ignored). False when the text starts with no
// number or the number lies outside the 32-bit range.
bool celvo_serial_number_from_text(const std::string& text, long& number);
// The register value of an entered serial number: the number modulo 65536.
uint16_t celvo_serial_number_register(long number);

// True when `entered` has the same length and characters as `code`; the time taken does not tell
// where they differ. An empty code opens nothing.
bool celvo_access_code_matches(const std::string& entered, const std::string& code);
