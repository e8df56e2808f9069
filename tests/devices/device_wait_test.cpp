// The dialogs' requests and the device's own work: a parameter read asked while the device is busy
// goes out once it is idle, and counts only by its own answer; one the device never gets to is "device
// busy".
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>

#include "devices/device_wait.h"
#include "model_fixture.h"
#include "sim/sim_device.h"
#include "support/sockets.h"

namespace device_test {
namespace {

using quillet_sim::bytes;
using quillet_sim::modbus_slave;

class DeviceWaitTest : public ModelTest {
  protected:
    quillet_sim::sim_device* device_on_bus() {
        return add(
            std::make_unique<quillet_sim::sim_device>(main, log.ctrl(), "d", IF_COM, bus->slave_path(), 1));
    }
    bool bus_saw(const bytes& request) const {
        const auto seen = bus->requests();
        return std::find(seen.begin(), seen.end(), request) != seen.end();
    }

    std::shared_ptr<modbus_slave> slave = std::make_shared<modbus_slave>(1);
    std::unique_ptr<quillet_sim::rtu_pty_bus> bus =
        std::make_unique<quillet_sim::rtu_pty_bus>(quillet_sim::slave_list{slave});
};

// The read the dialog asks for, registers 100 to 109 of slave 1 (the test device's parameters).
const bytes parameter_read = {1, 3, 0, 100, 0, 10};

// Stops this whole process `after_ms` from now for `for_ms`, from a shell of its own: the program
// stands still as on a frozen or overloaded machine, while what was already on the line stays there.
class freeze_later {
  public:
    freeze_later(int after_ms, int for_ms) {
        const std::string pid = std::to_string(::getpid());
        const std::string script = "sleep " + seconds(after_ms) + "; kill -STOP " + pid + "; sleep " +
                                   seconds(for_ms) + "; kill -CONT " + pid;
        const char* argv[] = {"sh", "-c", script.c_str(), nullptr};
        if (::posix_spawn(&shell_, "/bin/sh", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            shell_ = -1;
        }
    }
    ~freeze_later() {
        if (shell_ > 0) {
            int status = 0;
            ::waitpid(shell_, &status, 0);
        }
    }
    bool started() const { return shell_ > 0; }

  private:
    static std::string seconds(int ms) { return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100); }
    pid_t shell_ = -1;
};

TEST_F(DeviceWaitTest, ParameterReadOfABusyDeviceIsSentOnceItIsIdleOrIsDeviceBusy) {
    for (uint16_t r = 0; r < 200; ++r) {
        slave->set_register(r, static_cast<uint16_t>(0x5000 + r));
    }

    {
        SCOPED_TRACE("a poll in flight, whose answer comes later and is valid");
        modbus_slave::behaviour slow;
        slow.delay_ms = 300;
        slave->set_behaviour(slow);
        auto* dev = device_on_bus();
        dev->request_autopoll();
        ASSERT_TRUE(dev->busy);
        const request_outcome outcome = AnsweredRequest(dev, [dev] { dev->request_parameters(); });
        EXPECT_EQ(outcome, request_outcome::acknowledged) << log_text();
        // The read itself went out, after the poll, and its registers are in.
        EXPECT_TRUE(bus_saw(parameter_read)) << log_text();
        EXPECT_EQ(bus->requests().front(), (bytes{1, 3, 0, 0, 0, 4}));
        EXPECT_EQ(dev->image[100], 0x5000 + 100);
        EXPECT_EQ(dev->image[109], 0x5000 + 109);
        slave->set_behaviour({});
        devices.clear();
        bus->clear_requests();
        log.clear();
    }

    {
        SCOPED_TRACE("remote clients keep it busy past the wait's limit");
        auto* dev = device_on_bus();
        const int port = wxAtoi(dev->get_remote_port());
        // Both clients use one transaction id: the device is busy with one request after the other,
        // never idle, and nothing tells the requests apart.
        quillet_test::insistent_client first(port, 0, 10, 15000, 7);
        quillet_test::insistent_client second(port, 20, 10, 15000, 7);
        ASSERT_TRUE(first.connected() && second.connected());
        ASSERT_TRUE(
            quillet_test::wait_until([&] { return first.answers() >= 2 && second.answers() >= 2; }, 10000));
        const request_outcome outcome = AnsweredRequest(dev, [dev] { dev->request_parameters(); });
        EXPECT_EQ(outcome, request_outcome::device_busy) << log_text();
        EXPECT_FALSE(bus_saw(parameter_read));
        EXPECT_EQ(dev->image[100], 0);
        dev->stop_remote_service();  // the clients' connections close and they stop
        ASSERT_TRUE(quillet_test::wait_until([&] { return first.done() && second.done(); }, 5000));
        ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000));
    }
}

// The device answers while the program stands still for longer than the answer timeout and the
// wait's margin together: the answer lies unread on the line until the program runs again, and then
// counts. Frozen 300 ms after the request, when the answer (after 250 ms) is in but the receive poll
// at 400 ms has not yet taken it.
TEST_F(DeviceWaitTest, AnAnswerThatCameWhileTheProgramStoodStillCounts) {
    for (uint16_t r = 100; r < 110; ++r) {
        slave->set_register(r, static_cast<uint16_t>(0x6000 + r));
    }
    modbus_slave::behaviour late;
    late.delay_ms = 250;
    slave->set_behaviour(late);
    auto* dev = device_on_bus();
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        dev->image[109] = 0;
        freeze_later freeze(300, 2500);
        ASSERT_TRUE(freeze.started());
        const request_outcome outcome = AnsweredRequest(dev, [dev] { dev->request_parameters(); });
        EXPECT_EQ(outcome, request_outcome::acknowledged) << log_text();
        EXPECT_EQ(dev->image[109], 0x6000 + 109);
    }
}

}  // namespace
}  // namespace device_test
