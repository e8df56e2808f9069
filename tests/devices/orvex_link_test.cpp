// The Orvex Server link of a charge controller against a fake data server on 127.0.0.1.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <net/if.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <unistd.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "devices/device_wait.h"
#include "devices/tw_device.h"
#include "link/orvex_server.h"
#include "model_fixture.h"
#include "sim/tw_sim.h"
#include "support/files.h"
#include "support/sockets.h"

using namespace device_test;
using quillet_sim::bytes;

namespace {

// Accepts connections on a thread of its own and keeps what each one sent.
class fake_orvex_server {
  public:
    fake_orvex_server() {
        listen_fd_ = socket(AF_INET, SOCK_STREAM, 0);
        int one = 1;
        setsockopt(listen_fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listen_fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        socklen_t len = sizeof addr;
        getsockname(listen_fd_, reinterpret_cast<sockaddr*>(&addr), &len);
        port_ = ntohs(addr.sin_port);
        listen(listen_fd_, 8);
        thread_ = std::thread([this] { run(); });
    }
    ~fake_orvex_server() {
        stop_ = true;
        thread_.join();
        close(listen_fd_);
        for (auto& c : connections_) {
            close(c.fd);
        }
    }
    unsigned short port() const { return static_cast<unsigned short>(port_); }
    int accepted() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return static_cast<int>(connections_.size());
    }
    bytes received(int connection) const {
        std::lock_guard<std::mutex> lock(mutex_);
        return connection < static_cast<int>(connections_.size()) ? connections_[connection].in : bytes{};
    }
    void send_bytes(int connection, const bytes& data) {
        int fd;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            fd = connections_.at(connection).fd;
        }
        ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    }
    void close_connection(int connection) {
        std::lock_guard<std::mutex> lock(mutex_);
        shutdown(connections_.at(connection).fd, SHUT_RDWR);
    }

  private:
    struct connection {
        int fd;
        bytes in;
    };
    void run() {
        while (!stop_) {
            std::vector<pollfd> fds{{listen_fd_, POLLIN, 0}};
            {
                std::lock_guard<std::mutex> lock(mutex_);
                for (auto& c : connections_) {
                    fds.push_back({c.fd, POLLIN, 0});
                }
            }
            if (poll(fds.data(), fds.size(), 20) <= 0) {
                continue;
            }
            if (fds[0].revents & POLLIN) {
                const int fd = accept(listen_fd_, nullptr, nullptr);
                std::lock_guard<std::mutex> lock(mutex_);
                connections_.push_back({fd, {}});
            }
            for (size_t i = 1; i < fds.size(); ++i) {
                if (fds[i].revents & (POLLIN | POLLHUP)) {
                    uint8_t buf[512];
                    const ssize_t n = recv(fds[i].fd, buf, sizeof buf, MSG_DONTWAIT);
                    if (n > 0) {
                        std::lock_guard<std::mutex> lock(mutex_);
                        auto& in = connections_[i - 1].in;
                        in.insert(in.end(), buf, buf + n);
                    }
                }
            }
        }
    }

    int listen_fd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<connection> connections_;
    std::thread thread_;
};

// A name server on 127.0.0.1:53 that answers every query after a delay, on a thread of its own: A
// queries with 127.0.0.1, others with no record. Port 53 is only ours inside a network namespace of
// the test's own.
class slow_name_server {
  public:
    explicit slow_name_server(int delay_ms) : delay_ms_(delay_ms) {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(53);
        ok_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        if (ok_) {
            thread_ = std::thread([this] { run(); });
        }
    }
    ~slow_name_server() {
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        close(fd_);
    }
    bool ok() const { return ok_; }
    int queries() const { return queries_; }

