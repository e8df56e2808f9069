// Link to the Orvex Server: connection, station identification and the server's requests.
#include <wx/socket.h>
#include <wx/timer.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "link/device.h"
#include "link/orvex_server.h"

wxString g_orvex_server_host = orvex_server_default_host;
unsigned short g_orvex_server_port = orvex_server_default_port;

// A name lookup under way on a thread of its own: without a name server (a laptop in the field) a
// lookup can take seconds, and the window must not stop meanwhile. The device lets go of it when
// the attempt ends; a lookup that finishes after that reports to nobody.
struct orvex_lookup {
    explicit orvex_lookup(wxEvtHandler* device) : report_to(device) {
        static unsigned long counter = 0;
        number = ++counter;
    }
    unsigned long number;  // tells its outcome from that of an earlier lookup still queued
    std::mutex mutex;
    wxEvtHandler* report_to;  // the device, while it waits for this lookup
};

namespace {

// Devices whose connect is under way. Neither the lookup nor the connect waits: their outcomes arrive
// as events, so no device code waits inside save_data, and a device may be deleted at any time.
std::set<const device*>& connecting() {
    static std::set<const device*> devices;
    return devices;
}

constexpr int header_length = request_header_length;

// Reads up to `count` bytes, waiting at most `limit_ms` for them without running the event loop, so
// no handler of this device (or its deletion) can run in the middle of a request.
int read_with_limit(wxSocketBase* sock, unsigned char* buffer, int count, int limit_ms) {
    using clock = std::chrono::steady_clock;
    const auto deadline = clock::now() + std::chrono::milliseconds(limit_ms);
    int got = 0;
    while (got < count) {
        sock->Read(buffer + got, static_cast<wxUint32>(count - got));
        const int n = static_cast<int>(sock->LastReadCount());
        got += n;
        if (got >= count) {
            break;
        }
        if (n == 0 && sock->Error() && sock->LastError() != wxSOCKET_WOULDBLOCK) {
            break;  // closed or failed
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now()).count();
        if (left <= 0) {
            break;
        }
        pollfd pfd{static_cast<int>(sock->GetSocket()), POLLIN, 0};
        if (::poll(&pfd, 1, static_cast<int>(left)) <= 0) {
            break;
        }
    }
    return got;
}

// The first IPv4 address of `host` in dotted form, or "" when it has none.
std::string look_up(const std::string& host) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string dotted;
    if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found) {
        char text[INET_ADDRSTRLEN] = {};
        const auto* address = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
        if (::inet_ntop(AF_INET, &address->sin_addr, text, sizeof text)) {
            dotted = text;
        }
    }
    if (found) {
        ::freeaddrinfo(found);
    }
    return dotted;
}

}  // namespace

