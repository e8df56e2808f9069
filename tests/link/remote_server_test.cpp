// The per-device Modbus TCP server: remote clients (mbpoll and raw sockets) reach the device.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/capability.h>
#include <netinet/tcp.h>
#include <sys/syscall.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <thread>

#include "link_fixture.h"
#include "sim/gsm_listener.h"
#include "support/sockets.h"

using quillet_sim::bytes;
using quillet_sim::modbus_slave;
using quillet_sim::with_crc;

namespace {

// A plain TCP client in the test thread; the event loop runs while it waits.
class raw_client {
  public:
    // The connect runs while the socket is still blocking. On loopback it returns once the kernel
    // has queued the connection on the listening socket, so the server's event loop need not have
    // run yet. The server only logs the accept later, which is why several tests wait for "NEW
    // CONNECTION" before going on. If connect fails, connected_ stays false and the options below
    // are still applied to the descriptor.
    explicit raw_client(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        // Only the outcome of connect is kept. Tests that need a live connection assert it through
        // connected().
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        ::fcntl(fd_, F_SETFL, O_NONBLOCK);
    }
    ~raw_client() { close(); }
    bool connected() const { return connected_; }
    // The whole frame must go out in one write. A short or failed write becomes a fatal failure
    // that returns from send only, not from the calling test.
    void send(const bytes& data) {
        ASSERT_EQ(::write(fd_, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    }
    // This can be called more than once. Setting fd_ to -1 stops received() from reading, and the
    // server sees end of stream on the next read.
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    // Everything received so far.
    const bytes& received() {
        // Drains the non-blocking socket until read returns 0 (the peer closed) or -1 (nothing
        // more for now). Bytes pile up in data_ and are never cleared, so tests index from the
        // first byte ever received. For example, the second 11-byte answer's transaction id low
        // byte is at index 12.
        uint8_t chunk[512];
        ssize_t n;
        while (fd_ >= 0 && (n = ::read(fd_, chunk, sizeof chunk)) > 0) {
            data_.insert(data_.end(), chunk, chunk + n);
        }
        // Only a read that returned 0 counts as end of stream. The short-circuit on fd_ keeps n
        // from being read when no read took place.
        if (fd_ >= 0 && n == 0) {
            eof_ = true;
        }
        return data_;
    }
    // Reads first, so an end of stream that arrived since the last call is seen.
    bool eof() {
        received();
        return eof_;
    }
    // The count is the total received since the client was made, not the count of new bytes. A
    // one-register read answer is 11 bytes: a 7-byte header (transaction id, protocol id, length,
    // unit) plus function, byte count and two data bytes. Two such answers are 22 bytes.
    bool wait_for(size_t count, int timeout_ms = 5000) {
        return quillet_test::wait_until([&] { return received().size() >= count; }, timeout_ms);
    }

  private:
    // -1 means closed, or the socket call failed.
    int fd_ = -1;
    bool connected_ = false;
    // Once set, this never goes back to false.
    bool eof_ = false;
    // Every byte received so far, in arrival order.
    bytes data_;
};

// Builds a Modbus TCP "read holding registers" frame (function 3). The transaction id and start
// are big-endian. The protocol id is 0, and the length is 6 (unit plus five PDU bytes). The
// count's high byte is always 0, so only its low byte is sent. Example: read_request(0xBEEF, 1, 0,
// 2) gives BE EF 00 00 00 06 01 03 00 00 00 02, the frame the RX log line of one test shows.
bytes read_request(uint16_t tid, uint8_t unit, uint16_t start, uint16_t count) {
    return {static_cast<uint8_t>(tid >> 8),
            static_cast<uint8_t>(tid & 0xFF),
            0,
            0,
            0,
            6,
            unit,
            3,
            static_cast<uint8_t>(start >> 8),
            static_cast<uint8_t>(start & 0xFF),
            0,
            static_cast<uint8_t>(count)};
}

// Runs a command on a thread of its own while the test keeps the event loop going.
struct command_run {
    // The command is copied into the lambda because the caller's string may be gone before the
    // thread starts. Stderr is merged into output so a failing command explains itself in the
    // assertion message.
    explicit command_run(const std::string& command) {
        worker = std::thread([this, command] {
            // A popen failure leaves pipe null. The loop then does not run and status becomes -1.
            FILE* pipe = ::popen((command + " 2>&1").c_str(), "r");
            char buf[256];
            while (pipe && std::fgets(buf, sizeof buf, pipe)) {
                output += buf;
            }
            // pclose gives the wait status of the command, which is 0 only for a normal exit with
            // code 0.
            status = pipe ? ::pclose(pipe) : -1;
            // done is set last, and it is atomic. A caller that sees it true through finish() also
            // sees the complete output and status.
            done = true;
        });
    }
    // Joining blocks until the command ends, even when finish() timed out. The mbpoll runs here
    // cap this with their own -o timeout.
    ~command_run() { worker.join(); }
    // Waits while the event loop runs, so the device can serve the command's request. Returns
    // false on timeout.
    bool finish(int timeout_ms = 20000) {
        return quillet_test::wait_until([this] { return done.load(); }, timeout_ms);
    }
    std::thread worker;
    // Read by the test thread and written by the worker, hence atomic.
    std::atomic<bool> done{false};
    std::string output;
    int status = -1;
};

// Fixture for the remote server tests: the helpers below build slaves, read a device's port and
// queue requests behind a busy device.
class RemoteServer : public quillet_test::LinkTest {
  protected:
    // As the expectations below show, register n of these slaves reads 0x2000 + n. For example,
    // register 2 reads 0x2002 = 8194 and register 50 reads the bytes 20 32.
    std::shared_ptr<modbus_slave> slave(uint8_t unit) { return counting_slave(unit, 0x2000); }
    // The device keeps its remote port as text; this turns it into a number for the clients.
    int port_of(device* dev) { return wxAtoi(dev->get_remote_port()); }
    // Sends a request that must wait (the device is busy) and waits until it is queued.
    void send_waiting(raw_client& client, const bytes& request) {
        // Counts the matching log lines before sending, so the wait is for exactly one more. The
        // device must already be busy, or no such line ever comes and the assertion fails after 5
        // seconds.
        const size_t queued = log_count("Communication in progress");
        client.send(request);
        ASSERT_TRUE(quillet_test::wait_until(
            [&] { return log_count("Communication in progress") == queued + 1; }, 5000));
    }
};

TEST_F(RemoteServer, EachDeviceTakesTheNextPort) {
    // Three devices on the serial interface take base_port, base_port + 1 and base_port + 2.
    for (int i = 0; i < 3; ++i) {
        make_device(wxString::Format("d%d", i), IF_COM, "/dev/null", 1);
    }
    EXPECT_EQ(port_of(devices[0].get()), base_port);
    EXPECT_EQ(port_of(devices[2].get()), base_port + 2);
    devices.clear();  // loading the settings again: the numbers go on
    for (int i = 0; i < 3; ++i) {
        make_device(wxString::Format("d%d", i), IF_COM, "/dev/null", 1);
    }
    // The first device of the second round gets base_port + 3. The port counter is not reset when
    // devices are destroyed.
    EXPECT_EQ(devices[0]->get_remote_port(), wxString::Format("%d", base_port + 3));
    // After six devices the next free number is base_port + 6.
    EXPECT_EQ(g_next_remote_port, base_port + 6);
}

// Taking a port below 1024 needs CAP_NET_BIND_SERVICE; this thread (where the sockets are made)
// gives it up from its effective set while the object lives. A process without it anyway changes
// nothing.
class without_low_port_right {
  public:
    // Uses capability header version 3, which carries two data words (capabilities 0-31 and
    // 32-63). If capget fails, nothing is touched and the destructor does nothing.
    without_low_port_right() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        // Only the effective bit is dropped and the permitted set is kept, so the destructor can
        // raise it again. CAP_TO_INDEX picks which of the two words holds the bit.
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[CAP_TO_INDEX(CAP_NET_BIND_SERVICE)].effective &= ~CAP_TO_MASK(CAP_NET_BIND_SERVICE);
        // changed_ is true only when capset succeeded, so a failed or refused change is never
        // "undone".
        changed_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~without_low_port_right() {
        if (changed_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }

  private:
    // Zero-initialised so capget gets a clean header with only the version set.
    __user_cap_header_struct header_{};
    // The thread's capability sets as they were before the change, written back by the destructor.
    __user_cap_data_struct saved_[2] = {};
    bool changed_ = false;
};

// A server that cannot listen says so once, naming its port and the system's reason; the device
// works on without it.
TEST_F(RemoteServer, ServerThatCannotListenIsLoggedOnceWithPortAndReason) {
    // Holding base_port makes the first device's listen fail with EADDRINUSE.
    quillet_test::port_holder taken(base_port);
    ASSERT_TRUE(taken.ok());
    make_device("d", IF_COM, "/dev/null", 1);
    // Device e gets base_port + 1, which is free. So the log must hold d's line and nothing else,
    // which shows the failure is reported once and a working server logs nothing here.
    make_device("e", IF_COM, "/dev/null", 1);  // the next port is free
    EXPECT_EQ(log_text(), "d: MODBUS REMOTE SERVER: Could not listen on port " + std::to_string(base_port) +
                              ": " + std::strerror(EADDRINUSE) + "\n");
    devices.clear();
    // Clearing the log lets the second expectation compare the whole text again.
    log->Clear();
    {
        // The right is restored when this block ends, after the device has tried to listen. The
        // next device asks for port 502, below 1024, so its listen fails with EACCES.
        without_low_port_right no_right;
        quillet_test::set_next_device_port(502);
        make_device("low", IF_COM, "/dev/null", 1);
    }
    EXPECT_EQ(log_text(), std::string("low: MODBUS REMOTE SERVER: Could not listen on port 502: ") +
                              std::strerror(EACCES) + "\n");
}

TEST_F(RemoteServer, MbpollReadsAndWritesThroughTheDevice) {
    auto s100 = slave(100);
    quillet_sim::rtu_pty_bus bus({s100});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 100);
    // For mbpoll, -1 polls once, -o 3 sets a 3-second timeout, and -p gives the device's port.
    const std::string target = " -1 -o 3 -p " + std::to_string(port_of(dev)) + " 127.0.0.1";
    {
        // mbpoll references count from 1, so -r 3 -c 4 reads register addresses 2 to 5 of unit 1.
        // Those read 8194 to 8197 here.
        command_run read("mbpoll -m tcp -a 1 -r 3 -c 4 -t 4" + target);
        // The block scope makes the destructor join the command's thread before the bus is
        // checked.
        ASSERT_TRUE(read.finish()) << read.output;
        EXPECT_EQ(read.status, 0) << read.output << log_text();
        EXPECT_NE(read.output.find("[3]: \t8194"), std::string::npos) << read.output;  // register 2 = 0x2002
        EXPECT_NE(read.output.find("[6]: \t8197"), std::string::npos) << read.output;
    }
    // The bus frames listed here carry no CRC. The request reached the bus once, with address 2
    // and count 4.
    ASSERT_EQ(bus.request_count(), 1u);
    EXPECT_EQ(bus.requests()[0], (bytes{100, 3, 0, 2, 0, 4}));  // unit id 1 became the bus id
    EXPECT_TRUE(log_has("d: MODBUS REMOTE SERVER: NEW CONNECTION!\n"));
    EXPECT_TRUE(log_has("d: ADD MBAP HEADER AND FORWARD DATA: "));
    {
        // Writes 1234 and 5678 from reference 11, which lands on register addresses 10 and 11, as
        // checked below.
        command_run write("mbpoll -m tcp -a 1 -r 11 -t 4" + target + " 1234 5678");
        ASSERT_TRUE(write.finish()) << write.output;
        EXPECT_EQ(write.status, 0) << write.output << log_text();
    }
    EXPECT_EQ(s100->get_register(10), 1234);
    EXPECT_EQ(s100->get_register(11), 5678);
    // Once the answers have been passed on, the device holds no reply socket.
    EXPECT_EQ(dev->reply_socket, nullptr);
    EXPECT_TRUE(dev->parsed.empty());  // answers for clients are passed on, never parsed
}

TEST_F(RemoteServer, AnswerCarriesTheClientsTransactionIdAndTheBusId) {
    auto s100 = slave(100);
    quillet_sim::rtu_pty_bus bus({s100});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 100);
    raw_client client(port_of(dev));
    ASSERT_TRUE(client.connected());
    // The transaction id 0xBEEF is one the device never makes itself, so the answer can only carry
    // it by copying it from the request.
    client.send(read_request(0xBEEF, 1, 0, 2));
    ASSERT_TRUE(client.wait_for(13));
    // 13 bytes: the header with length 7 (unit, function, byte count, four data bytes), then the
    // bus id 100 in place of the client's unit 1, then registers 0 and 1.
    EXPECT_EQ(client.received(), (bytes{0xBE, 0xEF, 0, 0, 0, 7, 100, 3, 4, 0x20, 0x00, 0x20, 0x01}));
    // The RX line shows the request exactly as the client sent it, unit 01 included. The forwarded
    // line shows 64, which is 100 in hex.
    EXPECT_TRUE(log_has("d: MODBUS REMOTE SERVER: RX BE EF 00 00 00 06 01 03 00 00 00 02\n"));
    EXPECT_TRUE(log_has("BE EF 00 00 00 07 64 03 04 20 00 20 01\n"));
}

TEST_F(RemoteServer, RequestWhileBusyWaitsForTheNextAnswer) {
    auto s1 = slave(1);
    s1->set_behaviour({100});
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    raw_client client(port_of(dev));
    // The poll goes out first and makes the device busy, so the client's request that follows has
    // to wait.
    dev->request_autopoll();
    client.send(read_request(7, 1, 50, 1));
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("Communication in progress"); }, 5000));
    EXPECT_TRUE(
        log_has("d: MODBUS REMOTE SERVER: Communication in progress, save data for future sending\n"));
    ASSERT_TRUE(client.wait_for(11));
    // Register 50 reads 0x2032, and transaction id 7 comes back in the first two bytes.
    EXPECT_EQ(client.received(), (bytes{0, 7, 0, 0, 0, 5, 1, 3, 2, 0x20, 50}));
    EXPECT_EQ(dev->saved, 1);
    EXPECT_TRUE(log_has("d: REMOTE MODBUS SERVER: Sending buffered message\n"));
    // The poll's request went first.
    ASSERT_EQ(bus.request_count(), 2u);
    // The second bus request is the client's: unit 1, start 50, count 1.
    EXPECT_EQ(bus.requests()[1], (bytes{1, 3, 0, 50, 0, 1}));
}