  private:
    void run() {
        while (!stop_) {
            pollfd pfd{fd_, POLLIN, 0};
            if (poll(&pfd, 1, 50) <= 0) {
                continue;
            }
            uint8_t query[512];
            sockaddr_in from{};
            socklen_t from_len = sizeof from;
            const ssize_t n =
                recvfrom(fd_, query, sizeof query, 0, reinterpret_cast<sockaddr*>(&from), &from_len);
            if (n < 12) {
                continue;
            }
            ++queries_;
            size_t end = 12;  // the question's name, then type and class
            while (end < static_cast<size_t>(n) && query[end] != 0) {
                end += query[end] + 1;
            }
            end += 5;
            if (end > static_cast<size_t>(n)) {
                continue;
            }
            const bool type_a = query[end - 4] == 0 && query[end - 3] == 1;
            bytes answer(query, query + end);
            answer[2] = 0x81;  // an answer, recursion desired and available, no error
            answer[3] = 0x80;
            answer[6] = 0;
            answer[7] = type_a ? 1 : 0;
            std::fill(answer.begin() + 8, answer.begin() + 12, 0);
            if (type_a) {
                const bytes record = {0xC0, 0x0C, 0, 1, 0, 1, 0, 0, 0, 60, 0, 4, 127, 0, 0, 1};
                answer.insert(answer.end(), record.begin(), record.end());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms_));
            sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), from_len);
        }
    }
    int fd_ = -1;
    bool ok_ = false;
    const int delay_ms_;
    std::atomic<bool> stop_{false};
    std::atomic<int> queries_{0};
    std::thread thread_;
};

// Inside the namespaces the outer run of a test made (see SlowNameLookupNeverStopsTheWindow): the
// loopback network up, and the system's name server setting replaced by the file named here.
constexpr const char* private_net_variable = "QUILLET_TEST_RESOLV_CONF";

bool enter_private_net(std::string& problem) {
    const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    const bool up = ioctl(fd, SIOCGIFFLAGS, &request) == 0 &&
                    (request.ifr_flags |= IFF_UP, ioctl(fd, SIOCSIFFLAGS, &request) == 0);
    close(fd);
    if (!up) {
        problem = std::string("loopback not up: ") + std::strerror(errno);
        return false;
    }
    if (mount(std::getenv(private_net_variable), "/etc/resolv.conf", nullptr, MS_BIND, nullptr) != 0) {
        problem = std::string("resolv.conf not replaced: ") + std::strerror(errno);
        return false;
    }
    return true;
}

const bytes station_id = {0x73, 0x33, 0x26, 0x69, 0x80, 0x77, 0x11, 0x3D, 0x52, 0x33, 0x65};

class OrvexLink : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        saved_host_ = g_orvex_server_host;
        saved_port_ = g_orvex_server_port;
        g_orvex_server_host = "127.0.0.1";
        g_orvex_server_port = server.port();
        slave = quillet_sim::make_tw_slave(21);
        bus = std::make_unique<quillet_sim::rtu_pty_bus>(quillet_sim::slave_list{slave});
    }
    void TearDown() override {
        ModelTest::TearDown();
        bus.reset();
        g_orvex_server_host = saved_host_;
        g_orvex_server_port = saved_port_;
    }

    TW_Device* make(bool send) {
        return add(
            TW_Device::create(main, "st", log.ctrl(), IF_COM, bus->slave_path(), "", 21, "", "", 0, send));
    }
    // One chain to its stored record: the parameters (with the station id) first, then live data.
    void poll(TW_Device* dev) {
        const int before = dev->get_record_count();
        if (before == 0) {
            dev->request_parameters();
        } else {
            dev->request_autopoll();
        }
        ASSERT_TRUE(quillet_test::wait_until(
            [&] { return dev->get_record_count() == before + 1 && !dev->busy; }, 10000))
            << log_text();
    }
    bool server_got(int connection, size_t count) {
        return quillet_test::wait_until([&] { return server.received(connection).size() >= count; }, 10000);
    }
    // A controller behind the simulated GSM module `seed`, polled once, so that it is connected to the
    // server; the module's slave is `module_slave`.
    TW_Device* connected_gsm_station(const std::shared_ptr<quillet_sim::modbus_slave>& module_slave,
                                     uint8_t seed) {
        TW_Device* dev = add(
            TW_Device::create(main, "st", log.ctrl(), IF_TCP_SERVER, "TCP SERVER", "", 21, "", "", 0, true));
        attach_module({module_slave}, seed, dev);
        poll(dev);
        EXPECT_TRUE(server_got(0, 11)) << log_text();
        return dev;
    }
    // Once a request of the server waits for the busy controller, the server's first connection goes.
    void lose_connection_while_a_request_waits() {
        ASSERT_TRUE(quillet_test::wait_until(
            [&] { return log_has("st: ORVEX SERVER CLIENT: Communication in progress"); }, 5000))
            << log_text();
        server.close_connection(0);
        ASSERT_TRUE(
            quillet_test::wait_until([&] { return log_has("st: ORVEX SERVER CLIENT: SOCKET LOST\n"); }, 5000))
            << log_text();
    }

    fake_orvex_server server;
    std::shared_ptr<quillet_sim::modbus_slave> slave;
    std::unique_ptr<quillet_sim::rtu_pty_bus> bus;

  private:
    wxString saved_host_;
    unsigned short saved_port_ = 0;
};

