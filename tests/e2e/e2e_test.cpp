// The tool as a user runs it: build/quillet_e2e (the tool, given the first port of the devices' own
// servers on its command line) started with a data folder of its own whose "default.ini" names a serial
// controller (pty), a converter controller (127.0.0.1), a controller on a GSM module and a balancer
// behind it as gateway. Checked from outside: the requests the simulators saw, the CSV files, mbpoll
// through a device's Modbus TCP server, and "default.ini" after SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "sim/celvo_sim.h"
#include "sim/modbus_slave_sim.h"
#include "sim/tw_sim.h"
#include "support/files.h"
#include "support/ports.h"
#include "support/mysql_env.h"
#include "support/private_mariadb.h"
#include "support/sockets.h"

extern char** environ;

namespace {

using quillet_sim::bytes;
using clock_type = std::chrono::steady_clock;

using quillet_test::count_of;
using quillet_test::read_file;

size_t line_count(const std::string& text) {
    return static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Polls `cond` (no event loop here: the program is another process) until it holds or time is up.
bool eventually(const std::function<bool()>& cond, int timeout_ms, int step_ms = 50) {
    const auto deadline = clock_type::now() + std::chrono::milliseconds(timeout_ms);
    while (clock_type::now() < deadline) {
        if (cond()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(step_ms));
    }
    return cond();
}

bool port_accepts(int port) {
    const int fd = quillet_test::connect_loopback(port);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

// (unit, first register, count) of the function 3 requests a simulator saw.
using read_list = std::vector<std::tuple<int, int, int>>;

// The first n reads.
read_list first(const read_list& reads, size_t n) {
    return read_list(reads.begin(), reads.begin() + static_cast<long>(std::min(n, reads.size())));
}

std::vector<std::tuple<int, int, int>> reads_of(const std::vector<bytes>& requests) {
    std::vector<std::tuple<int, int, int>> out;
    for (const bytes& r : requests) {
        if (r.size() >= 6 && r[1] == 3) {
            out.emplace_back(r[0], r[2] << 8 | r[3], r[4] << 8 | r[5]);
        }
    }
    return out;
}

std::vector<std::tuple<int, int, int>> parameter_chain(int unit) {
    return {{unit, 0, 123}, {unit, 123, 123}, {unit, 246, 9}, {unit, 502, 120}, {unit, 390, 112}};
}

// Runs a command, returns its exit status and output.
std::pair<int, std::string> run(const std::string& command) {
    std::string output;
    FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
    if (!pipe) {
        return {-1, output};
    }
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
        output += buffer;
    }
    return {::pclose(pipe), output};
}

class EndToEndTest : public testing::Test {
  protected:
    void SetUp() override {
        char templ[] = "/tmp/quillet-e2e.XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        root = templ;
        data = root + "/quillet/";
        std::filesystem::create_directories(data);
        ::chmod(data.c_str(), 0700);
        gsm_port = quillet_test::free_port_block(1);
        first_device_port = quillet_test::free_port_block(4);
        ASSERT_GT(gsm_port, 0);
        ASSERT_GT(first_device_port, 0);
    }
    void TearDown() override {
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        module.reset();
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    void start_program() {
        const std::string binary = std::string(QUILLET_BINARY_DIR) + "/quillet_e2e";
        ASSERT_EQ(::access(binary.c_str(), X_OK), 0) << binary;
        std::vector<std::string> env_text = {"XDG_DATA_HOME=" + root};
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            if (entry.rfind("XDG_DATA_HOME=", 0) != 0 && entry.rfind("LSAN_OPTIONS=", 0) != 0) {
                env_text.push_back(entry);
            }
        }
        // A sanitizer build of the program checks for leaks when it ends, passing over the toolkit's own
        // as the test programs do (its accessibility bridge stays off, as in this process).
        const char* lsan = std::getenv("LSAN_OPTIONS");
        env_text.push_back(std::string("LSAN_OPTIONS=") + (lsan ? std::string(lsan) + ":" : "") +
                           "suppressions=" QUILLET_SOURCE_DIR "/tests/lsan.supp");
        std::vector<char*> env;
        for (std::string& e : env_text) {
            env.push_back(e.data());
        }
        env.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string out = root + "/program.out";
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string port = std::to_string(first_device_port);
        char* argv[] = {const_cast<char*>(binary.c_str()), port.data(), nullptr};
        ASSERT_EQ(posix_spawn(&pid, binary.c_str(), &actions, nullptr, argv, env.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
    }

    // SIGTERM, then the exit status (-1 when it did not end in time or a signal ended it). Anything but
    // 0 shows what the program wrote, a sanitizer's report included.
    int terminate_program() {
        ::kill(pid, SIGTERM);
        int status = 0;
        const bool ended = eventually([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30000);
        pid = -1;
        const int result = ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (result != 0) {
            std::cerr << "program output:\n" << read_file(root + "/program.out");
        }
        return result;
    }

    std::string root;
    std::string data;
    int gsm_port = 0;
    int first_device_port = 0;
    pid_t pid = -1;
    std::unique_ptr<quillet_sim::gsm_module> module;
};

TEST_F(EndToEndTest, ToolServesItsDevicesOnEveryLinkAndKeepsItsSettings) {
    auto serial_slave = quillet_sim::make_tw_slave(100);
    quillet_sim::rtu_pty_bus serial({serial_slave});
    quillet_sim::rtu_tcp_converter converter({quillet_sim::make_tw_slave(101)});
    const bytes id = quillet_sim::gsm_id(3);
    const std::string id_text = quillet_sim::gsm_id_text(id);

    std::ostringstream ini;
    ini << "[SERVER]\nPORT=" << gsm_port << "\n[COMMUNICATION]\nINTERVALL=2\n[DEVICES]\nDEVICE_COUNT=4\n"
        << "[DEVICE0]\nNAME=Serial\nTYPE=0\nINTERFACE=2\nCOM=" << serial.slave_path() << "\nBUS_ID=100\n"
        << "[DEVICE1]\nNAME=Converter\nTYPE=0\nINTERFACE=0\nCOM=TCP "
           "CLIENT\nBUS_ID=101\nDEST_IP_ADRESS=127.0.0.1\n"
        << "DEST_PORT=" << converter.port() << "\n"
        << "[DEVICE2]\nNAME=Field\nTYPE=0\nINTERFACE=1\nCOM=TCP SERVER\nBUS_ID=255\nTCP_ID=" << id_text
        << "\n"
        << "[DEVICE3]\nNAME=Cell\nTYPE=1\nINTERFACE=1\nCOM=TCP SERVER\nBUS_ID=1\nGATEWAY=Field\n";
    std::ofstream(data + "default.ini") << ini.str();

    start_program();
    // Start-up: each device on a serial or converter link is asked for its parameters in turn: the
    // converter's first request comes after the serial device's whole chain.
    size_t serial_when_converter_began = 0;
    ASSERT_TRUE(eventually(
        [&] {
            const size_t serial_count = serial.request_count();
            if (converter.request_count() > 0 && serial_when_converter_began == 0) {
                serial_when_converter_began = serial_count;
            }
            return reads_of(converter.requests()).size() >= 5;
        },
        30000, 5))
        << read_file(root + "/program.out");
    EXPECT_GE(serial_when_converter_began, 5u);
    const auto serial_reads = reads_of(serial.requests());
    ASSERT_GE(serial_reads.size(), 5u);
    EXPECT_EQ(first(serial_reads, 5), parameter_chain(100));
    const auto converter_reads = reads_of(converter.requests());
    EXPECT_EQ(first(converter_reads, 5), parameter_chain(101));

    // The module connects and identifies itself (here while the start-up pass may still wait for the
    // converter): its controller is asked, then at once the balancer behind it, parameters (20-43)
    // first, not on its turn in the poll.
    ASSERT_TRUE(eventually([&] { return port_accepts(gsm_port); }, 10000));
    module = std::make_unique<quillet_sim::gsm_module>(
        quillet_sim::slave_list{quillet_sim::make_tw_slave(255), quillet_sim::make_celvo_slave(1)}, gsm_port,
        id);
    ASSERT_TRUE(module->connected());
    ASSERT_TRUE(eventually([&] { return reads_of(module->requests()).size() >= 7; }, 30000))
        << reads_of(module->requests()).size() << " reads through the module";
    read_list expected = parameter_chain(255);
    expected.insert(expected.end(), {{1, 20, 24}, {1, 0, 20}});
    EXPECT_EQ(first(reads_of(module->requests()), 7), expected);

    // Every device stores records of what its simulator serves (a controller's station id and
    // battery voltage, the balancer's cell voltage); polling goes on one device per tick.
    const struct {
        const char* file;
        std::vector<std::string> first_fields;  // after the date and time
    } stored[] = {
        {"tw_Serial.csv", {"733326698077113D523365", "2", "12.75"}},
        {"tw_Converter.csv", {"733326698077113D523365", "2", "12.75"}},
        {"tw_Field.csv", {"733326698077113D523365", "2", "12.75"}},
        {"celvo_Cell.csv", {"3.300000", "3.280000", "3.320000"}},
    };
    for (const auto& s : stored) {
        SCOPED_TRACE(s.file);
        ASSERT_TRUE(eventually([&] { return line_count(read_file(data + s.file)) >= 2; }, 30000));
        std::istringstream lines(read_file(data + s.file));
        std::string header, line;
        std::getline(lines, header);
        std::getline(lines, line);
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string f; std::getline(in, f, ';');) {
            fields.push_back(f);
        }
        const size_t skip = s.file[0] == 't' ? 2 : 1;  // Date;Time or Date_Time
        ASSERT_GE(fields.size(), skip + s.first_fields.size()) << line;
        EXPECT_EQ(
            std::vector<std::string>(fields.begin() + skip, fields.begin() + skip + s.first_fields.size()),
            s.first_fields)
            << line;
    }
    const size_t serial_seen = serial.request_count();
    EXPECT_TRUE(eventually([&] { return serial.request_count() > serial_seen; }, 15000));

    // mbpoll reads the serial controller through its own Modbus TCP server (the first device port).
    const auto [status, output] = run("mbpoll -m tcp -a 100 -r 1 -c 2 -t 4 -1 -o 5 -p " +
                                      std::to_string(first_device_port) + " 127.0.0.1");
    EXPECT_EQ(status, 0) << output;
    std::smatch match;
    const std::regex first_value(R"(\[1\]:\s+(-?\d+))");
    ASSERT_TRUE(std::regex_search(output, match, first_value)) << output;
    EXPECT_EQ(static_cast<uint16_t>(std::stol(match[1])), serial_slave->get_register(0)) << output;

    // SIGTERM closes the window as its close box does: the settings are written.
    std::filesystem::remove(data + "default.ini");
    EXPECT_EQ(terminate_program(), 0);
    const std::string written = read_file(data + "default.ini");
    EXPECT_NE(written.find("DEVICE_COUNT=4"), std::string::npos) << written;
    size_t at = 0;
    for (const char* name : {"NAME=Serial", "NAME=Converter", "NAME=Field", "NAME=Cell"}) {
        const size_t found = written.find(name, at);
        EXPECT_NE(found, std::string::npos) << name;
        at = found == std::string::npos ? at : found;
    }
    EXPECT_NE(written.find("TCP_ID=" + id_text), std::string::npos);
    EXPECT_NE(written.find("GATEWAY=Field"), std::string::npos);
    struct stat st {};
    ASSERT_EQ(::stat((data + "default.ini").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(eventually([&] { return module->peer_closed(); }, 5000));
}

// MySQL logging to a server of the test's own that goes away while a controller on a serial line and
// a balancer behind a converter are polled every second: SIGTERM still ends the tool in time.
class MySqlOutageEndToEndTest : public EndToEndTest {
  protected:
    void SetUp() override {
        EndToEndTest::SetUp();
        QUILLET_SKIP_WITHOUT_MYSQL(quillet_test::private_mariadb::wanted());
        ASSERT_TRUE(server.available()) << server.failure();
        std::ostringstream ini;
        ini << "[SERVER]\nPORT=" << gsm_port << "\n[COMMUNICATION]\nINTERVALL=1\n[MYSQL]\n"
            << server.ini_group() << "[DEVICES]\nDEVICE_COUNT=2\n"
            << "[DEVICE0]\nNAME=Serial\nTYPE=0\nINTERFACE=2\nCOM=" << serial.slave_path() << "\nBUS_ID=100\n"
            << "[DEVICE1]\nNAME=Cell\nTYPE=1\nINTERFACE=0\nCOM=TCP "
               "CLIENT\nBUS_ID=1\nDEST_IP_ADRESS=127.0.0.1\n"
            << "DEST_PORT=" << converter.port() << "\n";
        std::ofstream(data + "default.ini") << ini.str();
        start_program();
        ASSERT_TRUE(eventually([&] { return rows("tarnwell") > 0 && rows("celvo") > 0; }, 30000))
            << read_file(root + "/program.out");
    }

    size_t records(const std::string& file) const {
        const size_t lines = count_of(read_file(data + file), "\n");
        return lines > 0 ? lines - 1 : 0;
    }
    size_t rows(const std::string& table) const {
        return static_cast<size_t>(
            std::atol(server.scalar("SELECT COUNT(*) FROM " + server.database() + "." + table).c_str()));
    }
    // Waits until the next record of either device is in its CSV file: its row is sent right after.
    bool next_record() {
        const size_t serial_seen = records("tw_Serial.csv");
        const size_t cell_seen = records("celvo_Cell.csv");
        return eventually(
            [&] { return records("tw_Serial.csv") > serial_seen || records("celvo_Cell.csv") > cell_seen; },
            10000, 5);
    }
    // SIGTERM: the tool ends within 15 s and writes its settings.
    void expect_terminates() {
        std::filesystem::remove(data + "default.ini");
        const auto sent = clock_type::now();
        EXPECT_EQ(terminate_program(), 0);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - sent);
        std::cout << "SIGTERM to exit: " << took.count() << " ms\n";
        EXPECT_LE(took.count(), 15000);
        const std::string written = read_file(data + "default.ini");
        EXPECT_NE(written.find("DEVICE_COUNT=2"), std::string::npos) << written;
        EXPECT_NE(written.find("NAME=Cell"), std::string::npos) << written;
    }

    quillet_test::private_mariadb server;
    quillet_sim::rtu_pty_bus serial{{quillet_sim::make_tw_slave(100)}};
    quillet_sim::rtu_tcp_converter converter{{quillet_sim::make_celvo_slave(1)}};
};

TEST_F(MySqlOutageEndToEndTest, SigtermWhileARowWaitsForAFrozenServer) {
    server.freeze(30000);
    // The row of this record now waits for the server's answer.
    ASSERT_TRUE(next_record());
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    expect_terminates();
}

TEST_F(MySqlOutageEndToEndTest, StoppedServerLeavesPollingAtItsPaceRowsResumeAfterItsRestart) {
    ASSERT_TRUE(server.stop());
    const size_t serial_before = records("tw_Serial.csv");
    const size_t cell_before = records("celvo_Cell.csv");
    std::this_thread::sleep_for(std::chrono::seconds(10));
    // One device a second, each one every 2 s: about 5 records each.
    EXPECT_GE(records("tw_Serial.csv") - serial_before, 3u);
    EXPECT_GE(records("celvo_Cell.csv") - cell_before, 3u);

    // Back: within the retry interval (a minute) rows flow again, without a restart of the tool.
    ASSERT_TRUE(server.start());
    const size_t tw_rows = rows("tarnwell");
    const size_t celvo_rows = rows("celvo");
    EXPECT_TRUE(eventually([&] { return rows("tarnwell") > tw_rows && rows("celvo") > celvo_rows; }, 75000));

    // Away again: SIGTERM ends the tool.
    ASSERT_TRUE(server.stop());
    ASSERT_TRUE(next_record());
    expect_terminates();
}

// The run script gives the program the right to bind ports below 1024 when it can (here: run as
// root), and says plainly when it cannot (the same without the right to set file capabilities).
TEST_F(EndToEndTest, LowPortRightIsGivenWhenPossibleAndItsAbsenceSaidPlainly) {
    const std::string script = std::string(QUILLET_SOURCE_DIR) + "/scripts/low-port-right";
    const std::string copy = root + "/program";
    std::filesystem::copy_file(std::string(QUILLET_BINARY_DIR) + "/quillet", copy);
    const auto [status, output] = run(script + " " + copy);
    EXPECT_EQ(status, 0) << output;
    const auto [listed, caps] = run("/usr/sbin/getcap " + copy);
    if (::geteuid() == 0) {
        EXPECT_NE(output.find("Gave " + copy + " the right to bind ports below 1024"), std::string::npos)
            << output;
        EXPECT_NE(caps.find("cap_net_bind_service=ep"), std::string::npos) << caps;
    } else {
        EXPECT_NE(output.find("Could not give " + copy), std::string::npos) << output;
    }

    const std::string other = root + "/program-2";
    std::filesystem::copy_file(copy, other);  // a plain copy carries no capability
    const auto [refused_status, refused] =
        run("setpriv --bounding-set=-setfcap --inh-caps=-setfcap " + script + " " + other);
    EXPECT_EQ(refused_status, 0) << refused;
    EXPECT_NE(refused.find("Could not give " + other + " the right to bind ports below 1024: "),
              std::string::npos)
        << refused;
    EXPECT_NE(refused.find("will not listen"), std::string::npos) << refused;
    EXPECT_NE(refused.find("sudo setcap cap_net_bind_service=+ep " + other), std::string::npos) << refused;
    EXPECT_EQ(run("/usr/sbin/getcap " + other).second.find("cap_net_bind_service"), std::string::npos);
}

// Remote clients that ask again as soon as they have their answer keep the serial controller busy
// for good; after SIGTERM the tool waits for the answer in flight alone and ends, with the settings
// written. The wait is taken from the tool's own account of its close: the exit that follows (a
// sanitizer build's leak check with it) takes what a loaded machine gives it.
TEST_F(EndToEndTest, SigtermEndsWhileRemoteClientsKeepADeviceBusy) {
    quillet_sim::rtu_pty_bus serial({quillet_sim::make_tw_slave(100)});
    std::ostringstream ini;
    ini << "[SERVER]\nPORT=" << gsm_port << "\n[COMMUNICATION]\nINTERVALL=60\n[DEVICES]\nDEVICE_COUNT=1\n"
        << "[DEVICE0]\nNAME=Serial\nTYPE=0\nINTERFACE=2\nCOM=" << serial.slave_path() << "\nBUS_ID=100\n";
    std::ofstream(data + "default.ini") << ini.str();
    start_program();
    ASSERT_TRUE(eventually([&] { return port_accepts(first_device_port); }, 20000));
    constexpr int clients_give_up_ms = 20000;
    quillet_test::insistent_client first(first_device_port, 0, 10, clients_give_up_ms);
    quillet_test::insistent_client second(first_device_port, 20, 10, clients_give_up_ms);
    ASSERT_TRUE(eventually([&] { return first.answers() >= 2 && second.answers() >= 2; }, 20000))
        << read_file(root + "/program.out");
    std::filesystem::remove(data + "default.ini");
    const auto asked = clock_type::now();
    EXPECT_EQ(terminate_program(), 0);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - asked).count();
    const std::string out = read_file(root + "/program.out");
    std::cout << "SIGTERM to exit: " << took << " ms; the program's account:\n";
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("SIGTERM: ", 0) == 0) {
            std::cout << "  " << line << "\n";
        }
    }
    const size_t closing = out.find("SIGTERM: closing");
    std::smatch ended;
    ASSERT_TRUE(std::regex_search(out, ended,
                                  std::regex(R"(SIGTERM: no request in flight (\d+) ms after the signal\n)")))
        << out;
    const size_t windows_closed = out.find("SIGTERM: windows closed ");
    ASSERT_NE(closing, std::string::npos) << out;
    ASSERT_NE(windows_closed, std::string::npos) << out;
    EXPECT_LT(closing, static_cast<size_t>(ended.position(0))) << out;
    EXPECT_LT(static_cast<size_t>(ended.position(0)), windows_closed) << out;
    // The answer in flight: its answer timeout (1 s) and the receive poll (200 ms) that ends it.
    EXPECT_LE(std::stol(ended[1]), 1000 + 200) << out;
    EXPECT_EQ(out.find("stopped waiting"), std::string::npos) << out;
    EXPECT_TRUE(eventually([&] { return first.done() && second.done(); }, 5000));
    EXPECT_TRUE(first.closed_by_peer());
    EXPECT_NE(read_file(data + "default.ini").find("NAME=Serial"), std::string::npos);
}

}  // namespace
