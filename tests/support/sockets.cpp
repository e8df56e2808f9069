#include "support/sockets.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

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
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    answer.resize(answer_size);
    const ssize_t n = ::recv(fd, answer.data(), answer_size, MSG_WAITALL);
    answer.resize(n > 0 ? static_cast<size_t>(n) : 0);
    ::close(fd);
    return answer;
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