bytes read_502_request(uint16_t transaction, uint8_t unit) {
    return {static_cast<uint8_t>(transaction >> 8),
            static_cast<uint8_t>(transaction),
            0,
            0,
            0,
            6,
            unit,
            3,
            0x01,
            0xF6,
            0,
            2};
}

bytes read_504_request(uint16_t transaction, uint8_t unit) {
    bytes request = read_502_request(transaction, unit);
    request[9] = 0xF8;
    return request;
}

// Holds every answer of a slave until released (at most 10 s, well within the GSM answer timeout),
// so that the controller stays busy for as long as a test needs.
class answer_hold {
  public:
    explicit answer_hold(quillet_sim::modbus_slave& slave) {
        auto held = held_;
        slave.set_override([held](const bytes&, bytes&) {
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (*held && std::chrono::steady_clock::now() < until) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            return false;  // then the normal answer
        });
    }
    ~answer_hold() { release(); }
    void release() { *held_ = false; }

  private:
    std::shared_ptr<std::atomic<bool>> held_ = std::make_shared<std::atomic<bool>>(true);
};

}  // namespace

TEST_F(OrvexLink, IdentifiesTheStationAndCarriesRequestsBothWays) {
    TW_Device* dev = make(true);
    poll(dev);
    ASSERT_TRUE(server_got(0, 11)) << log_text();
    EXPECT_EQ(server.received(0), station_id);
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("st: 11 byte send to Orvex Server\n"); }, 5000))
        << log_text();
    EXPECT_TRUE(log_has("st: Connect to Orvex Server ok!\n"));
    EXPECT_TRUE(log_has("st: SEND to Orvex Server: 73 33 26 69 80 77 11 3D 52 33 65"));

    // A request with unit id 0 reaches the controller at its bus id; the answer keeps the server's id.
    bus->clear_requests();
    server.send_bytes(0, read_502_request(0x4242, 0));
    ASSERT_TRUE(server_got(0, 11 + 13)) << log_text();
    EXPECT_EQ(bus->requests(), (std::vector<bytes>{{21, 3, 0x01, 0xF6, 0, 2}}));
    const bytes all = server.received(0);
    const bytes answer(all.begin() + 11, all.end());
    const TwRegisterImage served = quillet_sim::tw_sample_image();
    EXPECT_EQ(answer,
              (bytes{0x42, 0x42, 0, 0, 0, 7, 21, 3, 4, static_cast<uint8_t>(served.reg[502] >> 8),
                     static_cast<uint8_t>(served.reg[502]), static_cast<uint8_t>(served.reg[503] >> 8),
                     static_cast<uint8_t>(served.reg[503])}));
    EXPECT_TRUE(log_has("st: ORVEX SERVER CLIENT: RX 42 42 00 00 00 06 00 03 01 F6 00 02\n"));
    EXPECT_EQ(server.accepted(), 1);

    // Later stores keep the one connection.
    poll(dev);
    EXPECT_EQ(server.accepted(), 1);
}