TEST_F(RemoteServer, BadHeadersAreRefusedAndNothingIsForwardedInPart) {
    auto s1 = slave(1);
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    struct {
        const char* what;
        bytes data;
        bool hang_up;
        const char* text;
    } cases[] = {
        {"length 0", {0, 1, 0, 0, 0, 0}, false, "d: MODBUS REMOTE SERVER: Too few bytes...\n"},
        {"length 1", {0, 1, 0, 0, 0, 1, 1}, false, "d: MODBUS REMOTE SERVER: Too few bytes...\n"},
        {"length 300",
         {0, 1, 0, 0, 0x01, 0x2C, 1, 3, 0, 0, 0, 1},
         false,
         "d: MODBUS REMOTE SERVER: Request too long, dropped\n"},
        {"length 65535",
         {0, 1, 0, 0, 0xFF, 0xFF, 1, 3, 0, 0, 0, 1},
         false,
         "d: MODBUS REMOTE SERVER: Request too long, dropped\n"},
        {"truncated", {0, 1, 0, 0, 0, 6, 1, 3, 0}, false, "d: MODBUS REMOTE SERVER: Too few bytes...\n"},
        {"short header", {0, 1, 0}, false, "d: MODBUS REMOTE SERVER: Too few bytes...\n"},
        {"gone mid-request", {0, 1, 0, 0, 0, 6, 1, 3}, true, "d: MODBUS REMOTE SERVER: Too few bytes...\n"},
    };
    // Each case gets a fresh client. The previous one is closed when the loop iteration ends.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log->Clear();
        raw_client client(port_of(dev));
        // The log was just cleared, so this line belongs to this case's client.
        ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("NEW CONNECTION"); }, 5000));
        client.send(c.data);
        if (c.hang_up) {
            client.close();
        }
        ASSERT_TRUE(quillet_test::wait_until([&] { return log_has(c.text); }, 5000)) << log_text();
        // No RX line, no bus request and a device that is not busy show that nothing of the bad
        // frame was forwarded.
        EXPECT_FALSE(log_has("RX "));
        EXPECT_EQ(bus.request_count(), 0u);
        EXPECT_FALSE(dev->busy);
    }
    // Still usable.
    raw_client client(port_of(dev));
    // After all the refused frames, a good request from a new client is still answered in full.
    client.send(read_request(9, 1, 0, 1));
    EXPECT_TRUE(client.wait_for(11));
}

