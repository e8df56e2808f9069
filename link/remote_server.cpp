// The per-device Modbus TCP server: remote clients reach the device through the program.
#include <wx/intl.h>
#include <wx/socket.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>

#include "link/device.h"
#include "link/modbus.h"

namespace {

constexpr int header_length = request_header_length;
// The unit id and the function code at least.
constexpr int min_following = 2;

// Reads `count` bytes, waiting at most `timeout_ms` for them without dispatching any event (a
// request is read whole before anything else runs). Returns the number read.
int read_waiting(wxSocketBase* socket, unsigned char* buf, int count, int timeout_ms) {
    const int fd = static_cast<int>(socket->GetSocket());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    int got = 0;
    while (got < count && fd >= 0) {
        const ssize_t n = ::recv(fd, buf + got, static_cast<size_t>(count - got), MSG_DONTWAIT);
        if (n > 0) {
            got += static_cast<int>(n);
            continue;
        }
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            break;  // closed or failed
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        pollfd pfd{fd, POLLIN, 0};
        ::poll(&pfd, 1, static_cast<int>(left.count()));
    }
    return got;
}

// Why nothing can listen on `port` of any local address, in the system's words. The toolkit keeps no
// error number, so the bind and listen are tried again directly.
wxString listen_error(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return wxString(std::strerror(errno), wxConvLocal);
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in any{};
    any.sin_family = AF_INET;
    any.sin_addr.s_addr = htonl(INADDR_ANY);
    any.sin_port = htons(static_cast<uint16_t>(port % 65536));
    int error = 0;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0 || ::listen(fd, 1) != 0) {
        error = errno;
    }
    ::close(fd);
    return error != 0 ? wxString(std::strerror(error), wxConvLocal)
                      : wxString("the port could not be opened");
}

}  // namespace

void modbus::report_remote_server() {
    if (!remote_server_error.empty()) {
        log_line("MODBUS REMOTE SERVER: Could not listen on port " + remote_port + ": " +
                 remote_server_error + "\n");
    }
}

void modbus::setup_remote_server() {
    wxIPV4address address;
    address.AnyAddress();
    address.Service(static_cast<unsigned short>(g_next_remote_port % 65536));
    remote_port = wxString::Format("%ld", static_cast<long>(g_next_remote_port));
    ++g_next_remote_port;
    // Wait-all. The toolkit sends no events for blocking sockets on this platform, so the reads of a
    // request wait on the socket itself (read_waiting) rather than through the block flag. Address
    // reuse lets a restarted program listen again while old connections linger in TIME_WAIT.
    remote_server = new wxSocketServer(address, wxSOCKET_WAITALL | wxSOCKET_REUSEADDR);
    if (!remote_server->IsOk()) {
        remote_server_error = listen_error(g_next_remote_port - 1);
    }
    remote_server->SetEventHandler(*this, ID_MODBUS_REMOTE_SERVER);
    remote_server->SetNotify(wxSOCKET_CONNECTION_FLAG | wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
    remote_server->Notify(true);
}

void modbus::on_remote_server_event(wxSocketEvent& event) {
    if (!remote_server || event.GetSocket() != remote_server) {
        return;  // an event of a server closed meanwhile
    }
    wxSocketBase* client = remote_server->Accept(false);
    if (!client) {
        log_line(_("MODBUS REMOTE SERVER: Error: Couldn't accept a new connection\n"));
        return;
    }
    log_line(_("MODBUS REMOTE SERVER: NEW CONNECTION!\n"));
    client->SetEventHandler(*this, ID_MODBUS_REMOTE_CLIENT);
    client->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
    client->Notify(true);
    remote_clients.push_back(client);
}

void modbus::on_remote_client_event(wxSocketEvent& event) {
    wxSocketBase* client = event.GetSocket();
    if (std::find(remote_clients.begin(), remote_clients.end(), client) == remote_clients.end()) {
        return;  // already gone
    }
    if (event.GetSocketEvent() == wxSOCKET_LOST) {
        log_line("MODBUS REMOTE SERVER: SOCKET LOST!\n");
        forget_socket(client);
        remote_clients.erase(std::find(remote_clients.begin(), remote_clients.end(), client));
        client->Notify(false);
        client->Destroy();
        return;
    }
    if (event.GetSocketEvent() == wxSOCKET_INPUT) {
        read_remote_request(client);
    }
}

void modbus::read_remote_request(wxSocketBase* client) {
    last_remote_client = client;
    unsigned char request[RequestQueue::row_size + 2] = {};
    client->SetNotify(wxSOCKET_LOST_FLAG);
    client->SetTimeout(1);
    const int got = read_waiting(client, request, header_length, 1000);
    if (got == header_length) {
        const int following = announced_following(request);
        if (following < 0) {
            // Never forwarded in part: the rest of it is dropped with whatever else waits.
            client->Discard();
            log_line("MODBUS REMOTE SERVER: Request too long, dropped\n");
        } else {
            const int body = read_waiting(client, request + header_length, following, 1000);
            client->Discard();
            const int length = header_length + body;
            if (body != following || following < min_following) {
                log_line(_("MODBUS REMOTE SERVER: Too few bytes...\n"));
            } else {
                log_line("MODBUS REMOTE SERVER: RX ");
                log_text(frame_log_text(request, static_cast<size_t>(length), frame_form::tcp,
                                        frame_role::request_received));
                log_text("\n");
                if (!is_busy() && !static_cast<device*>(this)->remote_requests_held()) {
                    send_remote_request(request, length, client);
                } else {
                    log_line(
                        "MODBUS REMOTE SERVER: Communication in progress, save data for future sending\n");
                    if (!remote_queue.store(request, length, client)) {
                        log_line("MODBUS REMOTE SERVER: Queue full, request dropped\n");
                    }
                }
            }
        }
    } else if (got > 0) {
        client->Discard();
        log_line(_("MODBUS REMOTE SERVER: Too few bytes...\n"));
    } else {
        client->Discard();  // re-arms the toolkit's input notification
    }
    // The send above may have run the event loop (converter open), during which the client can go.
    if (std::find(remote_clients.begin(), remote_clients.end(), client) != remote_clients.end()) {
        client->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
    }
}

bool modbus::send_remote_request(unsigned char* request, int length, wxSocketBase* reply_to) {
    reply_socket = reply_to;
    pending_request.transaction_id = static_cast<uint16_t>(request[0] << 8 | request[1]);
    bool sent = false;
    if (interface_kind == IF_COM || interface_kind == IF_TCP_CLIENT) {
        // On the bus the device answers to its own address, whatever unit id the client used.
        request[6] = static_cast<unsigned char>(bus_id & 0xFF);
        sent = send_frame(request + header_length, static_cast<uint16_t>(length - header_length),
                          static_cast<device*>(this));
    } else {
        sent = send_frame(request, static_cast<uint16_t>(length), static_cast<device*>(this));
    }
    if (!sent) {
        reply_socket = nullptr;
    }
    return sent;
}
