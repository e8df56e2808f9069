// Start-up and shut-down: data folder, settings file, MySQL, the GSM listening server, the first
// parameter pass and polling; settings written at the end, also with a request in flight.
#include <mysql.h>
#include <unistd.h>
#include <wx/textctrl.h>
#include <wx/time.h>
#include <wx/weakref.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <tuple>

#include "devices/tw_device.h"
#include "gui_fixture.h"
#include "support/mysql_env.h"
#include "sim/tw_sim.h"
#include "support/sockets.h"
#include "ui/comm_progress.h"

namespace gui_test {
namespace {

using quillet_sim::bytes;
using quillet_test::port_holder;

// (unit, first register, count) of a function 3 request.
std::tuple<int, int, int> read_of(const bytes& request) {
    return {request[0], request[2] << 8 | request[3], request[4] << 8 | request[5]};
}

int progress_windows() {
    int count = 0;
    for (wxWindow* window : wxTopLevelWindows) {
        count += dynamic_cast<comm_progress*>(window) != nullptr && !wxPendingDelete.Member(window);
    }
    return count;
}

TEST_F(FrameTest, FirstStartWithoutSettingsFile) {
    start();
    EXPECT_EQ(file_mode(data_path()), 0700);
    EXPECT_TRUE(log_has("Reading ini File: " + ini_path() + "...ok!\n"));
    EXPECT_FALSE(log_has("MySQL"));
    // A neighbour test may hold the default port at that moment: then the refusal is what must show.
    const bool listening = log_has("Server listening on Port: 9756 (go to settings menu to change)\n");
    EXPECT_NE(listening, log_has("Could not listen at the specified port !\n\n")) << log();
    if (listening) {
        EXPECT_FALSE(port_holder(9756).ok());  // it is ours now
    }
    EXPECT_TRUE(g_device_list.empty());
    EXPECT_TRUE(frame->poll_timer.IsRunning());
    EXPECT_EQ(frame->poll_timer.GetInterval(), 10000);
    EXPECT_FALSE(frame->poll_timer.IsOneShot());
    wxTimerEvent tick(frame->poll_timer);
    frame->OnPollTimer(tick);  // nothing to do, and the timer keeps running
    EXPECT_TRUE(frame->poll_timer.IsRunning());
    EXPECT_FALSE(file_exists(ini_path()));
    stop();
    ASSERT_TRUE(file_exists(ini_path()));
    EXPECT_EQ(file_mode(ini_path()), 0600);
    EXPECT_NE(read_file(ini_path()).find("DEVICE_COUNT=0"), std::string::npos);
}

TEST_F(FrameTest, TakenServerPortIsLoggedAndStartUpGoesOn) {
    port_holder holder(gsm_port);
    ASSERT_TRUE(holder.ok());
    ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.devices = {{"Shed", DEVICE_TYPE_TW, IF_TCP_CLIENT, "TCP CLIENT", 100, "", "127.0.0.1", "", 1, false}};
    write_ini(ini);
    start();
    EXPECT_TRUE(log_has("Could not listen at the specified port !\n\n"));
    EXPECT_FALSE(log_has("Server listening on Port"));
    EXPECT_TRUE(log_has("Shed: Request Parameter (1/3)"));
    EXPECT_TRUE(frame->poll_timer.IsRunning());
}

// A port text that names no port never ends up listening on a port the system chooses.
TEST_F(FrameTest, ServerPortThatIsNoPortIsRefused) {
    ini_file ini;
    ini.server_port = "none";
    write_ini(ini);
    start();
    EXPECT_TRUE(log_has("Could not listen at the specified port !\n\n"));
    EXPECT_EQ(frame->server_port, "none");
}

class MySqlStartTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        bool named = true;
        for (const char* name :
             {"QUILLET_TEST_MYSQL_HOST", "QUILLET_TEST_MYSQL_PORT", "QUILLET_TEST_MYSQL_USER",
              "QUILLET_TEST_MYSQL_PW", "QUILLET_TEST_MYSQL_DB"}) {
            named = named && std::getenv(name) != nullptr;
        }
        QUILLET_SKIP_WITHOUT_MYSQL(named);
    }
    std::string group(const std::string& password) const {
        return std::string("ENABLE=1\nHOST=") + std::getenv("QUILLET_TEST_MYSQL_HOST") +
               "\nPORT=" + std::getenv("QUILLET_TEST_MYSQL_PORT") +
               "\nUSER=" + std::getenv("QUILLET_TEST_MYSQL_USER") + "\nPW=" + password +
               "\nDB=" + std::getenv("QUILLET_TEST_MYSQL_DB") + "\n";
    }
};

