#include "sim/gsm_listener.h"

#include <algorithm>

#include "link/device.h"

namespace quillet_sim {
namespace {
enum { ID_TEST_GSM_SERVER = wxID_HIGHEST + 2000, ID_TEST_GSM_SOCKET };
}

gsm_listener::gsm_listener(int port) {
    wxIPV4address address;
    address.Hostname("127.0.0.1");
    address.Service(static_cast<unsigned short>(port));
    server_ = new wxSocketServer(address, wxSOCKET_REUSEADDR);
    server_->SetEventHandler(*this, ID_TEST_GSM_SERVER);
    server_->SetNotify(wxSOCKET_CONNECTION_FLAG);
    server_->Notify(true);
    Bind(wxEVT_SOCKET, &gsm_listener::on_server, this, ID_TEST_GSM_SERVER);
    Bind(wxEVT_SOCKET, &gsm_listener::on_socket, this, ID_TEST_GSM_SOCKET);
}

gsm_listener::~gsm_listener() {
    for (auto& entry : modules_) {
        if (!entry.second.owner) {
            entry.first->Notify(false);
            entry.first->Destroy();
        }
    }
    server_->Notify(false);
    server_->Destroy();
}

wxSocketBase* gsm_listener::module_socket(const std::string& id_text) const {
    for (const auto& entry : modules_) {
        if (entry.second.id == id_text) {
            return entry.first;
        }
    }
    return nullptr;
}

bool gsm_listener::attach(const std::string& id_text, device* dev) {
    wxSocketBase* socket = module_socket(id_text);
    if (!socket) {
        return false;
    }
    modules_[socket].owner = dev;
    dev->set_gsm_socket(socket);
    return true;
}

void gsm_listener::forget(device* dev) {
    // Each entry attached to dev is erased, and the loop continues from the iterator that erase
    // returns so it stays valid.
    for (auto it = modules_.begin(); it != modules_.end();) {
        it = it->second.owner == dev ? modules_.erase(it) : std::next(it);
    }
}

void gsm_listener::on_server(wxSocketEvent&) {
    wxSocketBase* socket = server_->Accept(false);
    if (!socket) {
        return;
    }
    socket->SetEventHandler(*this, ID_TEST_GSM_SOCKET);
    socket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
    socket->Notify(true);
    // The default-constructed entry has count 0 and no owner, so the socket waits for its 11 id
    // bytes.
    modules_[socket];
}

void gsm_listener::on_socket(wxSocketEvent& event) {
    wxSocketBase* socket = event.GetSocket();
    auto it = modules_.find(socket);
    if (it == modules_.end()) {
        return;
    }
    module& m = it->second;
    if (event.GetSocketEvent() == wxSOCKET_LOST) {
        if (m.owner) {
            m.owner->set_online(false);
            m.owner->set_gsm_socket(nullptr);
        }
        modules_.erase(it);
        socket->Notify(false);
        socket->Destroy();
        return;
    }
    // The id may arrive over several input events, and each read asks only for the missing bytes:
    // for example, 4 bytes first and then 7.
    if (m.count < 11) {
        socket->Read(m.raw + m.count, static_cast<wxUint32>(11 - m.count));
        m.count += static_cast<int>(socket->LastReadCount());
        if (m.count == 11) {
            m.id = std::string(hex_dump(m.raw, 11).ToAscii());
        }
        return;
    }
    if (m.owner) {
        read_answer(socket, m.owner);
    } else {
        // Input on a socket that no device has attached is thrown away.
        socket->Discard();
    }
}

void gsm_listener::read_answer(wxSocketBase* socket, device* dev) {
    unsigned char frame[255] = {};
    // Input events stay off during the blocking reads, with a one-second timeout, and are switched
    // back on at the end.
    socket->SetNotify(wxSOCKET_LOST_FLAG);
    socket->SetTimeout(1);
    socket->Read(frame, 6);
    const int got = static_cast<int>(socket->LastReadCount());
    if (got == 1 && frame[0] == '.') {
        ++heartbeats;
    } else if (got == 6) {
        // Header bytes 4 and 5 give the count of following bytes, high byte first: 0x00 0x05 means
        // 5 more. The read is capped at 249 so the frame fits the 255-byte buffer.
        const int following = frame[4] << 8 | frame[5];
        socket->Read(frame + 6, static_cast<wxUint32>(std::min(following, 249)));
        const int n = static_cast<int>(socket->LastReadCount());
        if (n != following) {
            ++short_frames;
        } else {
            // Only a whole frame stops the device's answer timer, clears busy, is parsed, and lets
            // buffered sends go out.
            socket->Discard();
            dev->answer_timer->Stop();
            dev->busy = false;
            dev->parse_tcp_frame(frame, 6 + following);
            dev->send_buffered();
        }
    } else if (got > 0) {
        ++short_frames;
    }
    socket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
}

}  // namespace quillet_sim
