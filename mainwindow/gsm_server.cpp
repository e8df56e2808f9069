// The listening server for GSM modules: a module identifies itself with 11 bytes and is attached to
// the device whose GSM identification matches; afterwards it sends "." heartbeats and Modbus TCP
// answers for that device.
//
// TCP keeps no message boundaries, so every module socket has a buffer of its own: the
// identification may come in pieces, an answer may be split over several reads or share one with
// a heartbeat. Each socket is read without waiting, and what is not complete yet waits for the
// next input, up to a deadline.
#include <wx/intl.h>
#include <wx/textctrl.h>
#include <wx/time.h>

#include <algorithm>

#include "devices/device_wait.h"
#include "link/gsm_stream.h"
#include "mainwindow/tarnwell_frame.h"

namespace {

constexpr size_t id_length = gsm_module_id_length;

wxString peer_text(wxSocketBase* socket) {
    wxIPV4address peer;
    if (!socket->GetPeer(peer)) {
        return _("unknown address");
    }
    return wxString::Format("%s:%u", peer.IPAddress(), static_cast<unsigned>(peer.Service()));
}

}  // namespace

void tarnwellFrame::StartGsmServer() {
    if (socket_server) {
        socket_server->Notify(false);
        socket_server->Destroy();
        socket_server = nullptr;
    }
    wxIPV4address address;
    address.AnyAddress();
    // A port text that names no port must not end up listening on a port the system picks.
    if (address.Service(server_port) && address.Service() != 0) {
        // Address reuse: the server can listen again at once after a restart or a port change.
        socket_server = new wxSocketServer(address, wxSOCKET_REUSEADDR);
    }
    if (socket_server && socket_server->IsOk()) {
        communication_log->AppendText(_("Server listening on Port: "));
        communication_log->AppendText(server_port);
        communication_log->AppendText(_(" (go to settings menu to change)\n"));
    } else {
        communication_log->AppendText(_("Could not listen at the specified port !\n\n"));
    }
    if (socket_server) {
        socket_server->SetTimeout(1);
        socket_server->SetEventHandler(*this, ID_GSM_SERVER);
        socket_server->SetNotify(wxSOCKET_CONNECTION_FLAG);
        socket_server->Notify(true);
    }
}

void tarnwellFrame::OnServerEvent(wxSocketEvent& event) {
    // Events of a server that was replaced meanwhile are dropped.
    if (event.GetSocketEvent() != wxSOCKET_CONNECTION || !socket_server ||
        event.GetSocket() != socket_server) {
        return;
    }
    wxSocketBase* socket = socket_server->Accept(false);
    if (!socket) {
        return;
    }
    socket->SetFlags(wxSOCKET_NOWAIT);
    socket->SetEventHandler(*this, ID_GSM_SOCKET);
    socket->SetClientData(nullptr);
    socket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
    socket->Notify(true);
    gsm_link& link = gsm_links[socket];
    link.peer = peer_text(socket);
    link.deadline = wxGetLocalTimeMillis() + options_.gsm_identify_timeout_ms;
    ArmGsmTimer();
}

void tarnwellFrame::OnSocketEvent(wxSocketEvent& event) {
    wxSocketBase* socket = event.GetSocket();
    // A socket already dropped (its events may still be queued) is never touched again.
    if (gsm_links.find(socket) == gsm_links.end()) {
        return;
    }
    switch (event.GetSocketEvent()) {
        case wxSOCKET_INPUT:
            communication_log->AppendText(_("SOCKET INPUT\n"));
            if (gsm_links[socket].owner) {
                ReadModuleAnswers(socket);
            } else {
                IdentifyModule(socket, gsm_links[socket]);
            }
            break;
        case wxSOCKET_LOST:
            communication_log->AppendText(_("SOCKET LOST\n"));
            ModuleLost(socket);
            break;
        default:
            communication_log->AppendText(_("SOCKET Unexpected event !\n"));
            break;
    }
}

void tarnwellFrame::IdentifyModule(wxSocketBase* socket, gsm_link& link) {
    unsigned char bytes[id_length] = {};
    socket->Read(bytes, static_cast<wxUint32>(id_length - link.pending.size()));
    link.pending.insert(link.pending.end(), bytes, bytes + socket->LastReadCount());
    if (link.pending.size() < id_length) {
        return;
    }
    const wxString id = hex_dump(link.pending.data(), id_length);
    link.pending.clear();
    link.deadline = 0;
    socket->Discard();
    communication_log->AppendText(_("Connect from ID: ") + id + "\r");

    device* found = nullptr;
    for (const auto& dev : g_device_list) {
        if (dev->tcp_id == id) {
            found = dev.get();
            break;
        }
    }
    if (!found) {
        communication_log->AppendText("Device unknown...connect refused\n");
        DropGsmSocket(socket, wxString());
        return;
    }
    AttachModule(socket, found);
}

