/*
 * Answers Modbus requests for a simulated controller: every bus slave routes its requests to
 * answer, which can go silent after a request budget, leaves non-RTU requests to the slave's
 * normal answer, and for RTU answers only the current address from the single register store. A
 * write that covers register 38 changes that address after its own answer. The settings live in
 * one atomic state object shared with the slave callbacks.
 */
#include "tw_controller_sim.h"

#include "sim/tw_sim.h"

namespace tw_dialog_test {

using quillet_sim::bytes;

tw_test_controller::tw_test_controller(uint8_t unit, const TwRegisterImage& image, bool rtu,
                                       std::vector<uint8_t> addresses)
    : unit_(unit), rtu_(rtu), store_(quillet_sim::make_tw_slave(unit, image)) {
    state_->address = unit;
    // The unit goes first so that it gets store_; the other addresses get their own slaves, all
    // answered through answer.
    addresses.insert(addresses.begin(), unit);
    for (uint8_t a : addresses) {
        auto slave = a == unit ? store_ : std::make_shared<quillet_sim::modbus_slave>(a, 1);
        // The controller must outlive the transport that serves these slaves.
        slave->set_override([this](const bytes& request, bytes& wire) { return answer(request, wire); });
        slaves_.push_back(slave);
    }
}

void tw_test_controller::answer_requests(int count) {
    state_->answers_left = count;
}

void tw_test_controller::refuse_write(uint16_t start_register, uint8_t code) {
    state_->refused_code = code;
    state_->refused_start = start_register;
}

TwRegisterImage tw_test_controller::registers() const {
    return quillet_sim::tw_slave_image(*store_);
}

bool tw_test_controller::answer(const bytes& request, bytes& wire) {
    wire.clear();
    // -1 is never counted down, so every request is answered; a positive count falls by one per
    // request on any link.
    int left = state_->answers_left.load();
    if (left == 0) {
        return true;  // silent
    }
    if (left > 0) {
        state_->answers_left = left - 1;
    }
    if (!rtu_) {
        return false;  // the normal answer, with its MBAP header
    }
    // The address moves when register 38 is written, so a request for the old address then gets
    // silence.
    if (request.size() < 2 || request[0] != state_->address.load()) {
        return true;  // not (or no longer) this controller's address
    }
    rtu_answer(request, wire);
    if (!wire.empty() && state_->stray_byte.load()) {
        wire.insert(wire.begin(), 0x00);
    }
    return true;
}

void tw_test_controller::rtu_answer(const bytes& request, bytes& wire) {
    const bool write = request[1] == 16 && request.size() >= 6;
    const int start = write ? request[2] << 8 | request[3] : -1;
    // The refusal happens once: the start is reset to -1, and 0x90 is function 16 with the
    // exception bit set.
    if (write && start == state_->refused_start.load()) {
        state_->refused_start = -1;
        wire = quillet_sim::with_crc({request[0], 0x90, static_cast<uint8_t>(state_->refused_code.load())});
        return;
    }
    // The store always answers as unit_, whatever the current address; the reply then carries the
    // address that was asked.
    bytes own = request;
    own[0] = unit_;
    bytes out = store_->answer(own);
    if (out.empty()) {
        return;
    }
    out[0] = request[0];
    wire = quillet_sim::with_crc(out);
    if (write) {
        const int count = request[4] << 8 | request[5];
        // For example start 10 with count 40 covers registers 10 to 49, so 38 is inside.
        if (start <= 38 && 38 < start + count) {
            // The new address applies from the next request on.
            state_->address = store_->get_register(38) & 0xFF;
        }
    }
}

}  // namespace tw_dialog_test
