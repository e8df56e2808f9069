// The main window's part of a GSM link, for link tests: listens on 127.0.0.1, collects each
// module's 11-byte identification, hands a module's socket to a device (set_gsm_socket) and
// delivers the Modbus TCP answers that arrive on it: the device's answer timer is stopped and its
// busy flag cleared before parse_tcp_frame, then send_buffered runs.
#pragma once

#include <wx/event.h>
#include <wx/socket.h>

#include <map>
#include <string>

class device;

namespace quillet_sim {

class gsm_listener : public wxEvtHandler {
  public:
    explicit gsm_listener(int port);
    ~gsm_listener() override;
    bool ok() const { return server_ && server_->IsOk(); }
    // The socket of the module that identified itself with `id_text`; null until then.
    wxSocketBase* module_socket(const std::string& id_text) const;
    // Gives the module's socket to `dev`; false when the module has not identified itself yet.
    bool attach(const std::string& id_text, device* dev);
    // Forgets the sockets given to `dev`; call it before the device is deleted (it destroys them).
    // Devices that still hold a module socket must go before the listener.
    void forget(device* dev);
    int heartbeats = 0;
    int short_frames = 0;

  private:
    void on_server(wxSocketEvent& event);
    void on_socket(wxSocketEvent& event);
    void read_answer(wxSocketBase* socket, device* dev);

    wxSocketServer* server_ = nullptr;
    struct module {
        std::string id;  // hex text once complete
        unsigned char raw[11] = {};
        int count = 0;
        device* owner = nullptr;  // set by attach; the device destroys the socket from then on
    };
    std::map<wxSocketBase*, module> modules_;
};

}  // namespace quillet_sim
