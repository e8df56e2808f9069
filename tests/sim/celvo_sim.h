// A cell balancer for the simulators: a modbus_slave with a balancer's 48-register image.
#pragma once

#include <memory>

#include "devices/celvo_register_image.h"
#include "sim/modbus_slave_sim.h"

namespace quillet_sim {

// Live values 0-19 and parameters 20-43 of a balancer with serial number 1234.
CelvoRegisterImage celvo_sample_image();

std::shared_ptr<modbus_slave> make_celvo_slave(uint8_t unit,
                                               const CelvoRegisterImage& image = celvo_sample_image());
CelvoRegisterImage celvo_slave_image(const modbus_slave& slave);

}  // namespace quillet_sim
