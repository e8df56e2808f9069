/*
 * Loopback TCP helpers for tests that act as the program's peer: a one-shot connect and exchange,
 * a Modbus TCP reader that keeps asking on its own thread, a listener whose accept queue is
 * already full, a bound port that never listens, and a listener that only occupies a port. Each
 * class closes its descriptors in its destructor; insistent_client joins its thread there first.
 */
#include "support/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace quillet_test {

int connect_loopback(int port, bool no_delay) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    if (no_delay) {
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

std::vector<uint8_t> exchange_once(int port, const std::vector<uint8_t>& request, size_t answer_size) {
    std::vector<uint8_t> answer;
    const int fd = connect_loopback(port);
    if (fd < 0) {
        return answer;
    }
    ::send(fd, request.data(), request.size(), 0);
    // SO_RCVTIMEO bounds the blocking recv; with MSG_WAITALL a timeout returns the bytes already
    // received, or -1 when none came, which leaves the answer empty.
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    answer.resize(answer_size);
    const ssize_t n = ::recv(fd, answer.data(), answer_size, MSG_WAITALL);
    answer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    ::close(fd);
    return answer;
}

insistent_client::insistent_client(int port, uint16_t start, uint16_t count, int limit_ms,
                                   std::vector<uint16_t> values) {
    // The connect runs on the constructing thread, so connected() is settled when the constructor
    // returns.
    fd_ = connect_loopback(port, true);
    connected_ = fd_ >= 0;
    thread_ = std::thread([=, values = std::move(values)] { run(start, count, limit_ms, values); });
}

insistent_client::~insistent_client() {
    // join waits for run to end, up to `limit_ms`; the socket is closed only afterwards, so the
    // thread never uses a closed descriptor.
    thread_.join();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void insistent_client::run(uint16_t start, uint16_t count, int limit_ms,
                           const std::vector<uint16_t>& values) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    const auto left_ms = [&] {
        return static_cast<int>(
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                .count());
    };
    uint16_t id = 0;
    while (fd_ >= 0 && left_ms() > 0) {
        ++id;
        // MBAP header with the id, protocol 0 and 6 bytes following, then unit 1, function 3,
        // start and count, all big-endian.
        const uint8_t request[12] = {static_cast<uint8_t>(id >> 8),
                                     static_cast<uint8_t>(id & 0xFF),
                                     0,
                                     0,
                                     0,
                                     6,
                                     1,
                                     3,
                                     static_cast<uint8_t>(start >> 8),
                                     static_cast<uint8_t>(start & 0xFF),
                                     static_cast<uint8_t>(count >> 8),
                                     static_cast<uint8_t>(count & 0xFF)};
        // MSG_NOSIGNAL makes a write to a closed connection fail instead of raising SIGPIPE, which
        // would end the test process.
        if (::send(fd_, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
            closed_by_peer_ = true;
            break;
        }
        // Nine header bytes plus two per register; e.g. count 10 expects 29 bytes.
        const size_t expected = 9 + 2 * static_cast<size_t>(count);
        size_t got = 0;
        uint8_t answer[9 + 2 * 125];
        while (got < expected && left_ms() > 0) {
            pollfd pfd{fd_, POLLIN, 0};
            // Waiting at most 100 ms at a time rechecks the deadline often; a timeout or poll
            // error just loops back.
            if (::poll(&pfd, 1, std::min(left_ms(), 100)) <= 0) {
                continue;
            }
            const ssize_t n = ::recv(fd_, answer + got, expected - got, 0);
            // 0 means the other side closed; below 0 is an error; both stop the client.
            if (n <= 0) {
                closed_by_peer_ = true;
                break;
            }
            got += static_cast<size_t>(n);
        }
        if (closed_by_peer_) {
            break;
        }
        // An answer cut short by the deadline counts neither as an answer nor as wrong.
        if (got == expected) {
            // MBAP header: this request's id, protocol 0, the length that follows; then (after the unit,
            // which on a serial line is the slave's address) function 3 and the byte count.
            const size_t following = expected - 6;
            // For count 10, following is 23, so bytes 4 and 5 must be 0 and 23 and byte 8 must be
            // 20; byte 6, the unit, is not checked.
            bool right = answer[0] == request[0] && answer[1] == request[1] && answer[2] == 0 &&
                         answer[3] == 0 && answer[4] == following >> 8 && answer[5] == (following & 0xFF) &&
                         answer[7] == 3 && answer[8] == 2 * count;
            // Only as many registers as both `values` and `count` allow are compared; an empty
            // `values` checks the header alone.
            for (size_t i = 0; right && i < values.size() && i < count; ++i) {
                right = (answer[9 + 2 * i] << 8 | answer[10 + 2 * i]) == values[i];
            }
            ++answers_;
            wrong_answers_ += right ? 0 : 1;
        }
    }
    done_ = true;
}

stalled_listener::stalled_listener() {
    // Binding port 0 lets the system pick a free port, which getsockname reads back.
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(fd_, 0);
    socklen_t len = sizeof addr;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Four connects that nobody accepts occupy the queue of this backlog-0 listener; the pause
    // lets their handshakes complete.
    for (int i = 0; i < 4; ++i) {
        const int c = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        ::connect(c, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        fillers_.push_back(c);
    }
    ::usleep(50000);
}

stalled_listener::~stalled_listener() {
    for (int c : fillers_) {
        ::close(c);
    }
    ::close(fd_);
}

refusing_port::refusing_port() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof addr;
    // port_ stays 0 when creating, binding or reading the address fails.
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &length) == 0) {
        port_ = ntohs(addr.sin_port);
    }
}

refusing_port::~refusing_port() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

port_holder::port_holder(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // conflicts with a bind on any address all the same
    addr.sin_port = htons(static_cast<uint16_t>(port));
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 1) == 0;
}

port_holder::~port_holder() {
    ::close(fd_);
}

}  // namespace quillet_test
