/*
 * Turns balancer register values into what the parameter dialog shows and back. Choice items are
 * found by linear search in the celvo_form tables. Save's image is built as a copy of the
 * registers as read, with the form laid over it. The serial-number text is parsed like strtol, and
 * the access code is compared over every character.
 */
#include "parameters/celvo_parameter_record.h"

#include <climits>

#include "devices/c_number.h"

namespace {

// Returns the index of the first table entry equal to `value`. For example, baud rate 19200 gives
// item 2, and 12345 gives no_item.
template <class T, size_t N>
int item_of(const T (&items)[N], T value) {
    for (size_t k = 0; k < N; ++k) {
        if (items[k] == value) {
            return static_cast<int>(k);
        }
    }
    return celvo_form::no_item;
}

// Rejects no_item (-1) and any index past the table, so an unselected choice leaves its registers
// as read.
template <class T, size_t N>
bool is_item(const T (&)[N], int item) {
    return item >= 0 && static_cast<size_t>(item) < N;
}

}  // namespace

int celvo_baud_rate_item(uint32_t rate) {
    return item_of(celvo_form::baud_rates, rate);
}

int celvo_parity_item(uint16_t code) {
    return item_of(celvo_form::parity_codes, code);
}

int celvo_stop_bits_item(uint16_t value) {
    return item_of(celvo_form::stop_bits, value);
}

std::string celvo_setpoint_voltage_text(unsigned raw) {
    // 0.004 V per step: raw 1000 shows "4.000 Volt".
    return c_format("%5.3f Volt", raw * 0.004);
}

std::string celvo_setpoint_temperature_text(unsigned raw) {
    // 2 x raw - 600 in integers, the division in floating point.
    const long tenths = 2L * static_cast<long>(raw) - 600;
    return c_format("%4.1f C", tenths / 10.0);
}

std::string celvo_lvp_delay_text(unsigned raw) {
    return c_format("%u", raw);
}

CelvoRegisterImage celvo_parameter_write_image(const CelvoRegisterImage& as_read,
                                               const celvo_parameter_form& form, uint16_t serial_number) {
    using namespace celvo_reg;
    // Registers the form does not cover go out with the values they were read with.
    CelvoRegisterImage out = as_read;
    uint16_t* r = out.reg;
    if (form.reset_min_max) {
        r[u_max] = celvo_form::reset_min_max[0];
        r[u_min] = celvo_form::reset_min_max[1];
        r[t_max] = celvo_form::reset_min_max[2];
        r[t_min] = celvo_form::reset_min_max[3];
    }
    if (is_item(celvo_form::baud_rates, form.baud_rate_item)) {
        const uint32_t rate = celvo_form::baud_rates[form.baud_rate_item];
        // The 32-bit rate is split over two registers. 115200 (0x0001C200) becomes high 1 and low
        // 0xC200.
        r[baud_rate_high] = static_cast<uint16_t>(rate >> 16);
        r[baud_rate_low] = static_cast<uint16_t>(rate & 0xFFFF);
    }
    if (is_item(celvo_form::parity_codes, form.parity_item)) {
        r[parity] = celvo_form::parity_codes[form.parity_item];
    }
    if (is_item(celvo_form::stop_bits, form.stop_bits_item)) {
        r[stop_bits] = celvo_form::stop_bits[form.stop_bits_item];
    }
    r[slave_address] = static_cast<uint16_t>(form.slave_address);
    // The balancer runs at its default voltage after a save.
    r[default_balancer_voltage] = form.default_balancer_voltage;
    r[current_balancer_voltage] = form.default_balancer_voltage;
    r[ovp_alarm] = form.ovp_alarm;
    r[lvp_alarm] = form.lvp_alarm;
    r[ovp_start] = form.ovp_start;
    r[ovp_stop] = form.ovp_stop;
    r[lvp_start] = form.lvp_start;
    r[lvp_stop] = form.lvp_stop;
    r[lvp_delay] = form.lvp_delay;
    r[shutdown_start_temp] = form.shutdown_start_temp;
    r[shutdown_stop_temp] = form.shutdown_stop_temp;
    r[command] = celvo_store_parameters_code;
    r[celvo_reg::serial_number] = serial_number;
    return out;
}

bool celvo_serial_number_from_text(const std::string& text, long& number) {
    size_t i = 0;
    // Skips space and '\t' through '\r', the same blanks strtol skips in the C locale.
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    const size_t first_digit = i;
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // One above INT32_MAX is allowed so "-2147483648" still fits. Stopping here also keeps the
        // long long from overflowing on long digit runs.
        if (value > 1LL + INT32_MAX) {
            return false;
        }
    }
    // Texts such as "", "+" or "abc" have no digits and fail.
    if (i == first_digit) {
        return false;
    }
    value = negative ? -value : value;
    if (value < INT32_MIN || value > INT32_MAX) {
        return false;
    }
    number = static_cast<long>(value);
    return true;
}

uint16_t celvo_serial_number_register(long number) {
    // Keeps the low 16 bits: 70000 gives 4464, and -1 gives 65535.
    return static_cast<uint16_t>(static_cast<unsigned long>(number) & 0xFFFF);
}

bool celvo_access_code_matches(const std::string& entered, const std::string& code) {
    if (code.empty()) {
        return false;
    }
    // A length mismatch already fails. The loop still runs over all of `entered`, reading `code`
    // modulo its length so every character costs the same.
    unsigned diff = entered.size() == code.size() ? 0 : 1;
    for (size_t k = 0; k < entered.size(); ++k) {
        diff |= static_cast<unsigned char>(entered[k]) ^ static_cast<unsigned char>(code[k % code.size()]);
    }
    return diff == 0;
}
