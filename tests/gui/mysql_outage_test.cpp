// MySQL logging while the server goes away: a controller on a serial line and a balancer behind a
// converter are polled by the real window while the test's own MariaDB server is frozen (SIGSTOP) and
// thawed, then shut down and started again.
#include <wx/timer.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <iostream>

#include "devices/mysql_link.h"
#include "gui_fixture.h"
#include "sim/celvo_sim.h"
#include "sim/tw_sim.h"
#include "support/mysql_env.h"
#include "support/private_mariadb.h"

namespace gui_test {
namespace {

using clock_type = std::chrono::steady_clock;
using quillet_test::count_of;
using quillet_test::run_events_for;
using quillet_test::wait_until;

// The longest time between two turns of the event loop, from a timer that asks for one every 20 ms.
class loop_delay_meter {
  public:
    loop_delay_meter() {
        timer_.Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
            const auto now = clock_type::now();
            longest_ = std::max(longest_, now - last_);
            last_ = now;
        });
    }
    void restart() {
        longest_ = clock_type::duration::zero();
        last_ = clock_type::now();
        timer_.Start(20);
    }
    long longest_ms() const {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(longest_).count());
    }

  private:
    wxTimer timer_;
    clock_type::time_point last_;
    clock_type::duration longest_{};
};

class MySqlOutageTest : public FrameTest {
  protected:
    void SetUp() override {
        FrameTest::SetUp();
        QUILLET_SKIP_WITHOUT_MYSQL(quillet_test::private_mariadb::wanted());
        ASSERT_TRUE(server.available()) << server.failure();
        // A short retry interval keeps the test short; the program's own is a minute.
        g_mysql_link.set_retry_interval(std::chrono::seconds(retry_s));
        ini_file ini;
        ini.server_port = std::to_string(gsm_port);
        ini.interval = "1";
        ini.mysql = server.ini_group();
        ini.devices = {{"Ctl", DEVICE_TYPE_TW, IF_COM, bus.slave_path(), 100},
                       {"Cell", DEVICE_TYPE_CELVO, IF_TCP_CLIENT, "TCP CLIENT", 1, "", "127.0.0.1", "",
                        converter.port()}};
        write_ini(ini);
        start();
        // The log empties itself when full: keep all of it.
        frame->communication_log->Bind(wxEVT_TEXT_MAXLEN, [this](wxCommandEvent& event) {
            transcript += frame->communication_log->GetValue().utf8_str();
            event.Skip();
        });
    }
    void TearDown() override {
        g_mysql_link.set_retry_interval(mysql_retry_interval);
        FrameTest::TearDown();
    }