TEST_F(MySqlStartTest, ConnectsAndCreatesTheTables) {
    ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.mysql = group(std::getenv("QUILLET_TEST_MYSQL_PW"));
    write_ini(ini);
    start();
    EXPECT_TRUE(log_has("MySQL: Connect OK!\n"));
    ASSERT_NE(g_mysql_connection, nullptr);
    ASSERT_EQ(0, mysql_query(g_mysql_connection, "SELECT COUNT(*) FROM tarnwell_events"));
    MYSQL_RES* result = mysql_store_result(g_mysql_connection);
    ASSERT_NE(result, nullptr);
    mysql_free_result(result);
    // The password stays in the settings file (its format has it there) and never reaches the log.
    EXPECT_FALSE(log_has(std::getenv("QUILLET_TEST_MYSQL_PW")));
    stop();
    EXPECT_EQ(g_mysql_connection, nullptr);
    EXPECT_NE(read_file(ini_path()).find(std::string("PW=") + std::getenv("QUILLET_TEST_MYSQL_PW")),
              std::string::npos);
    EXPECT_EQ(file_mode(ini_path()), 0600);
}

TEST_F(MySqlStartTest, WrongPasswordIsLoggedAndStartUpGoesOn) {
    ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.mysql = group("not-the-password");
    write_ini(ini);
    start();
    const std::string text = log();
    const size_t at = text.find("MySQL: ");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(text.find("Access denied", at), std::string::npos) << text;
    EXPECT_FALSE(log_has("Connect OK"));
    EXPECT_FALSE(log_has("not-the-password"));
    EXPECT_EQ(g_mysql_connection, nullptr);
    EXPECT_TRUE(log_has("Server listening on Port: ")) << text;
}

TEST_F(FrameTest, ParameterPassAsksEachNonGsmDeviceInTurnThenPollingStartsAfterTheFirst) {
    auto bus = std::make_unique<quillet_sim::rtu_pty_bus>(quillet_sim::slave_list{
        quillet_sim::make_tw_slave(100), quillet_sim::make_tw_slave(101), quillet_sim::make_tw_slave(102)});
    ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.interval = "60";
    const std::string port = bus->slave_path();
    ini.devices = {{"A", DEVICE_TYPE_TW, IF_COM, port, 100, "", "", "", 0, false},
                   {"Remote", DEVICE_TYPE_TW, IF_TCP_SERVER, "TCP SERVER", 255,
                    "01 02 03 04 05 06 07 08 09 0A 0B", "", "", 0, false},
                   {"B", DEVICE_TYPE_TW, IF_COM, port, 101, "", "", "", 0, false},
                   {"C", DEVICE_TYPE_TW, IF_COM, port, 102, "", "", "", 0, false}};
    write_ini(ini);
    start();

    // Each device's parameter chain (three reads, then its first data set) before the next one.
    std::vector<std::tuple<int, int, int>> expected;
    for (int unit : {100, 101, 102}) {
        for (auto read :
             {std::make_tuple(unit, 0, 123), std::make_tuple(unit, 123, 123), std::make_tuple(unit, 246, 9),
              std::make_tuple(unit, 502, 120), std::make_tuple(unit, 390, 112)}) {
            expected.push_back(read);
        }
    }
    std::vector<std::tuple<int, int, int>> seen;
    for (const bytes& request : bus->requests()) {
        seen.push_back(read_of(request));
    }
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(log_count("Remote: Request"), 0u);
    EXPECT_EQ(g_poll_cursor, g_device_list.begin());
    EXPECT_TRUE(frame->poll_timer.IsRunning());
    EXPECT_EQ(frame->poll_timer.GetInterval(), 60000);

    // The first tick serves the second device (a GSM device without module: passed over), the next
    // one the third.
    bus->clear_requests();
    wxTimerEvent tick(frame->poll_timer);
    frame->OnPollTimer(tick);
    EXPECT_EQ(g_poll_cursor->get(), find_device("Remote"));
    frame->OnPollTimer(tick);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !find_device("B")->is_busy(); }, 5000));
    ASSERT_EQ(bus->request_count(), 2u);  // online: its data set
    EXPECT_EQ(read_of(bus->requests()[0]), std::make_tuple(101, 502, 120));
    stop();
}