void device::connect_orvex_server() {
    if (connecting().count(this) || remote_service_stopped) {
        return;  // one attempt at a time; later saved data sets find it still running
    }
    release_orvex_link();
    orvex_server_address = std::make_unique<wxIPV4address>();
    orvex_server_socket = new wxSocketClient(wxSOCKET_NONE);
    orvex_server_socket->SetTimeout(1);
    orvex_server_socket->SetEventHandler(*this, ID_ORVEX_SERVER_SOCKET);
    orvex_server_socket->SetNotify(wxSOCKET_CONNECTION_FLAG | wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
    orvex_server_socket->Notify(true);
    heartbeat_timer = std::make_unique<wxTimer>(this, ID_ORVEX_HEARTBEAT_TIMER);
    Bind(wxEVT_TIMER, &device::on_heartbeat_timer, this, ID_ORVEX_HEARTBEAT_TIMER);

    connecting().insert(this);
    auto lookup = std::make_shared<orvex_lookup>(this);
    orvex_lookup_ = lookup;
    const std::string host(g_orvex_server_host.utf8_str());
    std::thread([lookup, host] {
        auto* done = new wxThreadEvent(wxEVT_THREAD, ID_ORVEX_LOOKUP);
        done->SetString(wxString::FromUTF8(look_up(host).c_str()));
        done->SetExtraLong(static_cast<long>(lookup->number));
        std::lock_guard<std::mutex> hold(lookup->mutex);
        if (lookup->report_to) {
            wxQueueEvent(lookup->report_to, done);
        } else {
            delete done;
        }
    }).detach();
}

void device::on_orvex_lookup(wxThreadEvent& event) {
    if (!orvex_lookup_ || event.GetExtraLong() != static_cast<long>(orvex_lookup_->number) ||
        !orvex_server_socket) {
        return;  // the lookup of an attempt that has ended
    }
    orvex_lookup_.reset();
    const wxString dotted = event.GetString();
    if (dotted.empty() || !orvex_server_address->Hostname(dotted)) {
        connecting().erase(this);
        log_line("Connection to Orvex Server failed\n");
        return;
    }
    orvex_server_address->Service(g_orvex_server_port);
    if (orvex_server_socket->Connect(*orvex_server_address, false)) {
        wxSocketEvent now(ID_ORVEX_SERVER_SOCKET);
        now.m_event = wxSOCKET_CONNECTION;
        now.SetEventObject(orvex_server_socket);
        on_orvex_server_event(now);
    } else if (orvex_server_socket->LastError() != wxSOCKET_WOULDBLOCK) {
        connecting().erase(this);
        log_line("Connection to Orvex Server failed\n");
    }
}

void device::disconnect_orvex_server() {
    log_line("Disconnect from Orvex Server...");
    release_orvex_link();
    log_text("OK!\n");
}

void device::release_orvex_link() {
    connecting().erase(this);
    if (orvex_lookup_) {
        std::lock_guard<std::mutex> hold(orvex_lookup_->mutex);
        orvex_lookup_->report_to = nullptr;
    }
    orvex_lookup_.reset();
    // What the server asked on this connection can no longer be answered on it.
    orvex_server_queue.clear();
    if (orvex_server_socket) {
        forget_socket(orvex_server_socket);
        orvex_server_socket->Notify(false);
        orvex_server_socket->Destroy();
        orvex_server_socket = nullptr;
    }
    orvex_server_address.reset();
    if (heartbeat_timer) {
        heartbeat_timer->Stop();
        Unbind(wxEVT_TIMER, &device::on_heartbeat_timer, this, ID_ORVEX_HEARTBEAT_TIMER);
        heartbeat_timer.reset();
    }
}

void device::on_orvex_server_event(wxSocketEvent& event) {
    wxSocketBase* sock = event.GetSocket();
    if (!sock || sock != orvex_server_socket) {
        return;  // an event of a socket released meanwhile
    }
    switch (event.GetSocketEvent()) {
        case wxSOCKET_CONNECTION: {
            connecting().erase(this);
            log_line("Connect to Orvex Server ok!\n");
            const wxString id = get_device_id();
            log_line("SEND to Orvex Server: ");
            log_text(id);
            log_text("\r");
            const std::vector<unsigned char> bytes = hex_to_bytes(id);
            sock->Write(bytes.data(), static_cast<wxUint32>(bytes.size()));
            if (sock->Error()) {
                log_line("Error while sending data to orvex server\n");
            }
            log_line(
                wxString::Format("%u byte send to Orvex Server\n", static_cast<unsigned>(sock->LastCount())));
            break;
        }
        case wxSOCKET_LOST:
            if (connecting().erase(this)) {
                log_line("Connection to Orvex Server failed\n");
            } else {
                log_line("ORVEX SERVER CLIENT: SOCKET LOST\n");
            }
            // The socket stays, unconnected: the next saved data set connects again. What the server
            // asked on this connection can no longer be answered on it, nor on the next one.
            if (const int dropped = orvex_server_queue.clear()) {
                log_line(
                    wxString::Format("ORVEX SERVER CLIENT: Connection lost, %d waiting request%s dropped\n",
                                     dropped, dropped == 1 ? "" : "s"));
            }
            break;
        case wxSOCKET_INPUT: {
            unsigned char request[RequestQueue::row_size + 2] = {};
            sock->SetNotify(wxSOCKET_LOST_FLAG);
            sock->SetFlags(wxSOCKET_NOWAIT);
            const int got = read_with_limit(sock, request, header_length, 1000);
            if (got == header_length) {
                const int following = announced_following(request);
                if (following < 0) {
                    // Never forwarded in part: the rest is dropped with whatever else waits.
                    sock->Discard();
                    log_line("ORVEX SERVER CLIENT: Request too long, dropped\n");
                } else {
                    const int body = read_with_limit(sock, request + header_length, following, 1000);
                    sock->Discard();
                    if (body < following) {
                        log_line("ORVEX SERVER CLIENT: Request incomplete, dropped\n");
                    } else {
                        const int length = header_length + following;
                        log_line("ORVEX SERVER CLIENT: RX " +
                                 frame_log_text(request, static_cast<size_t>(length), frame_form::tcp,
                                                frame_role::request_received) +
                                 "\n");
                        if (!is_busy() && !remote_requests_held()) {
                            send_remote_request(request, length, orvex_server_socket);
                        } else {
                            log_line(
                                "ORVEX SERVER CLIENT: Communication in progress, save data for future "
                                "sending\n");
                            if (!orvex_server_queue.store(request, length)) {
                                log_line("ORVEX SERVER CLIENT: Queue full, request dropped\n");
                            }
                        }
                    }
                }
            } else if (got > 0) {
                log_line(_("ORVEX SERVER CLIENT: Too few bytes...\n"));
            }
            // The send above may have opened a converter port; the socket can be gone by now.
            if (sock == orvex_server_socket) {
                sock->SetFlags(wxSOCKET_NONE);
                sock->SetNotify(wxSOCKET_CONNECTION_FLAG | wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
            }
            break;
        }
        default:
            break;
    }
}

void device::on_heartbeat_timer(wxTimerEvent& event) {
    if (orvex_server_socket && orvex_server_socket->IsConnected()) {
        const char heartbeat = '.';
        orvex_server_socket->Write(&heartbeat, 1);
        log_line("ORVEX SERVER CLIENT TX: HEARTBEAT CHAR\n");
    }
}