void tarnwellFrame::AttachModule(wxSocketBase* socket, device* dev) {
    if (wxSocketBase* old = dev->get_gsm_socket()) {
        communication_log->AppendText("Found old open connection...deleting old connection");
        gsm_links.erase(old);
        dev->set_gsm_socket(nullptr);
        old->Notify(false);
        old->Destroy();
    }
    dev->set_gsm_socket(socket);
    socket->SetClientData(dev);
    gsm_links[socket].owner = dev;
    socket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
    socket->Notify(true);

    // Polling stays stopped until every device behind the module has been asked too; when an
    // operation already holds it stopped (a dialog, another wait), it stays stopped for that one.
    SuspendPolling();
    WaitForDevicesIdle();
    dev->request_parameters();
    WaitForDevicesIdle();
    const wxString gateway_name = dev->get_name();
    const bool can_be_gateway = dev->get_gateway_name().empty();
    for (const auto& behind : g_device_list) {
        if (behind.get() != dev && behind->get_gateway_name() == gateway_name) {
            if (can_be_gateway) {
                behind->set_gateway(dev);
            }
            WaitForDevicesIdle();
            // A module that identifies itself while another wait runs (the start-up pass) gets no
            // wait from the line above, and its device is still busy with the chain asked for above:
            // the device behind it would be skipped, and left to its turn in the poll.
            WaitForDevice(behind.get());
            behind->request_parameters();
        }
    }
    WaitForDevicesIdle();
    UpdateDisplay(true);
    ResumePolling();
}

void tarnwellFrame::ReadModuleAnswers(wxSocketBase* socket) {
    // No input events while this socket's bytes are handled: a device's answer handling may run the
    // event loop (the Orvex Server connect). A read reached from there (an answer timer) leaves the
    // notification to this one.
    const bool outermost = !gsm_links[socket].reading;
    gsm_links[socket].reading = true;
    socket->SetNotify(wxSOCKET_LOST_FLAG);
    unsigned char chunk[256];
    for (;;) {
        gsm_link& link = gsm_links[socket];
        socket->Read(chunk, sizeof chunk);
        const size_t got = socket->LastReadCount();
        link.pending.insert(link.pending.end(), chunk, chunk + got);
        if (got < sizeof chunk || link.pending.size() > gsm_max_pending) {
            break;
        }
    }
    if (!ProcessModuleBytes(socket)) {
        return;  // the socket is gone
    }
    if (outermost) {
        gsm_links[socket].reading = false;
        socket->SetNotify(wxSOCKET_INPUT_FLAG | wxSOCKET_LOST_FLAG);
        socket->Notify(true);
    }
    ArmGsmTimer();
}

void tarnwellFrame::OnTakeModuleInput(wxCommandEvent& event) {
    // The device's answer timer may run before the input event of an answer that arrived in time
    // (a busy machine runs both late): the answer is taken from the socket first.
    wxSocketBase* socket = static_cast<wxSocketBase*>(event.GetClientData());
    auto it = gsm_links.find(socket);
    if (it == gsm_links.end() || !it->second.owner) {
        return;
    }
    ReadModuleAnswers(socket);
    it = gsm_links.find(socket);
    if (it != gsm_links.end()) {
        event.SetExtraLong(static_cast<long>(it->second.pending.size()));
    }
}

bool tarnwellFrame::ProcessModuleBytes(wxSocketBase* socket) {
    for (;;) {
        auto it = gsm_links.find(socket);
        if (it == gsm_links.end()) {
            return false;
        }
        gsm_link& link = it->second;
        std::vector<unsigned char>& pending = link.pending;
        device* dev = link.owner;  // identified: only then are its bytes read as answers
        const module_step next = next_module_bytes(pending, dev->busy, dev->gsm_sent_transaction);
        switch (next.kind) {
            case module_bytes::none:
                link.deadline = 0;
                return true;
            case module_bytes::heartbeat:
                communication_log->AppendText("HEARBEAT CHAR RECEIVED");
                pending.erase(pending.begin());
                continue;
            case module_bytes::wait:
                // The rest (or what tells a heartbeat from an answer) must follow within the frame time.
                if (link.deadline == 0) {
                    link.deadline = wxGetLocalTimeMillis() + gsm_frame_timeout_ms;
                }
                return true;
            case module_bytes::too_much:
                DropGsmSocket(socket, _("too much data without a complete answer"));
                return false;
            case module_bytes::not_modbus:
                DropGsmSocket(socket, _("data that is no Modbus TCP answer"));
                return false;
            case module_bytes::answer:
                break;
        }
        const std::vector<unsigned char> frame(pending.begin(), pending.begin() + next.length);
        pending.erase(pending.begin(), pending.begin() + next.length);
        link.deadline = 0;
        communication_log->AppendText("MODBUS SERVER RX: ");
        communication_log->AppendText(
            dev->frame_log_text(frame.data(), frame.size(), frame_form::tcp, frame_role::answer));
        communication_log->AppendText("\n");
        dev->answer_timer->Stop();
        dev->busy = false;
        dev->parse_tcp_frame(frame.data(), static_cast<int>(frame.size()));
        // The answer's handling may have dropped the socket, never the device.
        if (gsm_links.find(socket) != gsm_links.end()) {
            dev->send_buffered();
        }
    }
}