TEST_F(OrvexLink, RequestWhileBusyIsQueuedAndAnsweredAfterThePoll) {
    TW_Device* dev = make(true);
    poll(dev);
    ASSERT_TRUE(server_got(0, 11));
    slave->set_behaviour({250});  // answers slowly: the poll is still in flight when the request comes
    dev->request_autopoll();
    ASSERT_TRUE(dev->busy);
    server.send_bytes(0, read_502_request(0x0777, 5));
    ASSERT_TRUE(server_got(0, 11 + 13)) << log_text();
    EXPECT_TRUE(
        log_has("st: ORVEX SERVER CLIENT: Communication in progress, save data for future sending\n"));
    EXPECT_EQ(dev->get_record_count(), 2);  // the poll completed first
    const bytes all = server.received(0);
    const bytes answer(all.begin() + 11, all.end());
    EXPECT_EQ(bytes(answer.begin(), answer.begin() + 7), (bytes{0x07, 0x77, 0, 0, 0, 7, 21}));
    EXPECT_TRUE(log_has("st: ORVEX SERVER CLIENT: Sending buffered message\n"));
}

// A dialog asks for the parameters while a poll is in flight, and a request of the server comes
// meanwhile: the dialog's chain goes out after the poll's, and the server's request after the dialog's,
// answered with its own id.
TEST_F(OrvexLink, RequestThatComesWhileADialogWaitsGoesOutAfterTheDialogsRead) {
    TW_Device* dev = make(true);
    poll(dev);
    ASSERT_TRUE(server_got(0, 11));
    bus->clear_requests();
    dev->request_autopoll();
    ASSERT_TRUE(dev->busy);
    server.send_bytes(0, read_502_request(0x0777, 5));
    EXPECT_EQ(AnsweredRequest(dev, [dev] { dev->request_parameters(); }), request_outcome::acknowledged)
        << log_text();
    ASSERT_TRUE(server_got(0, 11 + 13)) << log_text();
    const std::vector<bytes> poll_chain = {{21, 3, 0x01, 0xF6, 0, 120}, {21, 3, 0x01, 0x86, 0, 112}};
    std::vector<bytes> expected = poll_chain;
    expected.insert(expected.end(), {{21, 3, 0, 0, 0, 123}, {21, 3, 0, 123, 0, 123}, {21, 3, 0, 246, 0, 9}});
    expected.insert(expected.end(), poll_chain.begin(), poll_chain.end());
    expected.push_back({21, 3, 0x01, 0xF6, 0, 2});
    EXPECT_EQ(bus->requests(), expected) << log_text();
    const bytes all = server.received(0);
    EXPECT_EQ(bytes(all.begin() + 11, all.begin() + 18), (bytes{0x07, 0x77, 0, 0, 0, 7, 21}));
}

// The server's connection goes while one of its requests waits for the busy controller, and a new
// connection is made before the controller is free: the waiting request goes with the old
// connection, so the new one is answered nothing it did not ask and the controller is never asked it.
TEST_F(OrvexLink, ARequestWaitingWhenTheConnectionGoesIsDroppedWithIt) {
    auto module_slave = quillet_sim::make_tw_slave(21);
    TW_Device* dev = connected_gsm_station(module_slave, 3);
    ASSERT_FALSE(HasFailure());
    answer_hold hold(*module_slave);
    dev->request_autopoll();
    ASSERT_TRUE(dev->busy);
    server.send_bytes(0, read_502_request(0x0777, 21));
    ASSERT_NO_FATAL_FAILURE(lose_connection_while_a_request_waits());
    EXPECT_EQ(log_count("st: ORVEX SERVER CLIENT: Connection lost, 1 waiting request dropped\n"), 1u)
        << log_text();
    dev->set_online(true);  // as a saved data set does while the link is down
    ASSERT_TRUE(server_got(1, 11)) << log_text();
    ASSERT_TRUE(dev->busy);  // its answer is still held
    hold.release();
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->get_record_count() == 2 && !dev->busy; }, 10000))
        << log_text();
    quillet_test::run_events_for(200);
    EXPECT_EQ(server.received(1), station_id);
    for (const bytes& request : modules[0]->requests()) {
        EXPECT_NE(request, (bytes{21, 3, 0x01, 0xF6, 0, 2})) << log_text();
    }
    EXPECT_EQ(log_count("Sending buffered message"), 0u);
}

