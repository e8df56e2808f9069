/*
 * Maps the local-bus fields to image bytes 76 to 82, one byte each. Plain numbers pass through
 * low_bits. The choices pass through choice_selection when read and store_choice when written, and
 * the stop bits are shifted by one in both directions.
 */
#include "parameters/tw_local_bus_record.h"

#include <cstdint>

#include "parameters/tw_parameter_record.h"

namespace {

constexpr int slave_address = 76;
constexpr int master_mode = 77;
constexpr int baud_rate = 78;
constexpr int parity = 79;
constexpr int stop_bits = 80;
constexpr int controller_count = 81;
constexpr int bms_current = 82;

}  // namespace

tw_local_bus_values read_tw_local_bus(const TwRegisterImage& record) {
    tw_local_bus_values v;
    v.master_mode = choice_selection(image_byte(record, master_mode), tw_master_mode_count);
    v.bms_current = image_byte(record, bms_current);
    v.slave_address = image_byte(record, slave_address);
    v.controller_count = image_byte(record, controller_count);
    v.baud_rate = choice_selection(image_byte(record, baud_rate), tw_baud_rate_count);
    v.parity = choice_selection(image_byte(record, parity), tw_parity_count);
    // The byte is one above the selection: byte 1 gives selection 0 and byte 2 gives selection 1.
    v.stop_bits = choice_selection(image_byte(record, stop_bits) - 1, tw_stop_bit_count);
    return v;
}

void write_tw_local_bus(const tw_local_bus_values& v, TwRegisterImage& image) {
    store_choice(image, master_mode, v.master_mode);
    set_image_byte(image, bms_current, low_bits(v.bms_current));
    set_image_byte(image, slave_address, low_bits(v.slave_address));
    set_image_byte(image, controller_count, low_bits(v.controller_count));
    store_choice(image, baud_rate, v.baud_rate);
    store_choice(image, parity, v.parity);
    // Without this test, a selection of -1 would become 0 and be stored as a real value instead of
    // keeping the device's byte.
    if (v.stop_bits >= 0) {
        store_choice(image, stop_bits, v.stop_bits + 1);
    }
}
