/*
 * Builds a sample balancer register image and moves images between a CelvoRegisterImage and a
 * modbus_slave in both directions. make_celvo_slave fills a new slave from an image, and
 * celvo_slave_image reads a slave's registers back into one, so a test can compare the two.
 */
#include "sim/celvo_sim.h"

namespace quillet_sim {

CelvoRegisterImage celvo_sample_image() {
    using namespace celvo_reg;
    CelvoRegisterImage r;
    uint16_t* g = r.reg;
    g[hardware_id] = 3;
    g[serial_number] = 1234;
    g[u] = 825;
    g[t] = 425;
    g[t_shutdown] = 0;
    g[u_shutdown] = 1;
    g[delay_counter] = 3;
    g[pwm] = 12;
    g[mode] = 0;
    g[lvp] = 0;
    g[ovp] = 0;
    g[u_max] = 830;
    g[u_min] = 820;
    g[t_max] = 430;
    g[t_min] = 420;
    g[firmware_major] = 1;
    g[firmware_minor] = 5;
    g[baud_rate_high] = 0;
    g[baud_rate_low] = 19200;
    // The parity register holds the character code of 'e', not a number.
    g[parity] = 'e';
    g[stop_bits] = 1;
    g[slave_address] = 7;
    g[current_balancer_voltage] = 850;
    g[ovp_alarm] = 900;
    g[lvp_alarm] = 700;
    g[ovp_start] = 880;
    g[ovp_stop] = 860;
    g[lvp_start] = 720;
    g[lvp_stop] = 740;
    g[shutdown_start_temp] = 600;
    g[shutdown_stop_temp] = 550;
    g[lvp_delay] = 30;
    g[default_balancer_voltage] = 845;
    return r;
}

std::shared_ptr<modbus_slave> make_celvo_slave(uint8_t unit, const CelvoRegisterImage& image) {
    // The slave gets exactly register_count registers, and each one is copied at the same index as
    // in the image.
    auto slave = std::make_shared<modbus_slave>(unit, CelvoRegisterImage::register_count);
    for (int i = 0; i < CelvoRegisterImage::register_count; ++i) {
        slave->set_register(static_cast<uint16_t>(i), image.reg[i]);
    }
    return slave;
}

// Reads all register_count registers, so a slave made with fewer registers than the image depends
// on what get_register returns out of range.
CelvoRegisterImage celvo_slave_image(const modbus_slave& slave) {
    CelvoRegisterImage r;
    for (int i = 0; i < CelvoRegisterImage::register_count; ++i) {
        r.reg[i] = slave.get_register(static_cast<uint16_t>(i));
    }
    return r;
}

}  // namespace quillet_sim
