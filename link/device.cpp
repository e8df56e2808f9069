#include "link/device.h"

#include <wx/socket.h>
#include <wx/window.h>

wxDEFINE_EVENT(EVT_QUILLET_UPDATE_DISPLAY, wxCommandEvent);
wxDEFINE_EVENT(EVT_QUILLET_TAKE_MODULE_INPUT, wxCommandEvent);

wxBEGIN_EVENT_TABLE(device, modbus) EVT_SOCKET(ID_ORVEX_SERVER_SOCKET, device::on_orvex_server_event)
    wxEND_EVENT_TABLE()

        device::device(wxTextCtrl* log, int interface_kind, const wxString& dest_ip, int dest_port,
                       const link_options& options)
    : modbus(log, interface_kind, dest_ip, dest_port, options) {
    Bind(wxEVT_THREAD, &device::on_orvex_lookup, this, ID_ORVEX_LOOKUP);
}

device::~device() {
    release_orvex_link();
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
