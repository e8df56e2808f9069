// A balancer's write after a read chain that ran into its answer timeout: the write's answer belongs
// to the write alone. It sends no left-over read of the broken chain and stores no record.
#include <atomic>
#include <string>

#include "devices/celvo.h"
#include "model_fixture.h"
#include "sim/celvo_sim.h"

using namespace device_test;
using quillet_sim::bytes;

namespace {

class CelvoWriteAfterTimeout : public ModelTest {};

TEST_F(CelvoWriteAfterTimeout, AWritesAnswerRunsNoStepOfAChainThatTimedOut) {
    const struct {
        int silent_request;  // the request of the parameter chain that goes unanswered
        const char* left_over;
    } cases[] = {
        {1, "the parameter read times out: the autopoll read would follow the write"},
        {2, "the autopoll read times out: the write's answer would be saved as a record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.left_over);
        auto slave = quillet_sim::make_celvo_slave(9);
        std::atomic<int> seen{0};
        const int silent = c.silent_request;
        slave->set_override([&seen, silent](const bytes&, bytes& wire) {
            wire.clear();
            return ++seen == silent;
        });
        quillet_sim::rtu_pty_bus bus({slave});
        const std::string name = "cell" + std::to_string(silent);
        Celvo* dev = add(Celvo::create(main, name, log.ctrl(), IF_COM, bus.slave_path(), "", 9, "",
                                       "127.0.0.1", 0, false));
        dev->request_parameters();
        ASSERT_TRUE(quillet_test::wait_until([&] { return seen == silent && !dev->is_busy(); }, 5000));
        ASSERT_FALSE(dev->answer_ok);
        ASSERT_EQ(0, dev->get_record_count());

        bus.clear_requests();
        CelvoRegisterImage serial{};
        serial.reg[1] = 0x04D2;
        dev->write_serial_number(serial);
        ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->is_busy(); }, 5000));
        quillet_test::run_events_for(500);
        EXPECT_TRUE(dev->answer_ok);
        const std::vector<bytes> expected = {{9, 0x10, 0x00, 0x01, 0x00, 0x01, 0x02, 0x04, 0xD2}};
        EXPECT_EQ(expected, bus.requests());
        EXPECT_EQ(0, dev->get_record_count());
        EXPECT_FALSE(log_has(name + ": Data saved")) << log_text();
        EXPECT_EQ(nullptr, dev->next_step);
    }
}

}  // namespace
