// The register space of a charge controller as the program mirrors it, and its two small records.
#pragma once

#include <cstdint>
#include <string>

#include "devices/packed_date_time.h"
#include "devices/register_words.h"
#include "devices/tw_commands.h"

// One entry of the controller's own event log: device time and event code (0 = empty slot).
struct TwEventEntry {
    PackedDateTime time;
    uint16_t code = 0;

    bool operator==(const TwEventEntry& o) const { return time == o.time && code == o.code; }
    bool operator!=(const TwEventEntry& o) const { return !(*this == o); }
};
static_assert(sizeof(TwEventEntry) == 8, "eight bytes per event entry");

// Register numbers the program uses by number.
namespace tw_reg {
constexpr int station_id = 2;     // 2-7, 11 bytes
constexpr int battery_type = 33;  // low byte type, high byte cells
constexpr int cell_first = 392, cell_stride = 7, cell_count = 16;
constexpr int i_limit_bat = 502;
constexpr int u_absorption = 503, u_absorption_exit = 505, u_float = 507, u_float_exit = 509;
constexpr int u_equalize = 511, u_cutoff = 513, u_cutoff_recovery = 515;
constexpr int sl_current_led_pwm = 517;         // high byte
constexpr int sl_bat_mode = 518;                // low byte
constexpr int hiv_input_err = 519;              // high byte
constexpr int hvp_internal_temp_err = 520;      // low HVP_bat_error, high Internal_temp_err
constexpr int lvp_clvp = 521;                   // low LVP_bat_error, high CLVP_cell_err
constexpr int uvp_covp = 522;                   // low UVP_bat_error, high COVP_cell_err
constexpr int temp_bat_i_limit = 523;           // low Temp_bat_err, high I_limit_warn
constexpr int communication_temp_sensor = 524;  // low Communication_err, high Temp_sensor_bat_err
constexpr int reset_status = 525;               // low byte
constexpr int div_pwm_out = 527;                // low byte
constexpr int output_state = 528;               // high byte
constexpr int charger_mode = 529;               // low byte
constexpr int mpp_pwm = 530, pwm = 531;
constexpr int internal_temp = 536, bat_temp = 537;
constexpr int input1 = 538, input2 = 540, input3 = 542, input4 = 544;
constexpr int u_bat = 546, u_in = 548, i_in = 552, i_out = 554, i_bat = 556;
constexpr int gps_longitude = 558, gps_latitude = 560, gps_altitude = 562;
constexpr int ah_counter = 564;
constexpr int p_in_act = 566, p_out_act = 568, p_in_last_day = 570, p_out_last_day = 572;
constexpr int p_in_total = 574, p_out_total = 576;
constexpr int device_clock = 578;
constexpr int event_slots = 582, event_slot_count = 10;
constexpr int reception_time = 622;
// The APN password, 50 bytes of text (image bytes 220-269) that the log never shows.
constexpr int apn_password = 110, apn_password_count = 25;

// The register blocks of a parameter save, written in this order by write_parameter_block1 to 4; block
// 3 also carries the command register.
struct block {
    int first;
    int count;
    constexpr int last() const { return first + count - 1; }
};
constexpr block parameter_blocks[] = {{10, 117}, {127, 117}, {244, 11}, {566, 17}};
constexpr int parameter_block_count = sizeof parameter_blocks / sizeof parameter_blocks[0];
}  // namespace tw_reg

struct TwRegisterImage {
    static constexpr int register_count = 626;
    uint16_t reg[register_count] = {};

    uint16_t word(int r) const { return reg[r]; }
    int16_t signed_word(int r) const { return static_cast<int16_t>(reg[r]); }
    uint8_t low_byte(int r) const { return register_words::low_byte(reg, r); }
    uint8_t high_byte(int r) const { return register_words::high_byte(reg, r); }
    float real(int r) const { return register_words::real(reg, r); }
    void set_real(int r, float v) { register_words::set_real(reg, r, v); }

    // Byte i (0-10) of the station identification: low byte of 2, high byte of 2, low of 3, ...
    uint8_t station_id_byte(int i) const {
        const int r = tw_reg::station_id + i / 2;
        return (i % 2 == 0) ? low_byte(r) : high_byte(r);
    }

    PackedDateTime reception_time() const;
    void set_reception_time(const PackedDateTime& t);

    // Event slot s (0-9): registers 582 + 4s to 585 + 4s.
    TwEventEntry event_slot(int s) const;
    void set_event_slot(int s, const TwEventEntry& e);

    // Cell voltage register of cell k (0-15), millivolts.
    uint16_t cell_mv(int k) const { return reg[tw_reg::cell_first + tw_reg::cell_stride * k]; }
};
static_assert(sizeof(TwRegisterImage) == 1252, "626 registers");
