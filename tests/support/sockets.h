// Plain sockets on 127.0.0.1 for tests that play a peer of the program.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

namespace quillet_test {

// A TCP connection to 127.0.0.1:port (close-on-exec; with `no_delay`, small writes go out at once);
// -1 when nothing accepts there.
int connect_loopback(int port, bool no_delay = false);

// Sends one request to 127.0.0.1:port and returns what came of `answer_size` answer bytes within
// 10 s (nothing when no connection was made). Blocks: run it on a thread of its own when the answer
// needs the event loop of the test.
std::vector<uint8_t> exchange_once(int port, const std::vector<uint8_t>& request, size_t answer_size);

// A Modbus TCP client on a thread of its own that keeps a device busy: it reads `count` registers from
// `start` of unit 1 at 127.0.0.1:port and asks again as soon as each answer is in, until the
// connection is closed by the other side or `limit_ms` has passed. Like any real client it takes a new
// transaction id for each request, counting up from 1. An answer that is not the one to its request
// (another id, function or length, or other values than `values` when given) is counted wrong.
class insistent_client {
  public:
    insistent_client(int port, uint16_t start, uint16_t count, int limit_ms,
                     std::vector<uint16_t> values = {});
    ~insistent_client();
    insistent_client(const insistent_client&) = delete;
    insistent_client& operator=(const insistent_client&) = delete;
    bool connected() const { return connected_; }
    int answers() const { return answers_; }
    int wrong_answers() const { return wrong_answers_; }
    // The program closed the connection (rather than the time running out).
    bool closed_by_peer() const { return closed_by_peer_; }
    bool done() const { return done_; }

  private:
    void run(uint16_t start, uint16_t count, int limit_ms, const std::vector<uint16_t>& values);
    int fd_ = -1;
    bool connected_ = false;
    std::atomic<int> answers_{0};
    std::atomic<int> wrong_answers_{0};
    std::atomic<bool> closed_by_peer_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// A converter that accepts slowly: a listener on 127.0.0.1 whose accept queue is full, so connects to
// it wait until their time limit.
class stalled_listener {
  public:
    stalled_listener();
    ~stalled_listener();
    stalled_listener(const stalled_listener&) = delete;
    stalled_listener& operator=(const stalled_listener&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

// A port on 127.0.0.1 that refuses every connection while this lives: bound, never listening, so no
// other socket can take it (not even a client's own port, which would connect to itself).
class refusing_port {
  public:
    refusing_port();
    ~refusing_port();
    refusing_port(const refusing_port&) = delete;
    refusing_port& operator=(const refusing_port&) = delete;
    int port() const { return port_; }

  private:
    int fd_ = -1;
    int port_ = 0;
};

// A listening socket that keeps a port taken while it lives.
class port_holder {
  public:
    explicit port_holder(int port);
    ~port_holder();
    port_holder(const port_holder&) = delete;
    port_holder& operator=(const port_holder&) = delete;
    bool ok() const { return ok_; }

  private:
    int fd_ = -1;
    bool ok_ = false;
};

}  // namespace quillet_test
