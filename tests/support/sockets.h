// Plain sockets on 127.0.0.1 for tests that play a peer of the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quillet_test {

// A TCP connection to 127.0.0.1:port (close-on-exec; with `no_delay`, small writes go out at once);
// -1 when nothing accepts there.
int connect_loopback(int port, bool no_delay = false);

// Sends one request to 127.0.0.1:port and returns what came of `answer_size` answer bytes within
// 10 s (nothing when no connection was made). Blocks: run it on a thread of its own when the answer
// needs the event loop of the test.
std::vector<uint8_t> exchange_once(int port, const std::vector<uint8_t>& request, size_t answer_size);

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