TEST_F(RemoteServer, A256thWaitingRequestIsRefusedAndTheQueueStillServes) {
    auto s1 = slave(1);
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    raw_client client(port_of(dev));
    // Forcing busy sends every request into the waiting queue without a real poll on the bus.
    dev->busy = true;  // as while a poll is in flight
    for (int i = 0; i < 256; ++i) {
        // The low byte of the transaction id is i, which later shows which queued request an
        // answer belongs to. Starting at i % 100 keeps the addresses small.
        client.send(read_request(static_cast<uint16_t>(i), 1, static_cast<uint16_t>(i % 100), 1));
        // All 256 sends log "Communication in progress", the refused 256th one included. Otherwise
        // this wait would time out on the last pass.
        ASSERT_TRUE(quillet_test::wait_until(
            [&] { return log_count("Communication in progress") == size_t(i + 1); }, 5000));
    }
    EXPECT_EQ(log_count("MODBUS REMOTE SERVER: Queue full, request dropped\n"), 1u);
    // Only 255 requests are stored; the 256th was dropped with the single "Queue full" line.
    EXPECT_EQ(dev->remote_queue.stored_count, 255);
    dev->busy = false;
    // Starts the queue by hand. After that, each answer sends the next stored request.
    dev->send_buffered();
    ASSERT_TRUE(client.wait_for(11));
    // Index 1 is the first answer's transaction id low byte, 0 for the oldest request. Index 12 is
    // the second answer's, which must be 1.
    EXPECT_EQ(client.received()[1], 0);  // the oldest first; each answer sends the next
    ASSERT_TRUE(client.wait_for(22));
    EXPECT_EQ(client.received()[12], 1);
}

