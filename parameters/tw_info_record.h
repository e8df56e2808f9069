// Record logic of the identity, clock, counter and messaging pages of the charge-controller
// parameter dialog: which bytes each control shows and how it writes them back.
#pragma once

#include <string>

#include "devices/tw_register_image.h"

// Widths of the text fields, and how many characters the boxes take when typed (one less, so a typed
// text always keeps its terminating zero).
constexpr int tw_gprs_text_width = 50;
constexpr int tw_gprs_text_typed = 49;
constexpr int tw_phone_width = 36;
constexpr int tw_phone_typed = 35;

// "%d.%d" of the high byte, then the low byte of register 1 (firmware) and register 0 (hardware).
std::string tw_firmware_revision_text(const TwRegisterImage& record);
std::string tw_hardware_id_text(const TwRegisterImage& record);

// "Lokal Time": the device clock (registers 578-580) and register 581. Each byte reads as a signed
// 8-bit value; the year is 2000 + its byte.
struct tw_clock_values {
    int year = 2000;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int time_zone = 0;  // whole hours added to GMT
    bool daylight_saving = false;
};
tw_clock_values read_tw_clock(const TwRegisterImage& record);
// Year as (year - 2000) modulo 256, the others as their low 8 bits, daylight saving as 1 or 0.
void write_tw_clock(const tw_clock_values& clock, TwRegisterImage& image);

// "Counters": zeros into the six energy counters (registers 566-577), which the fourth block sends.
void reset_tw_energy_counters(TwRegisterImage& image);

// "GPRS".
struct tw_gprs_values {
    bool gsm_module_enabled = false;
    std::string apn_name;  // 8-bit characters, as in the field
    std::string apn_user_name;
    std::string apn_password;
    std::string server_address;
    int server_port = 0;
    int heartbeat_interval = 0;
};
tw_gprs_values read_tw_gprs(const TwRegisterImage& record);
// The port is written as "%d", like the texts zero-padded to 50 bytes.
void write_tw_gprs(const tw_gprs_values& gprs, TwRegisterImage& image);

// "SMS".
struct tw_sms_values {
    std::string phone_number;
    int send_level = 0;
};
tw_sms_values read_tw_sms(const TwRegisterImage& record);
void write_tw_sms(const tw_sms_values& sms, TwRegisterImage& image);
