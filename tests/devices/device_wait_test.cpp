// The dialogs' requests and the device's own work: a parameter read asked while the device is busy
// goes out once its request in flight is over, ahead of what remote clients ask meanwhile, and counts
// only by its own answer; one the device never gets to is "device busy".
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <wx/stopwatch.h>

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

    // Two remote clients read registers 0-9 and 20-29 of unit 1 through the port of `served`, back to
    // back, each request with an id of its own. A dialog reads `dev` three times in a row: its first read
    // goes out after the one request in flight, each next one after one request of the clients, and the
    // rest of the device's chain (`chain_next`) right after each read. The clients get every answer, each
    // the one to their request, and go on.
    void ReadAmongRemoteClients(device* dev, device* served, const quillet_sim::sim_transport& line,
                                const bytes& read, const bytes& chain_next) {
        const auto values_from = [](uint16_t first) {
            std::vector<uint16_t> values;
            for (uint16_t r = first; r < first + 10; ++r) {
                values.push_back(static_cast<uint16_t>(0x5000 + r));
            }
            return values;
        };
        const int port = wxAtoi(served->get_remote_port());
        quillet_test::insistent_client first(port, 0, 10, 15000, values_from(0));
        quillet_test::insistent_client second(port, 20, 10, 15000, values_from(20));
        ASSERT_TRUE(first.connected() && second.connected());
        ASSERT_TRUE(
            quillet_test::wait_until([&] { return first.answers() >= 2 && second.answers() >= 2; }, 10000));
        // The request in flight may reach the line only after this count.
        const size_t in_flight_at = line.request_count();
        for (int n = 0; n < 3; ++n) {
            const request_outcome outcome = AnsweredRequest(dev, [dev] { dev->request_parameters(); });
            EXPECT_EQ(outcome, request_outcome::acknowledged) << log_text();
        }
        const int first_then = first.answers();
        const int second_then = second.answers();
        const std::vector<bytes> seen = line.requests();
        std::vector<size_t> reads;
        for (size_t i = in_flight_at > 0 ? in_flight_at - 1 : 0; i < seen.size(); ++i) {
            if (seen[i] == read) {
                reads.push_back(i);
                EXPECT_TRUE(i + 1 < seen.size() && seen[i + 1] == chain_next) << log_text();
            }
        }
        ASSERT_EQ(reads.size(), 3u) << log_text();
        EXPECT_LE(reads[0], in_flight_at + 1) << log_text();
        EXPECT_EQ(reads[1] - reads[0], 3u) << log_text();
        EXPECT_EQ(reads[2] - reads[1], 3u) << log_text();
        // A lost answer would stop its client for good: each waits for its answer before asking again.
        EXPECT_TRUE(quillet_test::wait_until(
            [&] { return first.answers() >= first_then + 3 && second.answers() >= second_then + 3; }, 10000))
            << log_text();
        EXPECT_EQ(first.wrong_answers(), 0);
        EXPECT_EQ(second.wrong_answers(), 0);
        served->stop_remote_service();  // the clients' connections close and they stop
        ASSERT_TRUE(quillet_test::wait_until([&] { return first.done() && second.done(); }, 5000));
        ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->is_busy(); }, 5000));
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
    static std::string seconds(int ms) {
        return std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100);
    }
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
        SCOPED_TRACE("remote clients keep it busy, one request after the other");
        auto* dev = device_on_bus();
        ReadAmongRemoteClients(dev, dev, *bus, parameter_read, {1, 3, 0, 0, 0, 4});
        EXPECT_EQ(dev->image[100], 0x5000 + 100);
        EXPECT_EQ(dev->image[109], 0x5000 + 109);
        devices.clear();
        bus->clear_requests();
        log.clear();
    }

    {
        SCOPED_TRACE("a device behind a GSM module, whose clients talk to the module's port");
        auto module_slave = std::make_shared<modbus_slave>(1);
        auto far = std::make_shared<modbus_slave>(2);
        for (uint16_t r = 0; r < 200; ++r) {
            module_slave->set_register(r, static_cast<uint16_t>(0x5000 + r));
            far->set_register(r, static_cast<uint16_t>(0x7000 + r));
        }
        auto* module = add(
            std::make_unique<quillet_sim::sim_device>(main, log.ctrl(), "G", IF_TCP_SERVER, "TCP SERVER", 1));
        auto* behind = add(
            std::make_unique<quillet_sim::sim_device>(main, log.ctrl(), "D", IF_TCP_SERVER, "TCP SERVER", 2));
        behind->set_gateway_name("G");
        behind->set_gateway(module);
        attach_module({module_slave, far}, 7, module);
        ReadAmongRemoteClients(behind, module, *modules[0], {2, 3, 0, 100, 0, 10}, {2, 3, 0, 0, 0, 4});
        EXPECT_EQ(behind->image[100], 0x7000 + 100);
        EXPECT_EQ(behind->image[109], 0x7000 + 109);
    }

    {
        SCOPED_TRACE("a link that never frees the device");
        auto* dev = device_on_bus();
        dev->busy = true;
        wxStopWatch waited;
        const request_outcome outcome = AnsweredRequest(dev, [dev] { dev->request_parameters(); });
        EXPECT_EQ(outcome, request_outcome::device_busy) << log_text();
        // Not before the request in flight had its answer timeout (1 s) and the margin for its answer.
        EXPECT_GE(waited.Time(), 2000);
        EXPECT_FALSE(bus_saw(parameter_read));
        dev->busy = false;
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