TEST_F(RemoteServer, AnswerForALostClientIsWrittenNowhereAndNotParsed) {
    auto s1 = slave(1);
    s1->set_behaviour({150});
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    {
        // The client lives only in this block. It is closed while its request is still on the bus.
        raw_client client(port_of(dev));
        client.send(read_request(3, 1, 0, 1));
        ASSERT_TRUE(quillet_test::wait_until([&] { return dev->busy; }, 5000));
    }
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000));
    // The answer came back after its client was gone. It was logged as a lost socket, not parsed,
    // and the device no longer points at that client.
    EXPECT_TRUE(log_has("d: MODBUS REMOTE SERVER: SOCKET LOST!\n"));
    EXPECT_TRUE(dev->parsed.empty());
    EXPECT_EQ(dev->last_remote_client, nullptr);
    // The device's own next request is its own again.
    dev->request_autopoll();
    EXPECT_TRUE(quillet_test::wait_until([&] { return dev->saved == 1; }, 5000));
}

// Requests that waited for a busy device go back to the client that sent each of them, never to
// whoever spoke last; a client that sent nothing gets nothing.
TEST_F(RemoteServer, WaitingRequestsAreAnsweredToTheirOwnClients) {
    auto s1 = slave(1);
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    raw_client first(port_of(dev));
    raw_client second(port_of(dev));
    raw_client silent(port_of(dev));
    // All three connections must be accepted before the device turns busy. Otherwise a late accept
    // could mix with the queued requests.
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_count("NEW CONNECTION") == 3; }, 5000));
    dev->busy = true;  // as while a poll is in flight
    // Each queued request gets its own transaction id and register (10 and 20), so each answer
    // shows where it came from.
    send_waiting(first, read_request(0x0A01, 1, 10, 1));
    send_waiting(second, read_request(0x0B02, 1, 20, 1));
    dev->busy = false;
    dev->send_buffered();  // as after the poll's answer
    // Waiting for second first makes the test independent of which answer is written first.
    ASSERT_TRUE(second.wait_for(11)) << log_text();
    ASSERT_TRUE(first.wait_for(11)) << log_text();
    // Gives time for any stray bytes to arrive before the exact contents and the silent client's
    // empty buffer are checked.
    quillet_test::run_events_for(300);
    EXPECT_EQ(first.received(), (bytes{0x0A, 0x01, 0, 0, 0, 5, 1, 3, 2, 0x20, 10}));
    EXPECT_EQ(second.received(), (bytes{0x0B, 0x02, 0, 0, 0, 5, 1, 3, 2, 0x20, 20}));
    EXPECT_TRUE(silent.received().empty());
    ASSERT_EQ(bus.request_count(), 2u);
    // The first request on the bus is first's, register 10: queued requests go out in the order
    // they came.
    EXPECT_EQ(bus.requests()[0], (bytes{1, 3, 0, 10, 0, 1}));  // in the order they came
}