// Poll ticks run during the pass's waits and move the poll cursor; the pass still asks every device
// once. (The devices' polling flags are off, so the ticks themselves ask nobody.)
TEST_F(FrameTest, ParameterPassAsksEveryDeviceOnceWhateverTheTicksDo) {
    auto bus = std::make_unique<quillet_sim::rtu_pty_bus>(quillet_sim::slave_list{
        quillet_sim::make_tw_slave(100), quillet_sim::make_tw_slave(101), quillet_sim::make_tw_slave(102)});
    ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.devices = {{"A", DEVICE_TYPE_TW, IF_COM, bus->slave_path(), 100, "", "", "", 0, false},
                   {"B", DEVICE_TYPE_TW, IF_COM, bus->slave_path(), 101, "", "", "", 0, false},
                   {"C", DEVICE_TYPE_TW, IF_COM, bus->slave_path(), 102, "", "", "", 0, false},
                   {"D", DEVICE_TYPE_TW, IF_COM, bus->slave_path(), 103, "", "", "", 0, false}};  // silent
    write_ini(ini);
    start();
    for (const auto& dev : g_device_list) {
        dev->set_active(false);
    }
    bus->clear_requests();
    frame->poll_timer.Start(30);
    frame->RunParameterPass();
    for (int unit : {100, 101, 102, 103}) {
        int asked = 0;
        for (const bytes& request : bus->requests()) {
            asked += read_of(request) == std::make_tuple(unit, 0, 123);
        }
        EXPECT_EQ(asked, 1) << unit;
    }
}

TEST_F(FrameTest, UnusablePollIntervalRunsASanePeriodAndIsKeptInTheFile) {
    const struct {
        const char* value;
        int period_ms;
    } cases[] = {{"0", 10000}, {"-5", 10000}, {"3000000", 6000000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        ini_file ini;
        ini.server_port = std::to_string(gsm_port);
        ini.interval = c.value;
        // With a device, the end of start-up restarts the timer with the configured interval.
        ini.devices = {
            {"Shed", DEVICE_TYPE_TW, IF_TCP_CLIENT, "TCP CLIENT", 100, "", "127.0.0.1", "", 1, false}};
        write_ini(ini);
        start();
        EXPECT_TRUE(log_has(std::string("Poll interval ") + c.value + " s can not be used"));
        EXPECT_EQ(frame->poll_timer.GetInterval(), c.period_ms);
        stop();
        EXPECT_NE(read_file(ini_path()).find(std::string("INTERVALL=") + c.value), std::string::npos);
    }
}

TEST_F(FrameTest, ShutDownWaitsForARequestInFlightThenReleasesTheDevices) {
    auto slave = quillet_sim::make_tw_slave(100);
    auto bus = std::make_unique<quillet_sim::rtu_pty_bus>(quillet_sim::slave_list{slave});
    ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.devices = {{"A", DEVICE_TYPE_TW, IF_COM, bus->slave_path(), 100, "", "", "", 0, false}};
    write_ini(ini);
    start();
    device* dev = find_device("A");
    ASSERT_NE(dev, nullptr);
    quillet_sim::modbus_slave::behaviour slow;
    slow.delay_ms = 200;
    slave->set_behaviour(slow);
    dev->request_autopoll();
    ASSERT_TRUE(dev->is_busy());

    // The progress window shows while the destructor waits for the answer.
    int seen_progress = 0;
    wxTimer probe;
    probe.Bind(wxEVT_TIMER,
               [&](wxTimerEvent&) { seen_progress = std::max(seen_progress, progress_windows()); });
    probe.Start(50);
    const std::string csv = data_path() + "tw_A.csv";
    const std::string before = read_file(csv);
    const size_t lines_before = std::count(before.begin(), before.end(), '\n');
    stop();
    probe.Stop();
    EXPECT_EQ(seen_progress, 1);
    EXPECT_TRUE(g_device_list.empty());
    // The data set completed during the wait went to the CSV file.
    const std::string after = read_file(csv);
    EXPECT_GT(static_cast<size_t>(std::count(after.begin(), after.end(), '\n')), lines_before);
    EXPECT_TRUE(file_exists(ini_path()));
}

TEST_F(FrameTest, QuitClosesTheWindowAndWritesTheSettings) {
    ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.interval = "25";
    write_ini(ini);
    start();
    std::remove(ini_path().c_str());
    wxWeakRef<tarnwellFrame> alive(frame);
    menu(tarnwellFrame::ID_MENU_QUIT);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !alive; }, 5000));
    frame = nullptr;
    EXPECT_NE(read_file(ini_path()).find("INTERVALL=25"), std::string::npos);
}

