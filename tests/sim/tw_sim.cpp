/*
 * Builds the sample register image of a simulated controller and moves images into and out of a
 * modbus_slave register by register. A test can serve an image this way and then compare what a
 * write left behind.
 */
#include "sim/tw_sim.h"

namespace quillet_sim {

TwRegisterImage tw_sample_image() {
    TwRegisterImage r;
    // Parameters 0-254: a recognisable pattern, then the named ones.
    for (int i = 0; i <= 254; ++i) {
        r.reg[i] = static_cast<uint16_t>(1000 + i);
    }
    const uint8_t id[11] = {0x73, 0x33, 0x26, 0x69, 0x80, 0x77, 0x11, 0x3D, 0x52, 0x33, 0x65};
    // Two id bytes go into each register, the earlier one in the low byte. The eleventh byte has
    // no partner, so it sits alone in the sixth register with a zero high byte.
    for (int i = 0; i < 11; i += 2) {
        const uint8_t high = i + 1 < 11 ? id[i + 1] : 0;
        r.reg[tw_reg::station_id + i / 2] = static_cast<uint16_t>(id[i] | high << 8);
    }
    r.reg[tw_reg::battery_type] = 0x0C05;  // 12 cells, type 5
    r.reg[COMMAND_REGISTER] = 0;
    // Cell blocks 390-501: the voltage in the third register of each block.
    for (int k = 0; k < 16; ++k) {
        for (int j = 0; j < 7; ++j) {
            // 16 blocks of 7 registers fill 390 to 501. Block k holds 3300 + k in its third
            // register and 100 * k + j elsewhere: register 413 (block 3, j 2) holds 3303 and
            // register 415 holds 304.
            r.reg[390 + 7 * k + j] = static_cast<uint16_t>(j == 2 ? 3300 + k : 100 * k + j);
        }
    }
    r.reg[tw_reg::i_limit_bat] = 40;
    r.set_real(tw_reg::u_absorption, 14.4f);
    r.set_real(tw_reg::u_absorption_exit, 13.8f);
    r.set_real(tw_reg::u_float, 13.7f);
    r.set_real(tw_reg::u_float_exit, 12.9f);
    r.set_real(tw_reg::u_equalize, 14.6f);
    r.set_real(tw_reg::u_cutoff, 11.5f);
    r.set_real(tw_reg::u_cutoff_recovery, 12.5f);
    r.reg[tw_reg::sl_current_led_pwm] = 0x6400;
    r.reg[tw_reg::sl_bat_mode] = 0x0001;
    r.reg[tw_reg::hvp_internal_temp_err] = 0x0100;
    r.reg[tw_reg::communication_temp_sensor] = 0x0003;
    r.reg[tw_reg::reset_status] = 2;
    r.reg[tw_reg::div_pwm_out] = 7;
    r.reg[tw_reg::output_state] = 0x0100;
    r.reg[tw_reg::charger_mode] = 2;
    r.reg[tw_reg::mpp_pwm] = 800;
    r.reg[tw_reg::pwm] = 640;
    r.reg[tw_reg::internal_temp] = 31;
    // The conversion wraps modulo 65536, so -25 is stored as 65511 and reads back as -25 when
    // taken as signed.
    r.reg[tw_reg::bat_temp] = static_cast<uint16_t>(-25);
    r.set_real(tw_reg::input1, 1.5f);
    r.set_real(tw_reg::input2, 2.5f);
    r.set_real(tw_reg::input3, 3.5f);
    r.set_real(tw_reg::input4, 4.5f);
    r.set_real(tw_reg::u_bat, 12.75f);
    r.set_real(tw_reg::u_in, 18.5f);
    r.set_real(tw_reg::i_in, 6.25f);
    r.set_real(tw_reg::i_out, 2.75f);
    r.set_real(tw_reg::i_bat, 3.5f);
    r.set_real(tw_reg::gps_longitude, 9.5f);
    r.set_real(tw_reg::gps_latitude, 48.25f);
    r.set_real(tw_reg::gps_altitude, 512.0f);
    r.set_real(tw_reg::ah_counter, 123.5f);
    r.set_real(tw_reg::p_in_act, 250.5f);
    r.set_real(tw_reg::p_out_act, 120.25f);
    r.set_real(tw_reg::p_in_last_day, 980.0f);
    r.set_real(tw_reg::p_out_last_day, 450.0f);
    r.set_real(tw_reg::p_in_total, 123456.0f);
    r.set_real(tw_reg::p_out_total, 65432.0f);
    // Device clock 578-581: 2014-02-14 08:30:05, time zone 1, daylight saving off.
    r.reg[578] = 14 | 2 << 8;
    // Each clock register packs two fields, the earlier one in the low byte.
    r.reg[579] = 14 | 8 << 8;
    r.reg[580] = 30 | 5 << 8;
    r.reg[581] = 1;
    TwEventEntry e;
    e.time = PackedDateTime{14, 2, 14, 8, 30, 5};
    e.code = 12;
    // The same entry is reused; only time and code change between the two slots.
    r.set_event_slot(0, e);
    e.time = PackedDateTime{14, 2, 13, 23, 59, 58};
    e.code = 7;
    r.set_event_slot(1, e);
    return r;
}

std::shared_ptr<modbus_slave> make_tw_slave(uint8_t unit, const TwRegisterImage& image) {
    // A fresh slave sized to the image, then filled with every register from 0 up.
    auto slave = std::make_shared<modbus_slave>(unit, TwRegisterImage::register_count);
    for (int i = 0; i < TwRegisterImage::register_count; ++i) {
        slave->set_register(static_cast<uint16_t>(i), image.reg[i]);
    }
    return slave;
}

TwRegisterImage tw_slave_image(const modbus_slave& slave) {
    TwRegisterImage r;
    for (int i = 0; i < TwRegisterImage::register_count; ++i) {
        r.reg[i] = slave.get_register(static_cast<uint16_t>(i));
    }
    return r;
}

}  // namespace quillet_sim
