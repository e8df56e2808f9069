// A charge controller's write after a read chain that ran into its answer timeout: the write's answer
// belongs to the write alone and sends no left-over read of the broken chain.
#include <atomic>

#include "devices/tw_device.h"
#include "model_fixture.h"
#include "sim/tw_sim.h"

using namespace device_test;
using quillet_sim::bytes;

namespace {

class TwWriteAfterTimeout : public ModelTest {};

TEST_F(TwWriteAfterTimeout, AWritesAnswerSendsNoStepOfAChainThatTimedOut) {
    auto slave = quillet_sim::make_tw_slave(17);
    std::atomic<int> seen{0};
    // The second request (the chain's second read) goes unanswered.
    slave->set_override([&seen](const bytes&, bytes& wire) {
        wire.clear();
        return ++seen == 2;
    });
    quillet_sim::rtu_pty_bus bus({slave});
    TW_Device* dev = add(TW_Device::create(main, "Nord", log.ctrl(), IF_COM, bus.slave_path(), "", 17, "",
                                           "127.0.0.1", 0, false));
    dev->request_parameters();
    ASSERT_TRUE(quillet_test::wait_until([&] { return seen == 2 && !dev->is_busy(); }, 5000));
    ASSERT_FALSE(dev->answer_ok);

    bus.clear_requests();
    dev->write_command(6);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->is_busy(); }, 5000));
    quillet_test::run_events_for(500);
    EXPECT_TRUE(dev->answer_ok);
    const std::vector<bytes> expected = {{17, 0x10, 0x00, 0xF5, 0x00, 0x01, 0x02, 0x00, 0x06}};
    EXPECT_EQ(expected, bus.requests());
    EXPECT_EQ(nullptr, dev->next_step);
}

}  // namespace