// A close (the close box, Quit, SIGTERM) while the window waits for its devices is carried out once
// the wait is over, never under it.
TEST_F(FrameTest, CloseDuringAWaitHappensAfterIt) {
    auto slave = quillet_sim::make_tw_slave(100);
    auto bus = std::make_unique<quillet_sim::rtu_pty_bus>(quillet_sim::slave_list{slave});
    ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.devices = {{"A", DEVICE_TYPE_TW, IF_COM, bus->slave_path(), 100, "", "", "", 0, false}};
    write_ini(ini);
    start();
    quillet_sim::modbus_slave::behaviour slow;
    slow.delay_ms = 400;
    slave->set_behaviour(slow);
    wxWeakRef<tarnwellFrame> alive(frame);
    wxTimer closer;
    bool closed_during_wait = false;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        closed_during_wait = g_waiting_for_idle;
        frame->Close();
    });
    closer.StartOnce(100);
    frame->SuspendPolling();
    find_device("A")->request_autopoll();
    frame->WaitForDevicesIdle();
    EXPECT_TRUE(closed_during_wait);
    EXPECT_TRUE(alive);  // still here after the wait
    frame->ResumePolling();
    ASSERT_TRUE(quillet_test::wait_until([&] { return !alive; }, 5000));
    frame = nullptr;
    EXPECT_TRUE(file_exists(ini_path()));
}

// Remote clients that ask again as soon as they have their answer keep the device busy for good. A
// close (Quit, the close box, SIGTERM, also during a command's wait) stops serving them first, waits
// for what is in flight at most one answer timeout, then ends and writes the settings.
TEST_F(FrameTest, CloseEndsWhileRemoteClientsKeepADeviceBusy) {
    auto slave = quillet_sim::make_tw_slave(100);
    auto bus = std::make_unique<quillet_sim::rtu_pty_bus>(quillet_sim::slave_list{slave});
    ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.interval = "60";
    ini.devices = {{"A", DEVICE_TYPE_TW, IF_COM, bus->slave_path(), 100, "", "", "", 0, false}};
    const struct {
        const char* how;
        std::function<void(tarnwellFrame*)> close;
    } ways[] = {
        {"Quit", [this](tarnwellFrame*) { menu(tarnwellFrame::ID_MENU_QUIT); }},
        {"close box", [](tarnwellFrame* f) { f->Close(); }},
        {"SIGTERM", [](tarnwellFrame* f) { f->CloseWhenIdle(); }},
        // The command waits for the request in flight, the clients' requests held behind it.
        {"SIGTERM during a command's wait",
         [this](tarnwellFrame* f) {
             select(find_device("A"));
             bool during_wait = false;
             wxTimer signal;
             signal.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
                 during_wait = g_waiting_for_idle;
                 f->CloseWhenIdle();
             });
             signal.StartOnce(1);
             menu(tarnwellFrame::ID_MENU_OUTPUT_ON);
             EXPECT_TRUE(during_wait);
         }},
    };
    constexpr int clients_give_up_ms = 15000;
    for (const auto& way : ways) {
        SCOPED_TRACE(way.how);
        write_ini(ini);
        start();
        device* dev = find_device("A");
        ASSERT_NE(dev, nullptr);
        const int port = wxAtoi(dev->get_remote_port());
        quillet_test::insistent_client first(port, 0, 10, clients_give_up_ms);
        quillet_test::insistent_client second(port, 20, 10, clients_give_up_ms);
        ASSERT_TRUE(first.connected() && second.connected());
        ASSERT_TRUE(
            quillet_test::wait_until([&] { return first.answers() >= 2 && second.answers() >= 2; }, 10000));
        std::remove(ini_path().c_str());
        wxWeakRef<tarnwellFrame> alive(frame);
        const wxLongLong asked = wxGetLocalTimeMillis();
        // The last moment a device was still busy, seen from the event loop that the close's own wait
        // runs: what the close waited for, apart from taking the windows down on a slow machine.
        long busy_until_ms = -1;
        wxTimer watch;
        watch.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            for (const auto& d : g_device_list) {
                if (d->is_busy()) {
                    busy_until_ms = static_cast<long>((wxGetLocalTimeMillis() - asked).GetValue());
                    return;
                }
            }
        });
        watch.Start(5);
        way.close(frame);
        ASSERT_TRUE(quillet_test::wait_until([&] { return !alive; }, clients_give_up_ms + 5000));
        watch.Stop();
        frame = nullptr;
        const long took_ms = static_cast<long>((wxGetLocalTimeMillis() - asked).GetValue());
        // One answer timeout (1 s) and the receive poll that ends an answer, with room for a loaded
        // machine; the close as a whole never waits for the clients.
        EXPECT_LT(busy_until_ms, 3000);
        EXPECT_LT(took_ms, clients_give_up_ms);
        EXPECT_TRUE(quillet_test::wait_until([&] { return first.done() && second.done(); }, 5000));
        EXPECT_TRUE(first.closed_by_peer());
        EXPECT_TRUE(second.closed_by_peer());
        EXPECT_NE(read_file(ini_path()).find("NAME=A"), std::string::npos);
    }
}

}  // namespace
}  // namespace gui_test
