// The poll tick and the wait for idle devices.
#include <sys/socket.h>
#include <unistd.h>
#include <wx/stattext.h>

#include <cerrno>
#include <cstring>
#include <functional>

#include "devices/tw_device.h"
#include "gui_fixture.h"
#include "platform/ctb/serport.h"
#include "sim/tw_sim.h"
#include "support/sockets.h"
#include "ui/comm_progress.h"

namespace gui_test {
namespace {

using quillet_sim::bytes;

int progress_windows() {
    int count = 0;
    for (wxWindow* window : wxTopLevelWindows) {
        count += dynamic_cast<comm_progress*>(window) != nullptr && !wxPendingDelete.Member(window);
    }
    return count;
}

class PollTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        bus = std::make_unique<quillet_sim::rtu_pty_bus>(
            quillet_sim::slave_list{slow_slave, quillet_sim::make_tw_slave(101)});
        ini_file ini;
        ini.server_port = std::to_string(gsm_port);
        ini.interval = "60";
        ini.devices = {{"A", DEVICE_TYPE_TW, IF_COM, bus->slave_path(), 100, "", "", "", 0, false},
                       {"B", DEVICE_TYPE_TW, IF_COM, bus->slave_path(), 101, "", "", "", 0, false},
                       {"Remote", DEVICE_TYPE_TW, IF_TCP_SERVER, "TCP SERVER", 255,
                        "01 02 03 04 05 06 07 08 09 0A 0B", "", "", 0, false}};
        write_ini(ini);
        start();
        bus->clear_requests();
        frame->communication_log->Clear();
    }
    void tick() {
        wxTimerEvent event(frame->poll_timer);
        frame->OnPollTimer(event);
    }
    // First register of each request the bus saw, by unit.
    std::vector<std::pair<int, int>> reads() const {
        std::vector<std::pair<int, int>> out;
        for (const bytes& r : bus->requests()) {
            out.emplace_back(r[0], r[2] << 8 | r[3]);
        }
        return out;
    }
    void settle() { ASSERT_TRUE(quillet_test::wait_until(devices_idle, 5000)); }

    std::shared_ptr<quillet_sim::modbus_slave> slow_slave = quillet_sim::make_tw_slave(100);
    std::unique_ptr<quillet_sim::rtu_pty_bus> bus;
};

TEST_F(PollTest, EachTickServesTheNextUsableDeviceOnly) {
    ASSERT_EQ(g_poll_cursor->get(), find_device("A"));
    tick();  // B: online after the start-up pass, so its data
    settle();
    tick();  // Remote: no module, passed over without a word
    tick();  // A
    settle();
    EXPECT_EQ(reads(), (std::vector<std::pair<int, int>>{{101, 502}, {101, 390}, {100, 502}, {100, 390}}));
    EXPECT_EQ(log_count("Remote:"), 0u);
    EXPECT_TRUE(frame->poll_timer.IsRunning());
    EXPECT_EQ(frame->poll_timer.GetInterval(), 60000);

    // Not polled: polling flag off; offline: its parameters first.
    find_device("B")->set_active(false);
    find_device("A")->set_online(false);
    bus->clear_requests();
    tick();  // B
    tick();  // Remote
    tick();  // A
    settle();
    ASSERT_FALSE(reads().empty());
    EXPECT_EQ(reads().front(), std::make_pair(100, 0));
    for (const auto& read : reads()) {
        EXPECT_EQ(read.first, 100);
    }
}

// A poll whose port cannot be opened (here: another program holds the serial port) turns the
// device offline as an answer timeout would: red in the tree, "DEVICE OFFLINE" on its page.
TEST_F(PollTest, PortThatCannotBeOpenedPutsTheDeviceOffline) {
    device* a = find_device("A");
    ASSERT_TRUE(a->is_online());
    select(a);
    ASSERT_EQ(frame->status_label->GetLabel(), "DEVICE ONLINE");
    ctb::SerialPort holder;
    ASSERT_EQ(holder.Open(bus->slave_path().c_str(), 19200, "8E1"), 0);
    tick();  // B
    settle();
    tick();  // Remote
    tick();  // A
    settle();
    EXPECT_TRUE(log_has("A: COM: ERROR OPENING COM CHANNEL " + bus->slave_path() + ": " +
                        std::strerror(EBUSY) + "\n"))
        << log();
    EXPECT_FALSE(a->is_online());
    EXPECT_EQ(frame->status_label->GetLabel(), "DEVICE OFFLINE");
    EXPECT_EQ(frame->device_tree->GetItemTextColour(a->get_tree_item()), wxColour(255, 0, 0));
    // Back once the port is free again: the next poll reads its parameters and it is online.
    holder.Close();
    tick();
    settle();
    tick();
    tick();
    settle();
    EXPECT_TRUE(a->is_online());
    EXPECT_EQ(frame->status_label->GetLabel(), "DEVICE ONLINE");
}

TEST_F(PollTest, BusyDeviceIsPassedOverOnItsTick) {
    device* b = find_device("B");
    b->request_autopoll();
    ASSERT_TRUE(b->is_busy());
    tick();  // B, busy
    settle();
    // Only the chain already running: its two reads.
    EXPECT_EQ(reads(), (std::vector<std::pair<int, int>>{{101, 502}, {101, 390}}));
}

