// A simulated charge controller as the parameter-dialog tests need it, on top of the shared slave
// simulator: it takes the slave address that a write puts into register 38 (answering that write
// from its old address), can stop answering after a number of requests, can refuse one write with an
// exception answer and can send a stray byte before its answers. Address changes, refusals and stray
// bytes are RTU only; stopping works on every link.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "devices/tw_register_image.h"
#include "sim/modbus_slave_sim.h"

namespace tw_dialog_test {

class tw_test_controller {
  public:
    // `addresses` are the other addresses the controller may be given (a bus slave per address).
    tw_test_controller(uint8_t unit, const TwRegisterImage& image, bool rtu,
                       std::vector<uint8_t> addresses = {});

    // The slaves to put on the bus: the controller at its address and its stand-ins at the others.
    quillet_sim::slave_list slaves() const { return slaves_; }
    // Answers `count` more requests, then none (-1: answers all).
    void answer_requests(int count);
    // Answers a write that starts at `start_register` with exception `code`, once.
    void refuse_write(uint16_t start_register, uint8_t code);
    // Sends a 0x00 before each RTU answer, as an RS485 driver that turns round late.
    void stray_byte_before_answers(bool on) { state_->stray_byte = on; }
    uint8_t address() const { return static_cast<uint8_t>(state_->address.load()); }
    TwRegisterImage registers() const;
    void set_register(uint16_t address, uint16_t value) { store_->set_register(address, value); }

  private:
    struct state {
        std::atomic<int> address{0};
        std::atomic<int> answers_left{-1};
        std::atomic<int> refused_start{-1};
        std::atomic<int> refused_code{0};
        std::atomic<bool> stray_byte{false};
    };
    bool answer(const quillet_sim::bytes& request, quillet_sim::bytes& wire);
    // The RTU answer to a request for this controller's address; empty: silence.
    void rtu_answer(const quillet_sim::bytes& request, quillet_sim::bytes& wire);

    const uint8_t unit_;
    const bool rtu_;
    std::shared_ptr<quillet_sim::modbus_slave> store_;  // holds the registers, at the first address
    quillet_sim::slave_list slaves_;
    std::shared_ptr<state> state_ = std::make_shared<state>();
};

}  // namespace tw_dialog_test
