#include "devices/celvo_texts.h"

#include "devices/c_number.h"

float celvo_voltage(uint16_t raw) {
    return static_cast<float>(raw * 0.004);
}

float celvo_temperature(uint16_t raw) {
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

std::string celvo_firmware_text(const CelvoRegisterImage& r) {
    return c_format("%d.%d", r.reg[celvo_reg::firmware_major], r.reg[celvo_reg::firmware_minor]);
}

std::string celvo_device_id_text(const CelvoRegisterImage& r) {
    return c_format("%d", r.reg[celvo_reg::serial_number]);
}

std::string celvo_timestamp_text(const CelvoRegisterImage& r) {
    return packed_timestamp_text(r.reception_time());
}
std::string celvo_date_text(const CelvoRegisterImage& r) {
    return packed_date_text(r.reception_time());
}
std::string celvo_time_text(const CelvoRegisterImage& r) {
    return packed_time_text(r.reception_time());
}
