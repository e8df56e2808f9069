// Answers on a busy machine: the event loop runs the answer timer and the receive poll late and in
// either order. An answer that arrived in time is taken all the same, one that is still arriving
// when the answer timer fires is collected to its end, and a silent device still times out.
#include <unistd.h>
#include <wx/app.h>

#include "link_fixture.h"
#include "platform/ctb/iobase.h"

using quillet_sim::modbus_slave;

namespace {

// Longer than the answer timeout and a receive poll: both timers are due when the loop runs again.
constexpr int held_ms = modbus::rtu_answer_timeout_ms + modbus::receive_poll_ms + 300;

void hold_the_loop() {
    ::usleep(held_ms * 1000);
}

struct rtu_line {
    const char* what;
    int kind;
};
const rtu_line lines[] = {{"serial", IF_COM}, {"converter", IF_TCP_CLIENT}};

class AnswerTiming : public quillet_test::LinkTest {
  protected:
    void SetUp() override {
        LinkTest::SetUp();
        hooked = new quillet_test::hooked_log(main);
        log = hooked;
    }

    // A slave on a pty bus and behind a converter; the device reaches it over `kind`.
    quillet_sim::sim_device* device_on(int kind) {
        devices.push_back(std::make_unique<quillet_sim::sim_device>(
            main, log, "d", kind, kind == IF_COM ? wxString(bus->slave_path()) : wxString("TCP CLIENT"), 1,
            "127.0.0.1", converter->port()));
        return devices.back().get();
    }
    size_t requests_seen(int kind) const {
        return kind == IF_COM ? bus->request_count() : converter->request_count();
    }

    std::shared_ptr<modbus_slave> s1 = counting_slave(1, 0x1000);
    std::unique_ptr<quillet_sim::rtu_pty_bus> bus =
        std::make_unique<quillet_sim::rtu_pty_bus>(quillet_sim::slave_list{s1});
    std::unique_ptr<quillet_sim::rtu_tcp_converter> converter =
        std::make_unique<quillet_sim::rtu_tcp_converter>(quillet_sim::slave_list{s1});
    quillet_test::hooked_log* hooked = nullptr;
};

// The GUI thread is held right after every request goes out (as a busy machine holds it) while the
// slave answers at once: each answer is in the port before either timer runs.
TEST_F(AnswerTiming, AnswersThatCameWhileTheLoopWasHeldAreTaken) {
    for (const auto& line : lines) {
        SCOPED_TRACE(line.what);
        int holds = 0;
        hooked->on_append = [&](const wxString& text) {
            if (text.EndsWith("TX ")) {
                wxTheApp->CallAfter([&holds] {
                    hold_the_loop();
                    ++holds;
                });
            }
        };

        // A poll chain: the parameters, then the data, then the record.
        auto* dev = device_on(line.kind);
        dev->request_parameters();
        ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy && !dev->next_step; }, 15000))
            << log_text();
        EXPECT_EQ(holds, 2);
        EXPECT_EQ(requests_seen(line.kind), 2u);
        EXPECT_FALSE(log_has("ANSWER TIMEOUT")) << log_text();
        EXPECT_EQ(dev->saved, 1);
        EXPECT_EQ(dev->image[109], 0x1000 + 109);
        EXPECT_EQ(dev->image[3], 0x1003);
        EXPECT_TRUE(dev->is_online());

        // A save's write and its acknowledgement.
        const uint16_t values[3] = {0xBEEF, 0x0102, 0x7F00};
        dev->write_multiple_registers(1, 245, 3, values);
        ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 15000)) << log_text();
        EXPECT_EQ(holds, 3);
        EXPECT_TRUE(dev->answer_ok);
        EXPECT_TRUE(log_has("OK\n"));
        EXPECT_FALSE(log_has("ANSWER TIMEOUT")) << log_text();
        EXPECT_EQ(s1->get_register(247), 0x7F00);
        EXPECT_TRUE(dev->is_online());
        EXPECT_EQ(dev->current_port->IsOpen(), 0);

        hooked->on_append = nullptr;
        hooked->Clear();
        devices.clear();
    }
}

