#include "link/device.h"

#include <wx/socket.h>
#include <wx/window.h>

#include <map>

wxDEFINE_EVENT(EVT_QUILLET_UPDATE_DISPLAY, wxCommandEvent);
wxDEFINE_EVENT(EVT_QUILLET_TAKE_MODULE_INPUT, wxCommandEvent);

namespace {

// The links held for the user, by the serial number of their owner. An entry stays until the requests
// that waited have been sent (`kick_pending`), so that none arriving meanwhile goes out before them.
struct remote_hold_entry {
    device* owner = nullptr;
    int holds = 0;
    bool kick_pending = false;
};

std::map<unsigned long, remote_hold_entry>& remote_holds() {
    static std::map<unsigned long, remote_hold_entry> holds;
    return holds;
}

}  // namespace

wxBEGIN_EVENT_TABLE(device, modbus) EVT_SOCKET(ID_ORVEX_SERVER_SOCKET, device::on_orvex_server_event)
    wxEND_EVENT_TABLE()

        device::device(wxTextCtrl* log, int interface_kind, const wxString& dest_ip, int dest_port,
                       const link_options& options)
    : modbus(log, interface_kind, dest_ip, dest_port, options) {
    Bind(wxEVT_THREAD, &device::on_orvex_lookup, this, ID_ORVEX_LOOKUP);
}

device::~device() {
    remote_holds().erase(serial_number);
    release_orvex_link();
}

device* device::link_owner() {
    // As is_busy: one level, a gateway's own gateway is not followed.
    if (interface_kind == IF_TCP_SERVER && !gateway_name.empty() && gateway && gateway != this) {
        return gateway;
    }
    return this;
}

bool device::remote_requests_held() {
    return remote_holds().count(link_owner()->serial_number) != 0;
}

remote_request_hold::remote_request_hold(device* dev) : held_(dev->link_owner()->serial_number) {
    device* owner = dev->link_owner();
    const auto kept = remote_holds().find(held_);
    if (kept != remote_holds().end() && kept->second.holds == 0 && !owner->is_busy()) {
        // What the last hold kept back and the event loop has not sent yet: one of it goes first, and
        // is the request in flight that this holder waits for. Waits that follow one another without a
        // turn of the event loop (a module's attach) let the remote clients go on so.
        remote_holds().erase(kept);
        owner->send_buffered();
    }
    remote_hold_entry& entry = remote_holds()[held_];
    entry.owner = owner;
    ++entry.holds;
}

remote_request_hold::~remote_request_hold() {
    const auto it = remote_holds().find(held_);
    if (it == remote_holds().end() || --it->second.holds > 0 || it->second.kick_pending) {
        return;  // the owner is gone, still held, or its queued requests are about to go
    }
    it->second.kick_pending = true;
    device* owner = it->second.owner;
    const unsigned long held = held_;
    // Pending calls go with the owner, should it be deleted first.
    owner->CallAfter([owner, held] {
        const auto entry = remote_holds().find(held);
        if (entry == remote_holds().end()) {
            return;
        }
        entry->second.kick_pending = false;
        if (entry->second.holds > 0) {
            return;  // held again: the next release sends them
        }
        remote_holds().erase(entry);
        owner->send_buffered();
    });
}

void device::release_link() {
    release_orvex_link();
    modbus::release_link();
}

void device::set_online(bool on) {
    online = on;
    if (on && get_device_type() == DEVICE_TYPE_TW && send_to_server &&
        (!orvex_server_socket || !orvex_server_socket->IsConnected())) {
        connect_orvex_server();
    }
    if (!online) {
        request_display_update(true);
        if (orvex_server_socket && orvex_server_socket->IsConnected()) {
            disconnect_orvex_server();
        }
    }
}

void device::stop_remote_service() {
    remote_service_stopped = true;
    modbus::stop_remote_service();
    release_orvex_link();
}

void device::request_display_update(bool force) {
    if (!main_frame) {
        return;
    }
    wxCommandEvent event(EVT_QUILLET_UPDATE_DISPLAY);
    event.SetInt(force ? 1 : 0);
    event.SetEventObject(this);
    main_frame->GetEventHandler()->ProcessEvent(event);
}

long device::take_module_input(wxSocketBase* socket) {
    if (!main_frame) {
        return 0;
    }
    wxCommandEvent event(EVT_QUILLET_TAKE_MODULE_INPUT);
    event.SetClientData(socket);
    event.SetEventObject(this);
    event.SetExtraLong(0);
    main_frame->GetEventHandler()->ProcessEvent(event);
    return event.GetExtraLong();
}

int device::send_hex_command(const wxString& text) {
    std::vector<unsigned char> frame = hex_to_bytes(text);
    const size_t length = frame.size();
    frame.resize(length + 2);  // room for the CRC of RTU links
    reply_socket = nullptr;
    send_frame(frame.data(), static_cast<uint16_t>(length), this);
    return 1;
}

void device::write_registers(uint16_t first, uint16_t count, const uint16_t* values) {
    if (is_busy()) {
        return;
    }
    drop_next_step();
    write_multiple_registers(static_cast<uint8_t>(bus_id & 0xFF), first, count, values);
}

void device::send_own_buffered() {
    unsigned char request[RequestQueue::row_size + 2] = {};
    if (remote_requests_held()) {
        return;  // a request of the user goes first
    }
    // Orvex Server requests go first; a successful send makes the device busy, so at most one goes.
    if (orvex_server_socket && !is_busy() && orvex_server_queue.has_waiting()) {
        log_line("ORVEX SERVER CLIENT: Sending buffered message\n");
        const int length = orvex_server_queue.take(request);
        send_remote_request(request, length, orvex_server_socket);
    }
    // Each waiting request is answered to the client that sent it; those of clients that went were
    // dropped with their connection.
    if (!is_busy() && remote_queue.has_waiting()) {
        log_line("REMOTE MODBUS SERVER: Sending buffered message\n");
        wxSocketBase* sender = nullptr;
        const int length = remote_queue.take(request, &sender);
        if (sender) {
            send_remote_request(request, length, sender);
        }
    }
}

void device::send_buffered() {
    send_own_buffered();
    // Devices behind this one as their gateway get their answers through it: their waiting requests
    // go out after its answers too (one level, never round a loop).
    for (device* behind : devices_behind()) {
        behind->send_own_buffered();
    }
}
