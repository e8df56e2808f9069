// The RS485 line as the link meets it: answers at the pace of 19200 baud 8E1 that cross the 200 ms
// receive polls, pauses inside an answer, and the line settings the program sets on its port.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "link_fixture.h"
#include "support/sockets.h"

using quillet_sim::bytes;
using quillet_sim::modbus_slave;
using quillet_sim::with_crc;

namespace {

using clock_type = std::chrono::steady_clock;

// Bytes as they arrive on `fd`, each with the time it came, until `count` have come or 2 s passed.
std::vector<clock_type::time_point> arrival_times(int fd, size_t count) {
    std::vector<clock_type::time_point> times;
    const auto deadline = clock_type::now() + std::chrono::seconds(2);
    while (times.size() < count && clock_type::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0) {
            continue;
        }
        uint8_t chunk[512];
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        const auto now = clock_type::now();
        for (ssize_t i = 0; i < n; ++i) {
            times.push_back(now);
        }
    }
    return times;
}

double ms_between(clock_type::time_point a, clock_type::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

class Wire : public quillet_test::LinkTest {};

// 19200 baud, 11 bits a byte: 0.573 ms a byte. Read of 123 registers: 251 answer bytes.
// The reader's own wake-ups on a loaded machine shift the times it sees by a few milliseconds, hence
// the margin; an answer written at once would take well under one.
constexpr double reader_margin_ms = 12;

// One answer of 251 bytes as the reader sees it, and when its request went out.
struct answer_seen {
    clock_type::time_point asked;
    std::vector<clock_type::time_point> times;
};

answer_seen ask(int fd, const bytes& request) {
    answer_seen a;
    a.asked = clock_type::now();
    if (::write(fd, request.data(), request.size()) == static_cast<ssize_t>(request.size())) {
        a.times = arrival_times(fd, 251);
    }
    return a;
}

// A reader that wakes late for a byte sees a shorter gap behind it, never a longer one: the widest
// gap of up to three answers is the simulator's own. Bounds that count from the request cannot be
// shortened by a late reader at all.
TEST_F(Wire, TheSimulatorAnswersAtThePaceOfTheLineWithAPauseWhereAsked) {
    auto s1 = counting_slave(1, 0x2000);
    quillet_sim::rtu_pty_bus bus({s1});
    const int fd = ::open(bus.slave_path().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(fd, 0);
    const bytes request = with_crc({1, 3, 0, 0, 0, 123});
    const double answer_ms = 250 * 0.57;  // between the first and the last byte

    double widest = 0;
    double narrowest = 1e9;
    for (int attempt = 0; attempt < 3 && widest < answer_ms - reader_margin_ms; ++attempt) {
        const answer_seen a = ask(fd, request);
        ASSERT_EQ(a.times.size(), 251u);
        // The request's 8 bytes and the 3.5-character pause come first.
        EXPECT_GE(ms_between(a.asked, a.times.front()), 6.0);
        EXPECT_GE(ms_between(a.asked, a.times.back()), (8 + 3.5 + 251) * 0.57);
        widest = std::max(widest, ms_between(a.times.front(), a.times.back()));
        narrowest = std::min(narrowest, ms_between(a.times.front(), a.times.back()));
    }
    EXPECT_GE(widest, answer_ms - reader_margin_ms);
    EXPECT_LE(narrowest, answer_ms + 60);

    // A pause of 100 ms after 50 bytes.
    s1->set_behaviour({0, false, false, 0, 50, 100});
    double widest_gap = 0;
    for (int attempt = 0; attempt < 3 && widest_gap < 100 - reader_margin_ms; ++attempt) {
        const answer_seen a = ask(fd, request);
        ASSERT_EQ(a.times.size(), 251u);
        EXPECT_GE(ms_between(a.asked, a.times[50]), (8 + 3.5 + 51) * 0.57 + 100);
        EXPECT_GE(ms_between(a.asked, a.times.back()), (8 + 3.5 + 251) * 0.57 + 100);
        widest_gap = std::max(widest_gap, ms_between(a.times[49], a.times[50]));
    }
    EXPECT_GE(widest_gap, 100 - reader_margin_ms);
    ::close(fd);

    // The converter keeps the same pace.
    s1->set_behaviour({});
    quillet_sim::rtu_tcp_converter converter({s1});
    const int tcp = quillet_test::connect_loopback(converter.port(), true);
    ASSERT_GE(tcp, 0);
    widest = 0;
    for (int attempt = 0; attempt < 3 && widest < answer_ms - reader_margin_ms; ++attempt) {
        const answer_seen a = ask(tcp, request);
        ASSERT_EQ(a.times.size(), 251u);
        widest = std::max(widest, ms_between(a.times.front(), a.times.back()));
    }
    EXPECT_GE(widest, answer_ms - reader_margin_ms);
    ::close(tcp);
}

TEST_F(Wire, AnAnswerThatCrossesReceivePollsIsCollectedWhole) {
    auto s1 = counting_slave(1, 0x3000);
    // 251 bytes with a pause shorter than a poll period in the middle: about 294 ms on the line, so
    // at least one poll comes while the answer is still arriving, and none finds the line quiet.
    s1->set_behaviour({0, false, false, 0, 125, 150});
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    dev->poll_count = 123;
    dev->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->saved == 1; }, 5000)) << log_text();
    const std::string log = log_text();
    const size_t start = log.find("d: COM: FRAME START DETECTED\n");
    ASSERT_NE(start, std::string::npos) << log;
    // A poll that brought more of the frame.
    EXPECT_NE(log.find("d: COM: Wait for data...\n", start), std::string::npos) << log;
    EXPECT_FALSE(log_has("INVALID CRC"));
    EXPECT_EQ(dev->image[0], 0x3000);
    EXPECT_EQ(dev->image[122], 0x3000 + 122);
    EXPECT_EQ(log_count("COM: TX "), 1u);

    // Without the pause, started just before the first poll, it crosses that poll.
    s1->set_behaviour({150});
    dev->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->saved == 2; }, 5000)) << log_text();
    EXPECT_FALSE(log_has("INVALID CRC"));
}