// The waiting requests of a client whose connection went are never sent: nobody would take the
// answers. The others still are.
TEST_F(RemoteServer, WaitingRequestsOfAClientThatWentAreDropped) {
    auto s1 = slave(1);
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    raw_client gone(port_of(dev));
    raw_client staying(port_of(dev));
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_count("NEW CONNECTION") == 2; }, 5000));
    dev->busy = true;
    // gone queues two requests (transaction ids 1 and 3) around staying's one (id 2).
    send_waiting(gone, read_request(1, 1, 1, 1));
    send_waiting(staying, read_request(2, 1, 2, 1));
    send_waiting(gone, read_request(3, 1, 3, 1));
    gone.close();
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("SOCKET LOST"); }, 5000));
    // Both of gone's waiting requests are counted in one line when its socket is lost.
    EXPECT_TRUE(log_has("d: MODBUS REMOTE SERVER: Client gone, 2 waiting requests dropped\n")) << log_text();
    dev->busy = false;
    dev->send_buffered();
    ASSERT_TRUE(staying.wait_for(11)) << log_text();
    // A full second for a dropped request to show up on the bus if it were still sent.
    quillet_test::run_events_for(1000);
    EXPECT_EQ(staying.received(), (bytes{0, 2, 0, 0, 0, 5, 1, 3, 2, 0x20, 2}));
    // Only staying's request, register 2, ever reached the bus.
    ASSERT_EQ(bus.request_count(), 1u);
    EXPECT_EQ(bus.requests()[0], (bytes{1, 3, 0, 2, 0, 1}));
    // The device is idle at the end, so the dropped requests left nothing behind to wait for.
    EXPECT_FALSE(dev->busy);
}

// Two real Modbus TCP clients whose requests both had to wait: each checks that the answer it gets
// carries its own transaction id and holds the registers it asked for.
TEST_F(RemoteServer, TwoMbpollClientsOfABusyDeviceEachGetTheirOwnAnswer) {
    auto s100 = slave(100);
    quillet_sim::rtu_pty_bus bus({s100});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 100);
    // -o 10 gives each mbpoll 10 seconds, long enough to wait in the queue.
    const std::string target = " -1 -o 10 -p " + std::to_string(port_of(dev)) + " 127.0.0.1";
    dev->busy = true;
    command_run low("mbpoll -m tcp -a 1 -r 3 -c 2 -t 4" + target);
    // The first command must be queued before the second starts, so the queue order is fixed.
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_count("Communication in progress") == 1; }, 10000));
    command_run high("mbpoll -m tcp -a 1 -r 101 -c 2 -t 4" + target);
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_count("Communication in progress") == 2; }, 10000));
    dev->busy = false;
    dev->send_buffered();
    ASSERT_TRUE(low.finish());
    ASSERT_TRUE(high.finish());
    EXPECT_EQ(low.status, 0) << low.output << log_text();
    EXPECT_EQ(high.status, 0) << high.output << log_text();
    // Reference 3 is register 2 (0x2002 = 8194). Reference 101 is register 100 (0x2064 = 8292).
    EXPECT_NE(low.output.find("[3]: \t8194"), std::string::npos) << low.output;      // register 2
    EXPECT_NE(high.output.find("[101]: \t8292"), std::string::npos) << high.output;  // register 100
}