TEST_F(PollTest, WaitShowsOneProgressWindowAndANestedWaitReturnsAtOnce) {
    quillet_sim::modbus_slave::behaviour slow;
    slow.delay_ms = 300;
    slow_slave->set_behaviour(slow);
    device* a = find_device("A");
    int windows_seen = 0;
    bool nested_returned_busy = false;
    wxTimer nested;
    nested.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        windows_seen = progress_windows();
        frame->WaitForDevicesIdle();
        nested_returned_busy = a->is_busy();
    });
    frame->SuspendPolling();
    a->request_autopoll();
    nested.StartOnce(50);
    frame->WaitForDevicesIdle();
    EXPECT_FALSE(a->is_busy());
    EXPECT_EQ(windows_seen, 1);
    EXPECT_TRUE(nested_returned_busy);
    EXPECT_FALSE(g_waiting_for_idle);
    quillet_test::run_events_for(50);
    EXPECT_EQ(progress_windows(), 0);
    frame->ResumePolling();
}

TEST_F(PollTest, PollingRestartsOnlyWhenEveryHoldIsReleased) {
    EXPECT_TRUE(frame->poll_timer.IsRunning());
    frame->SuspendPolling();
    frame->SuspendPolling();
    EXPECT_FALSE(frame->poll_timer.IsRunning());
    frame->ResumePolling();
    EXPECT_FALSE(frame->poll_timer.IsRunning());
    tick();  // a tick that slipped through restarts nothing while held
    EXPECT_FALSE(frame->poll_timer.IsRunning());
    frame->ResumePolling();
    EXPECT_TRUE(frame->poll_timer.IsRunning());
}

TEST_F(PollTest, EmptyListTickLeavesTheTimerAloneAndWaitShowsNothing) {
    frame->ClearDeviceList();
    ASSERT_TRUE(frame->poll_timer.IsRunning());
    tick();
    EXPECT_TRUE(frame->poll_timer.IsRunning());
    frame->WaitForDevicesIdle();
    EXPECT_EQ(progress_windows(), 0);
}

// Opening a converter connection lets the event loop run until the connection is made or its time
// limit is up. What comes in meanwhile and would wait for idle devices (a menu command, a GSM module
// identifying itself) must not start that wait there: the opening device counts as busy, and it
// cannot finish its open before such a wait has ended. It is carried out once the open is over.
class ConverterOpenTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        ini_file ini;
        ini.server_port = std::to_string(gsm_port);
        ini.interval = "60";
        ini.devices = {{"C", DEVICE_TYPE_TW, IF_TCP_CLIENT, "TCP CLIENT", 100, "", "127.0.0.1", "",
                        converter.port(), false},
                       {"G", DEVICE_TYPE_TW, IF_TCP_SERVER, "TCP SERVER", 255,
                        quillet_sim::gsm_id_text(module_id), "", "", 0, false}};
        write_ini(ini);
        start();
        dev = find_device("C");
        ASSERT_NE(dev, nullptr);
        select(dev);
        frame->communication_log->Clear();
        // Were a wait started inside the open, it would never end: after 8 s the test frees the
        // device by hand and fails.
        watchdog.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (g_waiting_for_idle && dev->busy) {
                stuck = true;
                dev->busy = false;
            }
        });
        watchdog.StartOnce(8000);
        probe.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            if (opening() && !during_open_done) {
                during_open_done = true;
                during_open();
            }
            waited_during_open = waited_during_open || (g_waiting_for_idle && opens_failed() == 0);
        });
    }
    void TearDown() override {
        watchdog.Stop();
        probe.Stop();
        if (client >= 0) {
            ::close(client);
        }
        FrameTest::TearDown();
    }
    size_t opens_failed() const { return log_count("ERROR OPENING COM CHANNEL"); }
    bool opening() const { return dev->is_busy() && opens_failed() == 0; }
    // A remote client's request starts the open from the device's own handler; `then` runs while it
    // is under way.
    void open_and(std::function<void()> then) {
        during_open = std::move(then);
        probe.Start(5);
        client = quillet_test::connect_loopback(wxAtoi(dev->get_remote_port()), true);
        ASSERT_GE(client, 0);
        const uint8_t request[12] = {0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 1};
        ASSERT_EQ(::send(client, request, sizeof request, 0), static_cast<ssize_t>(sizeof request));
    }
    void expect_no_wait_inside_the_open() {
        EXPECT_TRUE(during_open_done);
        EXPECT_FALSE(stuck);
        EXPECT_FALSE(waited_during_open);
        EXPECT_TRUE(quillet_test::wait_until(
            [&] { return !frame->HandlerRunning() && frame->poll_timer.IsRunning(); }, 5000));
    }

    const bytes module_id = quillet_sim::gsm_id(7);
    quillet_test::stalled_listener converter;  // accepts slowly: every open takes its full second
    device* dev = nullptr;
    int client = -1;
    std::function<void()> during_open;
    bool during_open_done = false;
    bool stuck = false;
    bool waited_during_open = false;
    wxTimer watchdog;
    wxTimer probe;
};

TEST_F(ConverterOpenTest, MenuCommandDuringTheOpenIsCarriedOutAfterIt) {
    open_and([&] { menu(tarnwellFrame::ID_MENU_OUTPUT_ON); });
    // Both opens fail in turn: first the remote request's, then the command's own.
    EXPECT_TRUE(quillet_test::wait_until([&] { return opens_failed() == 2; }, 12000)) << log();
    expect_no_wait_inside_the_open();
}

TEST_F(ConverterOpenTest, ModuleIdentifyingDuringTheOpenIsServedAfterIt) {
    auto slave = quillet_sim::make_tw_slave(255);
    std::unique_ptr<threaded_module> module;
    open_and([&] {
        module = std::make_unique<threaded_module>(gsm_port, module_id, quillet_sim::slave_list{slave});
    });
    device* field = find_device("G");
    EXPECT_TRUE(quillet_test::wait_until([&] { return field->is_online(); }, 12000)) << log();
    expect_no_wait_inside_the_open();
    EXPECT_EQ(opens_failed(), 1u);
}

}  // namespace
}  // namespace gui_test
