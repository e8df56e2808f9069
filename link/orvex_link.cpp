// Link to the Orvex Server: connection, station identification and the server's requests.
#include <wx/socket.h>
#include <wx/timer.h>

#include "link/device.h"

void device::connect_orvex_server() {}

void device::disconnect_orvex_server() {
    log_line("Disconnect from Orvex Server...");
    release_orvex_link();
    log_text("OK!\n");
}

void device::release_orvex_link() {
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

void device::on_orvex_server_event(wxSocketEvent& event) {}

void device::on_heartbeat_timer(wxTimerEvent& event) {}
