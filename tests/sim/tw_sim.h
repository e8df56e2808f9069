// A charge controller for the simulators: a modbus_slave that holds a full register image of a
// Tarnwell controller (parameters, cell blocks, live values, device clock, event slots).
#pragma once

#include <memory>

#include "devices/tw_register_image.h"
#include "sim/modbus_slave_sim.h"

namespace quillet_sim {

// The image a simulated controller serves: every register the poll chains read holds a value, reals
// low word first, two events in the slots, station id 73 33 26 69 80 77 11 3D 52 33 65.
TwRegisterImage tw_sample_image();

// A slave at `unit` with the 626 registers of `image`; reads beyond them get an exception answer.
std::shared_ptr<modbus_slave> make_tw_slave(uint8_t unit, const TwRegisterImage& image = tw_sample_image());

// The registers the slave holds now, as an image (to check what a write changed).
TwRegisterImage tw_slave_image(const modbus_slave& slave);

}  // namespace quillet_sim
