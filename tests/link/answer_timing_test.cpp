// Answers on a busy machine: the event loop runs the answer timer and the receive poll late and in
// either order. An answer that arrived in time is taken all the same, one that is still arriving
// when the answer timer fires is collected to its end, and a silent device still times out.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/app.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

#include "devices/device_wait.h"
#include "link_fixture.h"
#include "platform/ctb/iobase.h"
#include "support/sockets.h"

using quillet_sim::modbus_slave;

namespace {

using clock_type = std::chrono::steady_clock;

// Milliseconds that `count` bytes take at 19200 baud, 11 bits a byte (8E1), rounded up.
int line_ms(int count) {
    return (count * 11 * 1000 + 19199) / 19200;
}

// A loaded machine may run the link's timers this much late.
constexpr int scheduling_slack_ms = 1000;

// How long a converter's answer that has begun when the answer timer fires is still collected: one more
// answer timeout.
constexpr int converter_late_ms = 1000;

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
    // A slave behind a relay on `relay_port`, which passes the converter's answers on; `sent` follows
    // when each request of the device went out.
    quillet_sim::sim_device* device_behind(int relay_port, clock_type::time_point& sent) {
        hooked->on_append = [&sent](const wxString& text) {
            if (text.EndsWith("TX ")) {
                sent = clock_type::now();
            }
        };
        devices.push_back(std::make_unique<quillet_sim::sim_device>(
            main, log, "d", IF_TCP_CLIENT, "TCP CLIENT", 1, "127.0.0.1", relay_port));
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

namespace {

// The longest answer each request can get, written from the Modbus application protocol: a read of n
// registers 2n + 2 bytes from the function code on (5 + 2n on an RTU line), a write's echo 5, at
// least an exception's 2; what the link cannot tell may take the longest PDU, 253.
TEST(AnswerBound, LongestAnswerOfEachRequestAndItsTimeOnTheBus) {
    const struct {
        const char* what;
        std::vector<unsigned char> pdu;
        int longest;
    } cases[] = {
        {"read of 4 registers", {3, 0, 0, 0, 4}, 10},
        {"read of 123 registers", {3, 0, 0, 0, 123}, 248},
        {"read of 125 input registers", {4, 0, 10, 0, 125}, 252},
        {"read of 2000 registers: its exception, or the most a PDU holds", {3, 0, 0, 0x07, 0xD0}, 253},
        {"read of no register: at least an exception", {3, 0, 0, 0, 0}, 2},
        {"read of 10 coils", {1, 0, 0, 0, 10}, 4},
        {"read and write, 50 read", {23, 0, 0, 0, 50, 0, 100, 0, 1, 2, 0, 0}, 102},
        {"write of 3 registers", {16, 0, 245, 0, 3, 6, 0xBE, 0xEF, 1, 2, 0x7F, 0}, 5},
        {"write of one register", {6, 0, 110, 0x12, 0x34}, 5},
        {"read cut short", {3, 0, 0}, 253},
        {"another function", {43, 14, 1, 0}, 253},
        {"nothing", {}, 253},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(longest_answer_pdu(c.pdu.data(), static_cast<int>(c.pdu.size())), c.longest);
    }
    EXPECT_EQ(bus_time_ms(0), 0);
    EXPECT_EQ(bus_time_ms(13), 8);     // 7.45 ms
    EXPECT_EQ(bus_time_ms(251), 144);  // 143.8 ms
    EXPECT_EQ(bus_time_ms(256), 147);  // 146.7 ms
}

// A request of the noise test, and the length of its longest answer on the line.
enum class ask_kind { data, parameters, remote_client };
struct noisy_ask {
    const char* what;
    ask_kind kind;
    int answer_bytes;  // address, function code, byte count, 2n data bytes, CRC
};

// A slave that never answers, on a line that brings a stray byte every 150 ms or every 50 ms: every
// poll period brings one, so the line is never quiet. Each request times out within its answer timeout
// and, on a serial line, the time its longest answer would take on the line and one receive poll, behind
// a converter (which passes an answer on at the network's pace) one more answer timeout; the device is
// left as after any timeout and the next request goes out. Where a loaded machine held the noise back
// for a whole poll period, the line was quiet and the request ends at the poll as the frame it was (an
// invalid CRC): that ask says nothing and is made again.
TEST_F(AnswerTiming, SilentDeviceOnANoisyLineTimesOutEveryTimeItIsAsked) {
    modbus_slave::behaviour silent;
    silent.silent = true;
    s1->set_behaviour(silent);
    const noisy_ask asks[] = {
        {"the data, 4 registers", ask_kind::data, 5 + 2 * 4},
        {"the parameters, 10 registers", ask_kind::parameters, 5 + 2 * 10},
        {"a remote client's read of 100 registers", ask_kind::remote_client, 5 + 2 * 100},
        {"the parameters again", ask_kind::parameters, 5 + 2 * 10},
    };
    constexpr int tries = 5;
    for (const auto& line : lines) {
        for (const int noise_ms : {150, 50}) {
            SCOPED_TRACE(std::string(line.what) + ", a stray byte every " + std::to_string(noise_ms) + " ms");
            clock_type::time_point sent{};
            clock_type::time_point timed_out{};
            hooked->on_append = [&](const wxString& text) {
                if (text.EndsWith("TX ")) {
                    sent = clock_type::now();
                } else if (text == "COM: ANSWER TIMEOUT\n") {
                    timed_out = clock_type::now();
                }
            };
            quillet_sim::sim_transport& transport =
                line.kind == IF_COM ? static_cast<quillet_sim::sim_transport&>(*bus) : *converter;
            transport.set_noise(noise_ms);
            auto* dev = device_on(line.kind);
            dev->set_online(true);
            int client = -1;
            for (const auto& ask : asks) {
                SCOPED_TRACE(ask.what);
                const int bound_ms =
                    line.kind == IF_COM
                        ? modbus::rtu_answer_timeout_ms + line_ms(ask.answer_bytes) + modbus::receive_poll_ms
                        : modbus::rtu_answer_timeout_ms + converter_late_ms;
                bool answered_by_timeout = false;
                for (int attempt = 0; attempt < tries && !answered_by_timeout; ++attempt) {
                    const size_t seen = requests_seen(line.kind);
                    const size_t timeouts = log_count("d: COM: ANSWER TIMEOUT\n");
                    sent = timed_out = clock_type::time_point{};
                    transport.take_longest_quiet_ms();
                    if (ask.kind == ask_kind::data) {
                        dev->request_autopoll();
                    } else if (ask.kind == ask_kind::parameters) {
                        dev->request_parameters();
                    } else {
                        if (client < 0) {
                            client = quillet_test::connect_loopback(wxAtoi(dev->get_remote_port()), true);
                            ASSERT_GE(client, 0);
                        }
                        const uint8_t request[12] = {
                            0x12, static_cast<uint8_t>(attempt), 0, 0, 0, 6, 1, 3, 0, 0, 0, 100};
                        ASSERT_EQ(::send(client, request, sizeof request, 0), 12);
                        ASSERT_TRUE(quillet_test::wait_until([&] { return dev->busy; }, 5000)) << log_text();
                    }
                    ASSERT_TRUE(dev->busy) << log_text();
                    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; },
                                                         bound_ms + scheduling_slack_ms + 5000))
                        << log_text();
                    EXPECT_EQ(requests_seen(line.kind), seen + 1);
                    if (log_count("d: COM: ANSWER TIMEOUT\n") == timeouts) {
                        // Only a line that went quiet for a poll period ends a request without a timeout.
                        ASSERT_GE(transport.take_longest_quiet_ms(), modbus::receive_poll_ms) << log_text();
                        continue;
                    }
                    answered_by_timeout = true;
                    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(timed_out - sent);
                    EXPECT_LE(took.count(), bound_ms + scheduling_slack_ms);
                    EXPECT_GE(took.count(), modbus::rtu_answer_timeout_ms - 10);
                }
                ASSERT_TRUE(answered_by_timeout) << log_text();
                EXPECT_FALSE(dev->busy);
                EXPECT_FALSE(dev->is_online());
                EXPECT_EQ(dev->current_port->IsOpen(), 0);
                EXPECT_EQ(dev->reply_socket, nullptr);
                EXPECT_FALSE(dev->answer_timer->IsRunning());
                EXPECT_FALSE(dev->receive_timer->IsRunning());
                EXPECT_EQ(dev->saved, 0);
                EXPECT_EQ(dev->parsed.size(), 0u);
            }
            // The remote client got nothing: no answer was taken for it.
            quillet_test::run_events_for(2 * modbus::receive_poll_ms);
            unsigned char reply[16];
            EXPECT_LE(::recv(client, reply, sizeof reply, MSG_DONTWAIT), 0);
            ::close(client);

            transport.set_noise(0);
            hooked->on_append = nullptr;
            hooked->Clear();
            devices.clear();
        }
    }
}

