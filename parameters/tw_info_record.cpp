/*
 * Maps the identity, clock, counter, GPRS and SMS fields onto fixed byte offsets of the register
 * image, reading them into plain value structs and writing them back. The read functions take the
 * latest record and the write functions take the working image of a save. Each write touches only
 * the bytes at its own offsets, so the rest of the image passes through unchanged. Text fields go
 * through the shared fixed-width text helpers, and numbers go through the byte and word helpers.
 */
#include "parameters/tw_info_record.h"

#include <cstdint>

#include "devices/c_number.h"
#include "parameters/tw_parameter_record.h"

namespace {

// Image bytes of the fields.
constexpr int hardware_id = 0;
constexpr int firmware_revision = 2;
constexpr int gsm_module_enabled = 102;
constexpr int heartbeat_interval = 104;
constexpr int apn_name = 120;
constexpr int apn_user_name = 170;
// The registers the communication log hides (tw_reg::apn_password) are this field's.
constexpr int apn_password = 2 * tw_reg::apn_password;
static_assert(tw_gprs_text_width == 2 * tw_reg::apn_password_count, "the log hides the whole APN password");
constexpr int server_address = 270;
constexpr int server_port = 320;
constexpr int send_level = 450;
constexpr int phone_number = 454;
// Twenty-four bytes from 1132 end at 1155, directly before the clock at 1156.
constexpr int energy_counters = 1132, energy_counter_bytes = 24;
constexpr int clock = 1156;  // year, month, day, hour, minute, second
constexpr int time_zone = 1162;
constexpr int daylight_saving = 1163;

// The cast makes bytes above 127 negative, so a time zone written as -5 (stored as 251) reads back
// as -5.
int signed_byte(const TwRegisterImage& record, int offset) {
    return static_cast<int8_t>(image_byte(record, offset));
}

// Prints the byte after `offset` first: 7 at `offset` and 2 at `offset + 1` give "2.7".
std::string revision_text(const TwRegisterImage& record, int offset) {
    return c_format("%d.%d", image_byte(record, offset + 1), image_byte(record, offset));
}

}  // namespace

std::string tw_firmware_revision_text(const TwRegisterImage& record) {
    return revision_text(record, firmware_revision);
}

std::string tw_hardware_id_text(const TwRegisterImage& record) {
    return revision_text(record, hardware_id);
}

tw_clock_values read_tw_clock(const TwRegisterImage& record) {
    tw_clock_values c;
    c.year = 2000 + signed_byte(record, clock);
    c.month = signed_byte(record, clock + 1);
    c.day = signed_byte(record, clock + 2);
    c.hour = signed_byte(record, clock + 3);
    c.minute = signed_byte(record, clock + 4);
    c.second = signed_byte(record, clock + 5);
    c.time_zone = signed_byte(record, time_zone);
    c.daylight_saving = flag_on(image_byte(record, daylight_saving));
    return c;
}

void write_tw_clock(const tw_clock_values& c, TwRegisterImage& image) {
    // Year 2024 is stored as 24. Year 1999 gives -1, stored as 255, which read_tw_clock turns back
    // into 1999 through its signed read.
    set_image_byte(image, clock, low_bits(c.year - 2000));
    set_image_byte(image, clock + 1, low_bits(c.month));
    set_image_byte(image, clock + 2, low_bits(c.day));
    set_image_byte(image, clock + 3, low_bits(c.hour));
    set_image_byte(image, clock + 4, low_bits(c.minute));
    set_image_byte(image, clock + 5, low_bits(c.second));
    set_image_byte(image, time_zone, low_bits(c.time_zone));
    set_image_byte(image, daylight_saving, flag_byte(c.daylight_saving));
}

void reset_tw_energy_counters(TwRegisterImage& image) {
    // Clears every counter byte and no other field.
    for (int i = 0; i < energy_counter_bytes; ++i) {
        set_image_byte(image, energy_counters + i, 0);
    }
}

tw_gprs_values read_tw_gprs(const TwRegisterImage& record) {
    tw_gprs_values g;
    g.gsm_module_enabled = flag_on(image_byte(record, gsm_module_enabled));
    g.apn_name = read_text_field(record, apn_name, tw_gprs_text_width);
    g.apn_user_name = read_text_field(record, apn_user_name, tw_gprs_text_width);
    g.apn_password = read_text_field(record, apn_password, tw_gprs_text_width);
    g.server_address = read_text_field(record, server_address, tw_gprs_text_width);
    // The port is kept as decimal text in a 50-byte field, so it is parsed here rather than read
    // as a word.
    g.server_port = read_decimal_field(record, server_port, tw_gprs_text_width);
    g.heartbeat_interval = image_word(record, heartbeat_interval);
    return g;
}

void write_tw_gprs(const tw_gprs_values& g, TwRegisterImage& image) {
    set_image_byte(image, gsm_module_enabled, flag_byte(g.gsm_module_enabled));
    write_text_field(image, apn_name, tw_gprs_text_width, g.apn_name);
    write_text_field(image, apn_user_name, tw_gprs_text_width, g.apn_user_name);
    write_text_field(image, apn_password, tw_gprs_text_width, g.apn_password);
    write_text_field(image, server_address, tw_gprs_text_width, g.server_address);
    // Port 8080 becomes the text "8080".
    write_text_field(image, server_port, tw_gprs_text_width, c_format("%d", g.server_port));
    set_image_word(image, heartbeat_interval, word_bits(g.heartbeat_interval));
}

tw_sms_values read_tw_sms(const TwRegisterImage& record) {
    tw_sms_values s;
    s.phone_number = read_text_field(record, phone_number, tw_phone_width);
    // The send level is read as an unsigned byte, without the signed cast that the clock uses.
    s.send_level = image_byte(record, send_level);
    return s;
}

void write_tw_sms(const tw_sms_values& s, TwRegisterImage& image) {
    write_text_field(image, phone_number, tw_phone_width, s.phone_number);
    set_image_byte(image, send_level, low_bits(s.send_level));
}