// The connection goes while one request of the server is under way and another waits: the one under
// way is answered nowhere, the waiting one never reaches the controller, and a later connection gets
// only what it asks.
TEST_F(OrvexLink, ALostConnectionsWaitingRequestIsNeverSentToTheController) {
    auto module_slave = quillet_sim::make_tw_slave(21);
    TW_Device* dev = connected_gsm_station(module_slave, 4);
    ASSERT_FALSE(HasFailure());
    answer_hold hold(*module_slave);
    server.send_bytes(0, read_502_request(0x0101, 21));
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->busy; }, 5000)) << log_text();
    server.send_bytes(0, read_504_request(0x0202, 21));
    ASSERT_NO_FATAL_FAILURE(lose_connection_while_a_request_waits());
    hold.release();
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 10000)) << log_text();
    quillet_test::run_events_for(200);
    EXPECT_FALSE(dev->busy);
    const std::vector<bytes> asked = modules[0]->requests();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), (bytes{21, 3, 0x01, 0xF6, 0, 2})) << log_text();
    for (const bytes& request : asked) {
        EXPECT_NE(request, (bytes{21, 3, 0x01, 0xF8, 0, 2})) << log_text();
    }
    EXPECT_EQ(log_count("st: ORVEX SERVER CLIENT: Connection lost, 1 waiting request dropped\n"), 1u);

    dev->set_online(true);
    ASSERT_TRUE(server_got(1, 11)) << log_text();
    server.send_bytes(1, read_502_request(0x0303, 21));
    ASSERT_TRUE(server_got(1, 11 + 13)) << log_text();
    quillet_test::run_events_for(200);
    const bytes all = server.received(1);
    ASSERT_EQ(all.size(), 11u + 13u);
    EXPECT_EQ(bytes(all.begin() + 11, all.begin() + 13), (bytes{0x03, 0x03}));
}

// The controller's APN password (registers 110-134) written and read by the server: it reaches the
// controller and the server, and the log shows stars in its place.
TEST_F(OrvexLink, ThePasswordTheServerWritesAndReadsIsHiddenInTheLog) {
    TW_Device* dev = make(true);
    poll(dev);
    ASSERT_TRUE(server_got(0, 11));
    server.send_bytes(0, {0, 9, 0, 0, 0, 11, 0, 16, 0, 0x6D, 0, 2, 4, 0x11, 0x11, 0x70, 0x77});
    ASSERT_TRUE(server_got(0, 11 + 12)) << log_text();
    EXPECT_EQ(slave->get_register(109), 0x1111);
    EXPECT_EQ(slave->get_register(110), 0x7077);
    EXPECT_TRUE(log_has("st: ORVEX SERVER CLIENT: RX 00 09 00 00 00 0B 00 10 00 6D 00 02 04 11 11 ** **\n"))
        << log_text();
    const bytes write = quillet_sim::with_crc({21, 16, 0, 0x6D, 0, 2, 4, 0x11, 0x11, 0x70, 0x77});
    EXPECT_TRUE(log_has("st: COM: TX 15 10 00 6D 00 02 04 11 11 ** ** " +
                        quillet_sim::hex_groups({write[11], write[12]}) + "\n"))
        << log_text();

    server.send_bytes(0, {0, 10, 0, 0, 0, 6, 0, 3, 0, 0x6D, 0, 2});
    ASSERT_TRUE(server_got(0, 11 + 12 + 13)) << log_text();
    const bytes all = server.received(0);
    EXPECT_EQ(bytes(all.begin() + 23, all.end()),
              (bytes{0, 10, 0, 0, 0, 7, 21, 3, 4, 0x11, 0x11, 0x70, 0x77}));
    const bytes answer = quillet_sim::with_crc({21, 3, 4, 0x11, 0x11, 0x70, 0x77});
    EXPECT_TRUE(
        log_has("st: COM: 15 03 04 11 11 ** ** " + quillet_sim::hex_groups({answer[7], answer[8]}) + "\n"))
        << log_text();
    EXPECT_TRUE(log_has("st: ADD MBAP HEADER AND FORWARD DATA: 00 0A 00 00 00 07 15 03 04 11 11 ** **\n"))
        << log_text();
}