// A slave that is slow to answer: its answer begins shortly before the answer timer fires and is
// still on the line when it does. It is taken whole. Where a loaded machine held the slave back until
// the answer timer had fired, its answer came late: that ask says nothing and is made again.
TEST_F(AnswerTiming, SlowAnswerThatBeganBeforeTheAnswerTimerIsTaken) {
    modbus_slave::behaviour slow;
    // 251 bytes, 144 ms on the line: from about 885 ms to about 1030 ms after the request.
    slow.delay_ms = modbus::rtu_answer_timeout_ms - 120;
    s1->set_behaviour(slow);
    for (const auto& line : lines) {
        SCOPED_TRACE(line.what);
        quillet_sim::sim_transport& transport =
            line.kind == IF_COM ? static_cast<quillet_sim::sim_transport&>(*bus) : *converter;
        clock_type::time_point sent{};
        hooked->on_append = [&](const wxString& text) {
            if (text.EndsWith("TX ")) {
                sent = clock_type::now();
            }
        };
        auto* dev = device_on(line.kind);
        dev->poll_count = 123;
        bool began_in_time = false;
        for (int attempt = 0; attempt < 5 && !began_in_time; ++attempt) {
            hooked->Clear();
            dev->request_autopoll();
            ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy && !transport.answering(); }, 5000))
                << log_text();
            began_in_time =
                transport.answer_started() - sent < std::chrono::milliseconds(modbus::rtu_answer_timeout_ms);
        }
        ASSERT_TRUE(began_in_time);
        EXPECT_EQ(dev->saved, 1) << log_text();
        EXPECT_EQ(dev->image[0], 0x1000);
        EXPECT_EQ(dev->image[122], 0x1000 + 122);
        EXPECT_FALSE(log_has("ANSWER TIMEOUT")) << log_text();
        EXPECT_FALSE(log_has("INVALID CRC")) << log_text();
        EXPECT_TRUE(dev->is_online());
        EXPECT_EQ(dev->current_port->IsOpen(), 0);

        hooked->on_append = nullptr;
        hooked->Clear();
        devices.clear();
    }
}