// Registers 110 and 111 of a device that keeps 110-134 secret, read and written by a remote client:
// the client and the device get the values, the log shows them as stars in every frame.
TEST_F(RemoteServer, SecretRegistersOfForwardedFramesAreHiddenInTheLog) {
    auto s100 = slave(100);
    quillet_sim::rtu_pty_bus bus({s100});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 100);
    // A start of 110 and 25 registers: addresses 110 to 134, as the test's comment says.
    dev->secret_registers = {110, 25};
    raw_client client(port_of(dev));
    ASSERT_TRUE(client.connected());
    // Reads addresses 108 to 111 (0x6C, count 4), half outside and half inside the secret range.
    client.send(read_request(0x0101, 1, 108, 4));
    ASSERT_TRUE(client.wait_for(17)) << log_text();
    // The client gets all four values unhidden: 17 bytes, that is the 7-byte header, function,
    // byte count and eight data bytes.
    EXPECT_EQ(client.received(),
              (bytes{1, 1, 0, 0, 0, 11, 100, 3, 8, 0x20, 0x6C, 0x20, 0x6D, 0x20, 0x6E, 0x20, 0x6F}));
    EXPECT_TRUE(log_has("d: MODBUS REMOTE SERVER: RX 01 01 00 00 00 06 01 03 00 6C 00 04\n"));
    // The request names only addresses, not values, so its bus line shows no stars.
    EXPECT_TRUE(log_has("d: COM: TX " + quillet_sim::hex_groups(with_crc({100, 3, 0, 0x6C, 0, 4})) + "\n"));
    const bytes answer = with_crc({100, 3, 8, 0x20, 0x6C, 0x20, 0x6D, 0x20, 0x6E, 0x20, 0x6F});
    // Registers 108 and 109 stay visible and 110 and 111 become stars. The CRC bytes, at indexes
    // 11 and 12 of the 13-byte frame, stay visible.
    EXPECT_TRUE(log_has("d: COM: 64 03 08 20 6C 20 6D ** ** ** ** " +
                        quillet_sim::hex_groups({answer[11], answer[12]}) + "\n"))
        << log_text();
    EXPECT_TRUE(
        log_has("d: ADD MBAP HEADER AND FORWARD DATA: 01 01 00 00 00 0B 64 03 08 20 6C 20 6D ** ** ** **\n"));

    // Writes three registers (function 16) from address 109 (0x6D), with byte count 6. Only 109 is
    // outside the secret range.
    client.send({2, 2, 0, 0, 0, 13, 1, 16, 0, 0x6D, 0, 3, 6, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33});
    // The write answer is 12 bytes (header plus function, start and count), so the running total
    // is 17 + 12.
    ASSERT_TRUE(client.wait_for(17 + 12)) << log_text();
    EXPECT_EQ(s100->get_register(109), 0x1111);
    EXPECT_EQ(s100->get_register(110), 0x2222);
    EXPECT_EQ(s100->get_register(111), 0x3333);
    EXPECT_TRUE(
        log_has("d: MODBUS REMOTE SERVER: RX 02 02 00 00 00 0D 01 10 00 6D 00 03 06 11 11 ** ** ** **\n"));
    // The CRC of this 15-byte bus frame sits at indexes 13 and 14.
    const bytes write = with_crc({100, 16, 0, 0x6D, 0, 3, 6, 0x11, 0x11, 0x22, 0x22, 0x33, 0x33});
    EXPECT_TRUE(log_has("d: COM: TX 64 10 00 6D 00 03 06 11 11 ** ** ** ** " +
                        quillet_sim::hex_groups({write[13], write[14]}) + "\n"))
        << log_text();
    // The write answer echoes only start and count, so nothing in it is hidden.
    EXPECT_TRUE(log_has("d: ADD MBAP HEADER AND FORWARD DATA: 02 02 00 00 00 06 64 10 00 6D 00 03\n"));
}