    std::string all_log() const { return transcript + log(); }
    size_t records(const std::string& file) const {
        const size_t lines = count_of(read_file(data_path() + file), "\n");
        return lines > 0 ? lines - 1 : 0;
    }
    size_t rows(const std::string& table) const {
        return static_cast<size_t>(
            std::atol(server.scalar("SELECT COUNT(*) FROM " + server.database() + "." + table).c_str()));
    }
    // Runs the event loop while `work` runs on a thread of its own (stopping or starting the server
    // takes seconds the window must not lose).
    template <typename F>
    auto meanwhile(F work) {
        auto done = std::async(std::launch::async, work);
        EXPECT_TRUE(wait_until(
            [&] { return done.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 60000));
        return done.get();
    }
    // The window goes on for `ms` while the server is away: no turn of the event loop waits longer
    // than one statement's time-out, and both devices store records at their pace (interval 1 s, two
    // devices: each one every 2 s) but for the `blocked_s` that waits for the server may cost.
    void expect_polling_goes_on(int ms, int blocked_s, const char* what) {
        const size_t ctl_before = records("tw_Ctl.csv");
        const size_t cell_before = records("celvo_Cell.csv");
        meter.restart();
        run_events_for(ms);
        const long longest = meter.longest_ms();
        std::cout << what << ": longest event-loop delay " << longest << " ms, records Ctl +"
                  << records("tw_Ctl.csv") - ctl_before << ", Cell +"
                  << records("celvo_Cell.csv") - cell_before << "\n";
        EXPECT_LE(longest, 1000L * mysql_read_timeout_s + 1000) << what;
        const size_t at_pace = static_cast<size_t>((ms / 1000 - blocked_s) / 2 - 2);
        EXPECT_GE(records("tw_Ctl.csv") - ctl_before, at_pace) << what;
        EXPECT_GE(records("celvo_Cell.csv") - cell_before, at_pace) << what;
    }
    // Rows reach both tables again.
    void expect_rows_resume(const char* what) {
        const size_t tw = rows("tarnwell");
        const size_t celvo = rows("celvo");
        EXPECT_TRUE(
            wait_until([&] { return rows("tarnwell") > tw && rows("celvo") > celvo; }, (retry_s + 6) * 1000))
            << what << "\n"
            << all_log();
    }

    static constexpr int retry_s = 8;
    quillet_test::private_mariadb server;
    quillet_sim::rtu_pty_bus bus{{quillet_sim::make_tw_slave(100)}};
    quillet_sim::rtu_tcp_converter converter{{quillet_sim::make_celvo_slave(1)}};
    loop_delay_meter meter;
    std::string transcript;
};

TEST_F(MySqlOutageTest, PollingAndCsvGoOnWhileTheServerIsAwayAndRowsResumeWhenItIsBack) {
    ASSERT_TRUE(log_has("MySQL: Connect OK!\n")) << log();
    ASSERT_TRUE(wait_until([&] { return rows("tarnwell") >= 2 && rows("celvo") >= 2; }, 20000)) << log();

    // Frozen: the first statement waits out its time-out, those after it are not sent, and one try of
    // a new connection within the retry interval costs the connect time-out.
    server.freeze(60000);
    expect_polling_goes_on(20000, mysql_read_timeout_s + mysql_connect_timeout_s, "frozen");
    EXPECT_NE(all_log().find("Lost connection"), std::string::npos) << all_log();
    server.thaw();
    expect_rows_resume("after the freeze");
    EXPECT_EQ(count_of(all_log(), "MySQL: Connect OK!\n"), 2u) << all_log();

    // Shut down and started again.
    ASSERT_TRUE(meanwhile([&] { return server.stop(); }));
    expect_polling_goes_on(14000, 0, "stopped");
    ASSERT_TRUE(server.launch());
    ASSERT_TRUE(meanwhile([&] { return server.ready(); }));
    expect_rows_resume("after the restart");
    run_events_for(1000);
    EXPECT_EQ(count_of(all_log(), "MySQL: Connect OK!\n"), 3u) << all_log();

    // No record lost: every completed poll is in its CSV file; every record is a row or a logged
    // refusal (a row whose statement met the time-out may still have been stored by the server).
    run_events_for(2500);
    const std::string text = all_log();
    EXPECT_EQ(text.find("ANSWER TIMEOUT"), std::string::npos) << text;
    const size_t ctl = records("tw_Ctl.csv");
    const size_t cell = records("celvo_Cell.csv");
    EXPECT_EQ(count_of(text, "Ctl: Data saved\n"), ctl);
    EXPECT_EQ(count_of(text, "Cell: Data saved\n"), cell);
    const size_t ctl_refused = count_of(text, "with: INSERT INTO `tarnwell` (");
    const size_t cell_refused = count_of(text, "with: INSERT INTO `celvo` (");
    EXPECT_GT(ctl_refused, 0u);
    EXPECT_GT(cell_refused, 0u);
    EXPECT_GE(rows("tarnwell") + ctl_refused, ctl);
    EXPECT_LE(rows("tarnwell"), ctl);
    EXPECT_GE(rows("celvo") + cell_refused, cell);
    EXPECT_LE(rows("celvo"), cell);
}

}  // namespace
}  // namespace gui_test