TEST_F(OrvexLink, RequestsThatDoNotFitOrDoNotArriveAreDropped) {
    TW_Device* dev = make(true);
    poll(dev);
    ASSERT_TRUE(server_got(0, 11));
    bus->clear_requests();
    struct bad_case {
        bytes wire;
        const char* message;
    } cases[] = {
        {{0, 1, 0, 0, 0, 10, 0, 3, 1}, "st: ORVEX SERVER CLIENT: Request incomplete, dropped\n"},
        {{0, 2, 0, 0, 0x01, 0x2C, 0, 3, 1, 0xF6, 0, 2},
         "st: ORVEX SERVER CLIENT: Request too long, dropped\n"},
        {{0, 3, 0, 0, 0xFF, 0xFF, 0, 3}, "st: ORVEX SERVER CLIENT: Request too long, dropped\n"},
        {{0, 4, 0}, "st: ORVEX SERVER CLIENT: Too few bytes...\n"},
    };
    for (const bad_case& c : cases) {
        server.send_bytes(0, c.wire);
        ASSERT_TRUE(quillet_test::wait_until([&] { return log_has(c.message); }, 5000)) << log_text();
        log.clear();
    }
    quillet_test::run_events_for(300);
    EXPECT_EQ(bus->request_count(), 0u);  // nothing forwarded in part
    EXPECT_EQ(server.received(0).size(), 11u);
    // The link still works afterwards.
    server.send_bytes(0, read_502_request(9, 0));
    EXPECT_TRUE(server_got(0, 11 + 13)) << log_text();
}

TEST_F(OrvexLink, UnreachableServerIsRetriedAfterEveryStoreWithoutBlocking) {
    const quillet_test::refusing_port nowhere;
    ASSERT_GT(nowhere.port(), 0);
    g_orvex_server_port = static_cast<unsigned short>(nowhere.port());
    TW_Device* dev = make(true);
    poll(dev);
    ASSERT_TRUE(
        quillet_test::wait_until([&] { return log_has("st: Connection to Orvex Server failed\n"); }, 5000))
        << log_text();
    poll(dev);
    ASSERT_TRUE(
        quillet_test::wait_until([&] { return log_count("Connection to Orvex Server failed\n") == 2; }, 5000))
        << log_text();

    // The server comes up: the next store connects.
    g_orvex_server_port = server.port();
    poll(dev);
    ASSERT_TRUE(server_got(0, 11)) << log_text();
}

TEST_F(OrvexLink, OneAttemptAtATimeAndDeletionWhileConnecting) {
    TW_Device* dev = make(true);
    poll(dev);              // starts the connect; its outcome comes later as an event
    dev->set_online(true);  // another saved data set meanwhile: no second attempt
    dev->set_online(true);
    ASSERT_TRUE(server_got(0, 11)) << log_text();
    quillet_test::run_events_for(200);
    EXPECT_EQ(server.accepted(), 1);
    EXPECT_EQ(log_count("Connect to Orvex Server ok!"), 1u);

    // A device deleted while its attempt is under way (the server's address still being looked up)
    // leaves nothing behind that could call it, and its attempt ends with it.
    devices.clear();
    auto other =
        TW_Device::create(main, "gone", log.ctrl(), IF_COM, bus->slave_path(), "", 21, "", "", 0, true);
    other->connect_orvex_server();
    other.reset();
    quillet_test::run_events_for(300);
    EXPECT_EQ(server.accepted(), 1);
}