TEST_F(RemoteServer, DeletingADeviceClosesItsClientsEvenWithInputPending) {
    auto* dev = make_device("d", IF_COM, "/dev/null", 1);
    raw_client idle(port_of(dev));
    // The talking client has sent a request the device has not yet taken, so its socket has input
    // pending when the device goes.
    raw_client talking(port_of(dev));
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_count("NEW CONNECTION") == 2; }, 5000));
    talking.send(read_request(1, 1, 0, 1));
    devices.clear();
    // Gives the event loop a chance to run anything left over from the deleted device before both
    // ends are checked.
    quillet_test::run_events_for(50);
    // Both clients must see end of stream: a socket with unread input is closed too.
    EXPECT_TRUE(quillet_test::wait_until([&] { return idle.eof() && talking.eof(); }, 5000));
}

// Fixture for devices on the TCP server interface, reached through simulated GSM modules that
// connect to one shared listener.
class RemoteGsm : public RemoteServer {
  protected:
    // The listener forgets each device before the devices are destroyed. Then the modules and the
    // listener go before the base fixture's teardown.
    void TearDown() override {
        for (auto& d : devices) {
            listener->forget(d.get());
        }
        devices.clear();
        modules.clear();
        listener.reset();
        RemoteServer::TearDown();
    }
    void attach(quillet_sim::slave_list slaves, uint8_t seed, device* owner) {
        // One listener per test, on the same port every module is given below.
        if (!listener) {
            listener = std::make_unique<quillet_sim::gsm_listener>(base_port + 7);
        }
        modules.push_back(
            std::make_unique<quillet_sim::gsm_module>(slaves, base_port + 7, quillet_sim::gsm_id(seed)));
        const std::string id = quillet_sim::gsm_id_text(quillet_sim::gsm_id(seed));
        // The module connects on its own, so the listener must hold its socket before the device
        // can be attached to it.
        ASSERT_TRUE(quillet_test::wait_until([&] { return listener->module_socket(id) != nullptr; }, 5000));
        listener->attach(id, owner);
    }
    std::unique_ptr<quillet_sim::gsm_listener> listener;
    std::vector<std::unique_ptr<quillet_sim::gsm_module>> modules;
};

TEST_F(RemoteGsm, RequestsAndAnswersPassUnchanged) {
    auto s5 = slave(5);
    // The TCP server interface passes the Modbus TCP frame on as it is, header and unit id
    // included.
    auto* dev = make_device("g", IF_TCP_SERVER, "TCP SERVER", 5);
    attach({s5}, 4, dev);
    raw_client client(port_of(dev));
    client.send(read_request(0x0102, 5, 1, 1));
    ASSERT_TRUE(client.wait_for(11));
    EXPECT_EQ(client.received(), (bytes{1, 2, 0, 0, 0, 5, 5, 3, 2, 0x20, 0x01}));
    // The module's TX line ends in a carriage return; the other log lines tested here end in a
    // newline.
    EXPECT_TRUE(log_has("g: MODBUS SERVER: TX 01 02 00 00 00 06 05 03 00 01 00 01\r"));
    EXPECT_TRUE(log_has("g: FORWARDING DATA: 01 02 00 00 00 05 05 03 02 20 01\n"));
    // Once the answer is passed on, no reply socket is held.
    EXPECT_EQ(dev->reply_socket, nullptr);
}

TEST_F(RemoteGsm, WaitingRequestOfADeviceBehindAGatewayGoesOutAfterTheGatewaysAnswer) {
    auto s5 = slave(5);
    auto s9 = slave(9);
    s5->set_behaviour({200});
    // The device with unit 9 reaches the bus through the gateway device with unit 5. Both slaves
    // sit on the same module.
    auto* gw = make_device("G", IF_TCP_SERVER, "TCP SERVER", 5);
    auto* sub = make_device("B", IF_TCP_SERVER, "TCP SERVER", 9);
    sub->set_gateway_name("G");
    attach({s5, s9}, 5, gw);
    sub->set_gateway(gw);
    // The gateway's poll is sent before the client's request, so the request for the device behind
    // it must wait.
    gw->request_autopoll();
    raw_client client(port_of(sub));
    client.send(read_request(0x0A0B, 9, 4, 1));
    // The waiting line is logged by B, the device whose port the client used, though the gateway
    // is the one that is busy.
    ASSERT_TRUE(quillet_test::wait_until(
        [&] { return log_has("B: MODBUS REMOTE SERVER: Communication in progress"); }, 5000));
    ASSERT_TRUE(client.wait_for(11)) << log_text();
    // The answer keeps the client's transaction id and unit 9, and carries register 4 (0x2004).
    EXPECT_EQ(client.received(), (bytes{0x0A, 0x0B, 0, 0, 0, 5, 9, 3, 2, 0x20, 0x04}));
    // The gateway's own poll answer was taken by the gateway.
    EXPECT_EQ(gw->saved, 1);
    EXPECT_TRUE(log_has("B: REMOTE MODBUS SERVER: Sending buffered message\n"));
}

