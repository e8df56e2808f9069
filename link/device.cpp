#include "link/device.h"

#include <wx/socket.h>
#include <wx/window.h>

wxDEFINE_EVENT(EVT_QUILLET_UPDATE_DISPLAY, wxCommandEvent);

wxBEGIN_EVENT_TABLE(device, modbus) EVT_SOCKET(ID_ORVEX_SERVER_SOCKET, device::on_orvex_server_event)
    wxEND_EVENT_TABLE()

        device::device(wxTextCtrl* log, int interface_kind, const wxString& dest_ip, int dest_port)
    : modbus(log, interface_kind, dest_ip, dest_port) {}

device::~device() {
    release_orvex_link();
}

void device::release_link() {
    release_orvex_link();
    modbus::release_link();
}

void device::send_buffered() {}

void device::set_online(bool on) {}

int device::send_hex_command(const wxString& text) {
    return 1;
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
