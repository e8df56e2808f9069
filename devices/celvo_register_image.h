// The 48-register image of a cell balancer, in the word form of the charge controller's image.
#pragma once

#include <cstdint>

#include "devices/packed_date_time.h"
#include "devices/register_words.h"

namespace celvo_reg {
constexpr int hardware_id = 0, serial_number = 1;
constexpr int u = 7, t = 8, t_shutdown = 9, u_shutdown = 10, delay_counter = 11, pwm = 12, mode = 13;
constexpr int lvp = 14, ovp = 15, u_max = 16, u_min = 17, t_max = 18, t_min = 19;
constexpr int firmware_major = 20, firmware_minor = 21;
constexpr int baud_rate_high = 24, baud_rate_low = 25, parity = 26, stop_bits = 27, slave_address = 28;
constexpr int command = 30;
constexpr int current_balancer_voltage = 31, ovp_alarm = 32, lvp_alarm = 33, ovp_start = 34, ovp_stop = 35;
constexpr int lvp_start = 36, lvp_stop = 37, shutdown_start_temp = 40, shutdown_stop_temp = 41;
constexpr int lvp_delay = 42, default_balancer_voltage = 43;
// The packed reception time is read and written starting at this register.
constexpr int reception_time = 44;
// Ranges are given as first register and count: autopoll covers 0 to 19, parameters 20 to 43 and
// writes 16 to 43, so each first + count ends within the 48 registers.
constexpr int autopoll_first = 0, autopoll_count = 20;
constexpr int parameters_first = 20, parameters_count = 24;
constexpr int write_first = 16, write_count = 28;
}  // namespace celvo_reg

struct CelvoRegisterImage {
    static constexpr int register_count = 48;
    // Zero-initialized, so a default image reads 0 in every register, which is the zeroed image
    // that celvo_csv_parse_line expects.
    uint16_t reg[register_count] = {};

    // The setter below writes the same words that this reads.
    PackedDateTime reception_time() const {
        return register_words::packed_time(reg, celvo_reg::reception_time);
    }
    void set_reception_time(const PackedDateTime& t) {
        register_words::set_packed_time(reg, celvo_reg::reception_time, t);
    }
};
// 48 registers of 2 bytes each give 96 bytes, so the struct can hold no padding and no further
// members.
static_assert(sizeof(CelvoRegisterImage) == 96, "48 registers");