TEST_F(OrvexLink, GoingOfflineDisconnectsAndALostLinkReconnects) {
    TW_Device* dev = make(true);
    poll(dev);
    ASSERT_TRUE(server_got(0, 11));
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->orvex_server_socket->IsConnected(); }, 5000));

    server.close_connection(0);
    ASSERT_TRUE(
        quillet_test::wait_until([&] { return log_has("st: ORVEX SERVER CLIENT: SOCKET LOST\n"); }, 5000))
        << log_text();
    poll(dev);
    ASSERT_TRUE(server_got(1, 11)) << log_text();

    slave->set_behaviour({0, true});
    dev->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("st: COM: ANSWER TIMEOUT\n"); }, 5000));
    EXPECT_TRUE(log_has("st: Disconnect from Orvex Server...OK!\n")) << log_text();
    EXPECT_EQ(dev->orvex_server_socket, nullptr);
    // Nothing but identifications went to the server: no heartbeat byte.
    EXPECT_EQ(server.received(0), station_id);
    EXPECT_EQ(server.received(1), station_id);
}

TEST_F(OrvexLink, WithoutTheSendFlagNothingConnects) {
    TW_Device* dev = make(false);
    poll(dev);
    quillet_test::run_events_for(200);
    EXPECT_EQ(server.accepted(), 0);
    EXPECT_EQ(dev->orvex_server_socket, nullptr);
}

// Without a name server (a laptop in the field) a lookup of the server's host takes seconds. The
// window goes on meanwhile: here a name server that answers after 2.5 s, and a timer of the window
// that must keep ticking. The test runs itself again in a network and mount namespace of its own,
// where it can be that name server.
TEST_F(OrvexLink, SlowNameLookupNeverStopsTheWindow) {
    const char* inner = std::getenv(private_net_variable);
    if (!inner) {
        quillet_test::temp_folder folder("resolv");
        const std::string conf = folder.path() + "/resolv.conf";
        quillet_test::write_file(conf, "nameserver 127.0.0.1\noptions timeout:10 attempts:1\n");
        if (std::system("unshare -rmn true >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "needs user, mount and network namespaces of its own (unshare -rmn)";
        }
        char self[4096] = {};
        ASSERT_GT(readlink("/proc/self/exe", self, sizeof self - 1), 0);
        const std::string command = std::string(private_net_variable) + "=" + conf + " unshare -rmn " + self +
                                    " --gtest_filter=OrvexLink.SlowNameLookupNeverStopsTheWindow 2>&1";
        std::string output;
        FILE* pipe = popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[512];
        while (std::fgets(line, sizeof line, pipe)) {
            output += line;
        }
        EXPECT_EQ(pclose(pipe), 0) << output;
        EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
        return;
    }
    std::string problem;
    ASSERT_TRUE(enter_private_net(problem)) << problem;
    slow_name_server names(2500);
    ASSERT_TRUE(names.ok()) << std::strerror(errno);
    g_orvex_server_host = "orvex.quillet.test";

    long longest_ms = 0;
    wxStopWatch since_tick;
    wxTimer ticker;
    ticker.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        longest_ms = std::max(longest_ms, since_tick.Time());
        since_tick.Start();
    });
    ticker.Start(20);
    TW_Device* dev = make(true);
    poll(dev);  // the stored record starts the connect
    ASSERT_TRUE(server_got(0, 11)) << log_text();
    ticker.Stop();
    EXPECT_GE(names.queries(), 1);
    EXPECT_LT(longest_ms, 1000) << "the window stood still for " << longest_ms << " ms";
    EXPECT_TRUE(log_has("st: Connect to Orvex Server ok!\n")) << log_text();
}