// The two timers in each order once the loop runs again, the test standing in for the event loop:
// whichever comes first, an answer that is in the port is taken, and a silent device times out in
// the answer timer's own run, not a moment later.
TEST_F(AnswerTiming, EitherOrderOfTheTwoTimersTakesAnAnswerThatCameAndTimesOutASilentDevice) {
    struct {
        const char* what;
        bool poll_first;
        bool silent;
    } cases[] = {
        {"answer timer alone", false, false},
        {"receive poll, then answer timer", true, false},
        {"silent, answer timer alone", false, true},
        {"silent, receive poll, then answer timer", true, true},
    };
    for (const auto& line : lines) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(line.what) + ", " + c.what);
            modbus_slave::behaviour b;
            b.silent = c.silent;
            s1->set_behaviour(b);
            auto* dev = device_on(line.kind);
            dev->set_online(true);
            dev->request_autopoll();
            ASSERT_TRUE(dev->busy) << log_text();
            ::usleep(300 * 1000);  // the answer is in the port by now
            wxTimerEvent tick(*dev->answer_timer);
            if (c.poll_first) {
                dev->on_receive_timer(tick);
            }
            dev->answer_timer->Stop();  // as a one-shot timer that has fired
            dev->on_answer_timeout(tick);

            EXPECT_FALSE(dev->busy);
            EXPECT_EQ(dev->current_port->IsOpen(), 0);
            EXPECT_EQ(log_has("d: COM: ANSWER TIMEOUT\n"), c.silent) << log_text();
            EXPECT_EQ(dev->saved, c.silent ? 0 : 1);
            EXPECT_EQ(dev->is_online(), !c.silent);
            if (!c.silent) {
                EXPECT_EQ(dev->image[3], 0x1003);
                EXPECT_TRUE(log_has("d: COM: FRAME START DETECTED\n"));
            }
            // Nothing of the request is left running.
            EXPECT_FALSE(dev->answer_timer->IsRunning());
            EXPECT_FALSE(dev->receive_timer->IsRunning());
            quillet_test::run_events_for(2 * modbus::receive_poll_ms);
            EXPECT_EQ(dev->saved, c.silent ? 0 : 1);
            EXPECT_EQ(log_count("ANSWER TIMEOUT"), c.silent ? 1u : 0u);

            hooked->Clear();
            devices.clear();
        }
    }
}

// The answer timer fires while an answer is on its way (the receive poll has seen its first bytes):
// the rest is collected at the pace of the line and the whole answer taken.
TEST_F(AnswerTiming, AnswerStillArrivingWhenTheAnswerTimerFiresIsCollectedWhole) {
    for (const auto& line : lines) {
        SCOPED_TRACE(line.what);
        auto* dev = device_on(line.kind);
        dev->poll_count = 123;  // 251 bytes, about 143 ms on the line
        dev->request_autopoll();
        wxTimerEvent tick(*dev->answer_timer);
        for (int i = 0; i < 3000 && !dev->in_frame; ++i) {
            ::usleep(1000);
            dev->on_receive_timer(tick);
        }
        ASSERT_TRUE(dev->in_frame) << log_text();
        ASSERT_LT(dev->rx_count, 251);
        dev->answer_timer->Stop();
        dev->on_answer_timeout(tick);
        EXPECT_TRUE(dev->busy);
        EXPECT_FALSE(log_has("ANSWER TIMEOUT"));

        ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000)) << log_text();
        EXPECT_EQ(dev->saved, 1) << log_text();
        EXPECT_EQ(dev->image[0], 0x1000);
        EXPECT_EQ(dev->image[122], 0x1000 + 122);
        EXPECT_FALSE(log_has("ANSWER TIMEOUT"));
        EXPECT_FALSE(log_has("INVALID CRC"));
        EXPECT_EQ(dev->current_port->IsOpen(), 0);

        hooked->Clear();
        devices.clear();
    }
}

}  // namespace