TEST_F(Wire, APauseLongerThanAPollEndsTheAnswerEarlyAndTheRestIsDropped) {
    auto s1 = counting_slave(1, 0x4000);
    s1->set_behaviour({0, false, false, 0, 20, 450});
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    dev->poll_count = 40;
    dev->request_autopoll();
    ASSERT_TRUE(
        quillet_test::wait_until([&] { return log_has("d: COM: INVALID CRC, FRAME IGNORED\n"); }, 5000))
        << log_text();
    // The 20 bytes before the pause were all the link took for the answer.
    EXPECT_TRUE(log_has("d: COM: 01 03 50 40 00 40 01 40 02 40 03 40 04 40 05 40 06 40 07 40\n"))
        << log_text();
    EXPECT_EQ(dev->saved, 0);
    EXPECT_FALSE(dev->busy);

    // The rest comes while nobody waits for it, and is not taken for the next answer.
    ASSERT_TRUE(quillet_test::wait_until([&] { return !bus.answering(); }, 5000));
    s1->set_behaviour({});
    log->Clear();
    dev->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->saved == 1; }, 5000)) << log_text();
    EXPECT_FALSE(log_has("INVALID CRC"));
    EXPECT_EQ(dev->image[39], 0x4000 + 39);
}

// What the program set on its serial port, read back while it is open. A pty keeps speed, character
// size, stop bits and raw mode, but its driver always reports parity off.
TEST_F(Wire, TheSerialPortIsSetTo19200Baud8DataBits1StopBitRaw) {
    auto s1 = counting_slave(1, 0);
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    dev->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->saved == 1; }, 5000)) << log_text();
    const std::vector<termios> seen = bus.line_settings();
    ASSERT_EQ(seen.size(), 1u);
    const termios& t = seen[0];
    EXPECT_EQ(cfgetispeed(&t), B19200);
    EXPECT_EQ(cfgetospeed(&t), B19200);
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(t.c_cflag & CRTSCTS, 0u);
    EXPECT_NE(t.c_cflag & CLOCAL, 0u);
    EXPECT_NE(t.c_cflag & CREAD, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
}

// A real UART keeps parity: even parity and one stop bit, read back from a second handle of the port
// while the link holds it open, and the settings from before put back once it has closed. Needs a
// free serial port, named by QUILLET_TEST_UART (never a console: the test would write on it).
TEST_F(Wire, ARealSerialPortIsSetTo8E1WhileOpenAndRestoredAfterwards) {
    const char* port = std::getenv("QUILLET_TEST_UART");
    if (!port || !*port) {
        GTEST_SKIP() << "no UART to test with (QUILLET_TEST_UART not set); ptys cannot hold parity";
    }
    const std::string leaf = std::string(port).substr(std::string(port).rfind('/') + 1);
    ASSERT_EQ(quillet_test::read_file("/proc/consoles").find(leaf + " "), std::string::npos)
        << port << " is a console";
    const int probe = ::open(port, O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0) << port;
    termios before{};
    ASSERT_EQ(::tcgetattr(probe, &before), 0);
    auto* dev = make_device("d", IF_COM, port, 1);
    dev->request_autopoll();  // nobody answers: the port stays open until the answer timeout
    ASSERT_TRUE(dev->busy) << log_text();
    termios open{};
    ASSERT_EQ(::tcgetattr(probe, &open), 0);
    EXPECT_EQ(cfgetospeed(&open), B19200);
    EXPECT_EQ(open.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_NE(open.c_cflag & PARENB, 0u);
    EXPECT_EQ(open.c_cflag & PARODD, 0u);
    EXPECT_EQ(open.c_cflag & CSTOPB, 0u);
    EXPECT_EQ(open.c_cflag & CRTSCTS, 0u);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000));
    termios after{};
    ASSERT_EQ(::tcgetattr(probe, &after), 0);
    EXPECT_EQ(after.c_cflag, before.c_cflag);
    EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
    ::close(probe);
}

}  // namespace
