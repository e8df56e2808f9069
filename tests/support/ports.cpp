#include "support/ports.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <random>

#include "link/modbus.h"

namespace quillet_test {
namespace {

constexpr int lowest_port = 20000;

bool port_is_free(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) {
        return false;
    }
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // conflicts with a bind on any address all the same
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(fd);
    return ok;
}

// The ports picked lie below the range the kernel hands out as the local ports of outgoing
// connections: a port found free could otherwise become some connection's own port (a test's link to
// the database, a module's to the tool) before the test listens on it.
int highest_port_to_pick() {
    int low = 32768;  // Linux's default first local port
    std::ifstream range("/proc/sys/net/ipv4/ip_local_port_range");
    int read_low = 0;
    if (range >> read_low && read_low > 0) {
        low = read_low;
    }
    return low - 1;
}

}  // namespace

int free_port_block(int count) {
    static std::mt19937 rng(std::random_device{}());
    static const int highest = highest_port_to_pick();
    // Should the local ports start low, the picks share their range as before rather than fail.
    const int last = highest - count >= lowest_port + 1000 ? highest - count : 60000 - count;
    std::uniform_int_distribution<int> pick(lowest_port, last);
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const int base = pick(rng);
        bool all = true;
        for (int i = 0; i < count && all; ++i) {
            all = port_is_free(base + i);
        }
        if (all) {
            return base;
        }
    }
    return -1;
}

void set_next_device_port(int port) {
    g_next_remote_port = port;
}

int take_device_ports(int count) {
    const int first = free_port_block(count);
    if (first > 0) {
        set_next_device_port(first);
    }
    return first;
}

}  // namespace quillet_test