// The gateway carries the frames of the device behind it: they are hidden by that device's secret
// registers, in the gateway's lines and in the device's own.
TEST_F(RemoteGsm, FramesForADeviceBehindAGatewayAreHiddenByThatDevicesSecretRegisters) {
    auto s5 = slave(5);
    auto s9 = slave(9);
    auto* gw = make_device("G", IF_TCP_SERVER, "TCP SERVER", 5);
    auto* sub = make_device("B", IF_TCP_SERVER, "TCP SERVER", 9);
    sub->set_gateway_name("G");
    // The secret range belongs to B only. The gateway G keeps none.
    sub->secret_registers = {110, 25};
    attach({s5, s9}, 6, gw);
    sub->set_gateway(gw);
    raw_client client(port_of(sub));
    // Writes addresses 109 and 110 of unit 9 (function 16, two registers, byte count 4). Only 110
    // is secret.
    client.send({0x0A, 0x0B, 0, 0, 0, 11, 9, 16, 0, 0x6D, 0, 2, 4, 0x11, 0x11, 0x22, 0x22});
    ASSERT_TRUE(client.wait_for(12)) << log_text();
    EXPECT_EQ(s9->get_register(110), 0x2222);
    EXPECT_TRUE(log_has("B: MODBUS REMOTE SERVER: RX 0A 0B 00 00 00 0B 09 10 00 6D 00 02 04 11 11 ** **\n"));
    // G carries the frame, and its TX line is hidden by B's range.
    EXPECT_TRUE(log_has("G: MODBUS SERVER: TX 0A 0B 00 00 00 0B 09 10 00 6D 00 02 04 11 11 ** **\r"));
    client.send(read_request(0x0C0D, 9, 109, 2));
    // After the 12-byte write answer comes a 13-byte answer to the read of 109 and 110, so this
    // answer starts at offset 12.
    ASSERT_TRUE(client.wait_for(12 + 13)) << log_text();
    EXPECT_EQ(bytes(client.received().begin() + 12, client.received().end()),
              (bytes{0x0C, 0x0D, 0, 0, 0, 7, 9, 3, 4, 0x11, 0x11, 0x22, 0x22}));
    EXPECT_TRUE(log_has("B: FORWARDING DATA: 0C 0D 00 00 00 07 09 03 04 11 11 ** **\n")) << log_text();

    // The gateway's own registers 110 onwards are no secret.
    raw_client own(port_of(gw));
    own.send(read_request(0x0E0F, 5, 110, 1));
    ASSERT_TRUE(own.wait_for(11)) << log_text();
    // G's own register 110 shows its value 20 6E, because the range is B's.
    EXPECT_TRUE(log_has("G: FORWARDING DATA: 0E 0F 00 00 00 05 05 03 02 20 6E\n")) << log_text();
}

// A client of the balancer's port addresses the charge controller that owns the same module: the
// module passes the unit id on, so these frames are the controller's and are hidden by its secret
// registers, in the balancer's lines as in the controller's.
TEST_F(RemoteGsm, FramesForAnotherUnitOnTheSameModuleAreHiddenByThatUnitsSecretRegisters) {
    auto s5 = slave(5);
    auto s9 = slave(9);
    auto* gw = make_device("G", IF_TCP_SERVER, "TCP SERVER", 5);
    // This time the gateway G holds the secret range and B holds none.
    gw->secret_registers = {110, 25};
    auto* sub = make_device("B", IF_TCP_SERVER, "TCP SERVER", 9);
    sub->set_gateway_name("G");
    attach({s5, s9}, 7, gw);
    sub->set_gateway(gw);
    raw_client client(port_of(sub));
    // A client on B's port addresses unit 5, which is G's unit, so G's secret range applies.
    client.send({0x0A, 0x0B, 0, 0, 0, 11, 5, 16, 0, 0x6D, 0, 2, 4, 0x11, 0x11, 0x22, 0x22});
    ASSERT_TRUE(client.wait_for(12)) << log_text();
    EXPECT_EQ(s5->get_register(110), 0x2222);
    EXPECT_TRUE(log_has("B: MODBUS REMOTE SERVER: RX 0A 0B 00 00 00 0B 05 10 00 6D 00 02 04 11 11 ** **\n"))
        << log_text();
    EXPECT_TRUE(log_has("G: MODBUS SERVER: TX 0A 0B 00 00 00 0B 05 10 00 6D 00 02 04 11 11 ** **\r"))
        << log_text();
    client.send(read_request(0x0C0D, 5, 109, 2));
    ASSERT_TRUE(client.wait_for(12 + 13)) << log_text();
    EXPECT_EQ(bytes(client.received().begin() + 12, client.received().end()),
              (bytes{0x0C, 0x0D, 0, 0, 0, 7, 5, 3, 4, 0x11, 0x11, 0x22, 0x22}));
    EXPECT_TRUE(log_has("B: FORWARDING DATA: 0C 0D 00 00 00 07 05 03 04 11 11 ** **\n")) << log_text();
    // The secret value 0x2222 appears nowhere in the whole log, in any device's lines.
    EXPECT_FALSE(log_has("22 22")) << log_text();
}

}  // namespace