void tarnwellFrame::ModuleLost(wxSocketBase* socket) {
    if (gsm_links.find(socket) == gsm_links.end()) {
        return;
    }
    communication_log->AppendText(_("Deleting socket.\n\n"));
    ReleaseModuleSocket(socket);
}

void tarnwellFrame::ReleaseModuleSocket(wxSocketBase* socket) {
    auto it = gsm_links.find(socket);
    if (it == gsm_links.end()) {
        return;
    }
    device* dev = it->second.owner;
    gsm_links.erase(it);
    socket->Notify(false);
    if (dev) {
        // The device and those behind it lose the module: offline until it connects again.
        dev->set_gsm_socket(nullptr);
        dev->set_online(false);
        const wxString name = dev->get_name();
        for (const auto& behind : g_device_list) {
            if (behind.get() != dev && behind->get_gateway_name() == name) {
                behind->set_gateway(nullptr);
                behind->set_online(false);
            }
        }
    }
    socket->Destroy();
    ArmGsmTimer();
}

void tarnwellFrame::DropGsmSocket(wxSocketBase* socket, const wxString& reason) {
    auto it = gsm_links.find(socket);
    if (it == gsm_links.end()) {
        return;
    }
    // The module is named by its address: it has not identified itself, or sent nonsense.
    communication_log->AppendText(wxString::Format(_("GSM module %s: "), it->second.peer));
    communication_log->AppendText(reason.empty() ? wxString(_("connection closed\n"))
                                                 : reason + _(", connection closed\n"));
    ReleaseModuleSocket(socket);
}

void tarnwellFrame::ForgetGsmSocketsOf(device* dev) {
    // The device destroys its module socket itself.
    for (auto it = gsm_links.begin(); it != gsm_links.end();) {
        it = it->second.owner == dev ? gsm_links.erase(it) : std::next(it);
    }
}

void tarnwellFrame::CloseUnidentifiedSockets() {
    for (auto it = gsm_links.begin(); it != gsm_links.end();) {
        if (it->second.owner) {
            ++it;
            continue;
        }
        wxSocketBase* socket = it->first;
        it = gsm_links.erase(it);
        socket->Notify(false);
        socket->Destroy();
    }
}

void tarnwellFrame::ArmGsmTimer() {
    wxLongLong earliest = 0;
    for (const auto& entry : gsm_links) {
        if (entry.second.deadline != 0 && (earliest == 0 || entry.second.deadline < earliest)) {
            earliest = entry.second.deadline;
        }
    }
    if (earliest == 0) {
        gsm_timer.Stop();
        return;
    }
    const wxLongLong wait = earliest - wxGetLocalTimeMillis();
    gsm_timer.StartOnce(wait > 1 ? static_cast<int>(wait.GetValue()) : 1);
}

void tarnwellFrame::OnGsmTimer(wxTimerEvent&) {
    const wxLongLong now = wxGetLocalTimeMillis();
    std::vector<wxSocketBase*> silent;
    for (auto& entry : gsm_links) {
        gsm_link& link = entry.second;
        if (link.deadline == 0 || now < link.deadline) {
            continue;
        }
        if (!link.owner) {
            silent.push_back(entry.first);
        } else if (std::all_of(link.pending.begin(), link.pending.end(),
                               [](unsigned char c) { return c == '.'; })) {
            // Held in case they began the awaited answer; nothing followed: heartbeats.
            for (size_t i = 0; i < link.pending.size(); ++i) {
                communication_log->AppendText("HEARBEAT CHAR RECEIVED");
            }
            link.pending.clear();
            link.deadline = 0;
        } else {
            communication_log->AppendText(_("SOCKET: Too few bytes...\n"));
            link.pending.clear();
            link.deadline = 0;
        }
    }
    for (wxSocketBase* socket : silent) {
        DropGsmSocket(socket, _("no identification received"));
    }
    ArmGsmTimer();
}