// Between the link and a converter: passes each answer on as a network link may, in `pieces` pieces,
// the first `first_ms` after the request came and each further one `gap_ms` after the one before. One
// connection at a time, as a converter serves them; it records when each piece went out.
class piece_relay {
  public:
    struct exchange {
        clock_type::time_point request;
        std::vector<clock_type::time_point> pieces;
    };

    piece_relay(int upstream_port, int first_ms, int pieces, int gap_ms)
        : upstream_(upstream_port), first_ms_(first_ms), pieces_(pieces), gap_ms_(gap_ms) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            ::listen(listen_, 4) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &size) != 0 ||
            ::pipe2(wake_, O_CLOEXEC) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~piece_relay() {
        stop_ = true;
        if (wake_[1] >= 0) {
            (void)!::write(wake_[1], "x", 1);
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        for (int fd : {listen_, wake_[0], wake_[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }
    int port() const { return port_; }
    std::vector<exchange> exchanges() const {
        std::lock_guard<std::mutex> hold(mutex_);
        return exchanges_;
    }

  private:
    void run() {
        while (!stop_) {
            pollfd fds[2] = {{listen_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            if (::poll(fds, 2, 200) <= 0 || !(fds[0].revents & POLLIN)) {
                continue;
            }
            const int down = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (down >= 0) {
                const int no_delay = 1;
                ::setsockopt(down, IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
                serve(down);
                ::close(down);
            }
        }
    }

    void serve(int down) {
        const int up = quillet_test::connect_loopback(upstream_, true);
        if (up < 0) {
            return;
        }
        int up_open = up;  // -1 once the converter closed its end
        bool asked = false;
        clock_type::time_point request{};
        std::vector<uint8_t> held;
        std::vector<std::vector<uint8_t>> parts;
        size_t next = 0;
        const auto due = [&] {
            return request + std::chrono::milliseconds(first_ms_ + static_cast<int>(next) * gap_ms_);
        };
        while (!stop_) {
            int wait_ms = 200;
            if (asked) {
                const auto left =
                    std::chrono::duration_cast<std::chrono::milliseconds>(due() - clock_type::now());
                wait_ms = static_cast<int>(std::max<long>(0, left.count()));
            }
            pollfd fds[3] = {{down, POLLIN, 0}, {up_open, POLLIN, 0}, {wake_[0], POLLIN, 0}};
            ::poll(fds, 3, wait_ms);
            uint8_t chunk[512];
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(down, chunk, sizeof chunk, 0);
                if (n <= 0) {
                    break;  // the link closed its port
                }
                ::send(up, chunk, static_cast<size_t>(n), MSG_NOSIGNAL);
                if (!asked) {
                    asked = true;
                    request = clock_type::now();
                    held.clear();
                    parts.clear();
                    next = 0;
                    std::lock_guard<std::mutex> hold(mutex_);
                    exchanges_.push_back({request, {}});
                }
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(up, chunk, sizeof chunk, 0);
                if (n > 0) {
                    held.insert(held.end(), chunk, chunk + n);
                } else {
                    up_open = -1;
                }
            }
            if (!asked || clock_type::now() < due()) {
                continue;
            }
            if (next == 0) {
                // The slave's answer has long come whole at the bus's pace.
                const size_t size =
                    (held.size() + static_cast<size_t>(pieces_) - 1) / static_cast<size_t>(pieces_);
                for (size_t at = 0; at < held.size(); at += size) {
                    parts.emplace_back(held.begin() + static_cast<long>(at),
                                       held.begin() + static_cast<long>(std::min(held.size(), at + size)));
                }
            }
            if (next < parts.size()) {
                ::send(down, parts[next].data(), parts[next].size(), MSG_NOSIGNAL);
                std::lock_guard<std::mutex> hold(mutex_);
                exchanges_.back().pieces.push_back(clock_type::now());
            }
            if (++next >= parts.size()) {
                asked = false;
            }
        }
        ::close(up);
    }

    const int upstream_;
    const int first_ms_;
    const int pieces_;
    const int gap_ms_;
    int listen_ = -1;
    int port_ = 0;
    int wake_[2] = {-1, -1};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<exchange> exchanges_;
    std::thread thread_;
};

// Whether a relay's answer kept the pace a test asked of it: `count` pieces, the first before the answer
// timer ran out after the request was `sent`, each within a receive poll of the one before, the last
// before `last_by` after the request.
bool kept_pace(const std::vector<clock_type::time_point>& pieces, clock_type::time_point sent, size_t count,
               std::chrono::milliseconds last_by) {
    using ms = std::chrono::milliseconds;
    if (pieces.size() != count || pieces.front() - sent >= ms(modbus::rtu_answer_timeout_ms) ||
        pieces.back() - sent >= last_by) {
        return false;
    }
    for (size_t i = 1; i < pieces.size(); ++i) {
        if (pieces[i] - pieces[i - 1] >= ms(modbus::receive_poll_ms)) {
            return false;
        }
    }
    return true;
}

// A converter that passes its slave's answers on in network pieces: each answer begins 850 ms after the
// request, before the answer timer, and comes in five pieces 150 ms apart, each within a receive poll of
// the one before; the last is in about 450 ms after the timer. Each is collected to its end and taken,
// ask after ask. Where a loaded machine held the relay back (the answer began only after the answer
// timer, a piece came a receive poll or more after the one before, or the last one later than one more
// answer timeout), that ask says nothing and is made again.
TEST_F(AnswerTiming, ConverterAnswerInNetworkPiecesBegunBeforeTheAnswerTimerIsTaken) {
    piece_relay relay(converter->port(), 850, 5, 150);
    ASSERT_GT(relay.port(), 0);
    clock_type::time_point sent{};
    auto* dev = device_behind(relay.port(), sent);
    dev->poll_count = 120;  // 245 bytes: five pieces of 49
    using ms = std::chrono::milliseconds;
    for (int ask = 0; ask < 3; ++ask) {
        SCOPED_TRACE("request " + std::to_string(ask + 1));
        bool in_pace = false;
        for (int attempt = 0; attempt < 5 && !in_pace; ++attempt) {
            hooked->Clear();
            const int saved = dev->saved;
            const size_t exchanged = relay.exchanges().size();
            dev->request_autopoll();
            ASSERT_TRUE(dev->busy) << log_text();
            ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 10000)) << log_text();
            const auto exchanges = relay.exchanges();
            ASSERT_EQ(exchanges.size(), exchanged + 1) << log_text();
            const auto& pieces = exchanges.back().pieces;
            in_pace = kept_pace(pieces, sent, 5, ms(modbus::rtu_answer_timeout_ms + converter_late_ms));
            if (!in_pace) {
                continue;
            }
            EXPECT_GE(pieces.front() - exchanges.back().request, ms(850));
            EXPECT_FALSE(log_has("ANSWER TIMEOUT")) << log_text();
            EXPECT_FALSE(log_has("INVALID CRC")) << log_text();
            EXPECT_EQ(dev->saved, saved + 1) << log_text();
        }
        ASSERT_TRUE(in_pace);
        EXPECT_EQ(dev->image[0], 0x1000);
        EXPECT_EQ(dev->image[119], 0x1000 + 119);
        EXPECT_TRUE(dev->is_online());
        EXPECT_EQ(dev->current_port->IsOpen(), 0);
    }
    hooked->on_append = nullptr;
}

// A dialog's read behind such a converter, whose answer comes in eight pieces 150 ms apart from 850 ms
// after the request on: its last piece comes 900 ms after the answer timer, and the link takes the
// answer at the end of the time it gives a begun answer. The dialog's wait, which gives a request the
// answer timeout and a margin, hears it acknowledged. Where a loaded machine held the relay back (as
// above, or the last piece came within 20 ms of the end of that time), that ask says nothing and is
// made again.
TEST_F(AnswerTiming, DialogsReadWhoseConverterAnswerEndsLateIsAcknowledged) {
    piece_relay relay(converter->port(), 850, 8, 150);
    ASSERT_GT(relay.port(), 0);
    clock_type::time_point sent{};
    auto* dev = device_behind(relay.port(), sent);
    using ms = std::chrono::milliseconds;
    bool in_pace = false;
    for (int attempt = 0; attempt < 5 && !in_pace; ++attempt) {
        hooked->Clear();
        std::fill(dev->image.begin(), dev->image.end(), 0);
        const request_outcome outcome =
            AnsweredRequest(dev, [dev] { dev->read_holding_registers(1, 0, 120); });
        const bool idle = !dev->busy;  // the wait ended with the request, not before it
        ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000)) << log_text();
        const auto pieces = relay.exchanges().back().pieces;
        in_pace = kept_pace(pieces, sent, 8, ms(modbus::rtu_answer_timeout_ms + converter_late_ms - 20));
        if (!in_pace) {
            continue;
        }
        EXPECT_TRUE(idle) << log_text();
        EXPECT_EQ(outcome, request_outcome::acknowledged) << log_text();
        EXPECT_FALSE(log_has("ANSWER TIMEOUT")) << log_text();
        EXPECT_EQ(dev->image[0], 0x1000);
        EXPECT_EQ(dev->image[119], 0x1000 + 119);
    }
    ASSERT_TRUE(in_pace);
    hooked->on_append = nullptr;
}

}  // namespace
