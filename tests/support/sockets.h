// Plain sockets on 127.0.0.1 for tests that play a peer of the program.
#pragma once

namespace quillet_test {

// A TCP connection to 127.0.0.1:port (close-on-exec; with `no_delay`, small writes go out at once);
// -1 when nothing accepts there.
int connect_loopback(int port, bool no_delay = false);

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
