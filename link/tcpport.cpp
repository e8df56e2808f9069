#include "link/tcpport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <wx/socket.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace ctb {
namespace {

// The system's reason for a connect that failed at once (refused, unreachable). The toolkit keeps
// no error number, so the same connect is tried again directly and its outcome read.
std::string connect_error(const wxIPV4address& address) {
    constexpr int probe_ms = 200;
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(address.Service());
    if (::inet_pton(AF_INET, address.IPAddress().ToAscii(), &target.sin_addr) != 1) {
        return std::strerror(EINVAL);
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return std::strerror(errno);
    }
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            pollfd pfd{fd, POLLOUT, 0};
            socklen_t size = sizeof error;
            error =
                ::poll(&pfd, 1, probe_ms) == 1 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0
                    ? error
                    : ETIMEDOUT;
        }
    }
    ::close(fd);
    // It may have worked this time: the first try failed all the same.
    return error != 0 ? std::strerror(error) : "connection failed";
}

// The address each converter name had when it was last opened.
std::mutex names_mutex;
std::map<std::string, uint32_t>& resolved_names() {
    static std::map<std::string, uint32_t> names;
    return names;
}

// A numeric IPv4 address as the toolkit reads it before it asks for a name (so also "127.1" or
// "127.000.000.001", and a leading 0 as octal).
std::optional<uint32_t> numeric_address(const std::string& host) {
    in_addr address{};
    if (::inet_aton(host.c_str(), &address) == 0) {
        return std::nullopt;
    }
    return address.s_addr;
}

}  // namespace

std::optional<uint32_t> TcpPort::known_address(const std::string& host) {
    if (const auto numeric = numeric_address(host)) {
        return numeric;
    }
    std::lock_guard<std::mutex> hold(names_mutex);
    const auto found = resolved_names().find(host);
    if (found == resolved_names().end()) {
        return std::nullopt;
    }
    return found->second;
}

converter_match same_converter(const std::string& host_a, int port_a, const std::string& host_b, int port_b) {
    if (port_a != port_b) {
        return converter_match::different;
    }
    if (host_a == host_b) {
        return converter_match::same;
    }
    const auto a = TcpPort::known_address(host_a);
    const auto b = TcpPort::known_address(host_b);
    if (!a || !b) {
        return converter_match::unknown;
    }
    return *a == *b ? converter_match::same : converter_match::different;
}

TcpPort::~TcpPort() {
    if (socket_) {
        socket_->Destroy();
        socket_ = nullptr;
    }
}

int TcpPort::open(const char* host, int port, int timeout_s) {
    settings_.host = host;
    settings_.port = port;
    settings_.timeout_s = timeout_s;
    return OpenDevice("TCP_CLIENT", &settings_);
}

int TcpPort::OpenDevice(const char* devname, void* settings) {
    // The connect below runs the event loop; an open reached from there must leave the waiting
    // one's socket alone.
    if (opening_ > 0) {
        open_error_ = std::strerror(EALREADY);
        return -2;
    }
    if (settings) {
        settings_ = *static_cast<Settings*>(settings);
        // Keep our own copy: the caller's text is only valid during the call.
        std::string host = settings_.host ? settings_.host : "";
        host_.swap(host);
        settings_.host = host_.c_str();
    }
    wxIPV4address address;
    if (!settings_.host || !address.Hostname(wxString(settings_.host, wxConvLocal))) {
        if (settings_.host) {
            std::lock_guard<std::mutex> hold(names_mutex);
            resolved_names().erase(settings_.host);
        }
        open_error_ = "host not found";
        return -2;
    }
    if (const auto found = numeric_address(std::string(address.IPAddress().ToAscii()))) {
        // Kept for telling two names of one converter apart without asking a name server again.
        std::lock_guard<std::mutex> hold(names_mutex);
        resolved_names()[settings_.host] = *found;
    }
    if (!address.Service(static_cast<unsigned short>(settings_.port))) {
        open_error_ = std::strerror(EINVAL);
        return -2;
    }
    if (socket_) {
        socket_->Destroy();
        socket_ = nullptr;
    }
    wxSocketClient* socket = new wxSocketClient(wxSOCKET_NONE);
    socket->SetFlags(wxSOCKET_NOWAIT);
    socket->SetTimeout(settings_.timeout_s);
    socket_ = socket;
    ++opening_;
    socket->Connect(address, false);
    const bool decided = socket->WaitOnConnect(settings_.timeout_s, 0);
    --opening_;
    if (!socket->IsConnected()) {
        open_error_ = decided ? connect_error(address) : std::strerror(ETIMEDOUT);
        return -2;
    }
    // A converter stands for a serial line: each request, and each command byte of a firmware
    // update, goes out at once instead of waiting for the answer to the last one.
    int no_delay = 1;
    socket->SetOption(IPPROTO_TCP, TCP_NODELAY, &no_delay, sizeof no_delay);
    open_error_.clear();
    std::strncpy(device_name_, devname ? devname : "", sizeof device_name_ - 1);
    device_name_[sizeof device_name_ - 1] = 0;
    return 0;
}

int TcpPort::CloseDevice() {
    if (!socket_) {
        return 0;
    }
    if (opening_ > 0) {
        socket_->Close();  // the waiting open still holds the object
        return 0;
    }
    socket_->Destroy();
    socket_ = nullptr;
    return 0;
}

int TcpPort::IsOpen() {
    return socket_ && socket_->IsConnected() ? 1 : 0;
}

int TcpPort::Read(char* buf, size_t len) {
    if (!socket_) {
        return -1;
    }
    if (len == 0) {
        return 0;
    }
    socket_->Read(buf, static_cast<wxUint32>(len));
    const int got = static_cast<int>(socket_->LastReadCount());
    if (got > 0) {
        return got;
    }
    if (socket_->Error() && socket_->LastError() != wxSOCKET_WOULDBLOCK) {
        return -2;
    }
    // A connection closed by the peer counts as an error, as on a serial line that went away.
    char probe;
    const int fd = static_cast<int>(socket_->GetSocket());
    if (socket_->IsClosed() || (fd >= 0 && ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) == 0)) {
        return -2;
    }
    return 0;
}

int TcpPort::Write(const char* buf, size_t len) {
    if (!socket_) {
        return -1;
    }
    if (len == 0) {
        return 0;
    }
    socket_->Write(buf, static_cast<wxUint32>(len));
    if (socket_->Error() && socket_->LastError() != wxSOCKET_WOULDBLOCK) {
        return -2;
    }
    return static_cast<int>(socket_->LastWriteCount());
}

int TcpPort::PutCh(char ch) {
    return Write(&ch, 1);
}

}  // namespace ctb
