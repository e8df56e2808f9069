// A device as the main window sees it: name, online and polling state, raw user commands, the queues
// of remote requests and the link to the Orvex Server. The device models derive from it.
#pragma once

#include <wx/event.h>
#include <wx/filename.h>
#include <wx/treebase.h>

#include <memory>

#include "link/modbus.h"

class wxIPV4address;
class wxSocketClient;
class wxWindow;

// Asks the main window to refresh its display; GetInt() is 1 when forced.
wxDECLARE_EVENT(EVT_QUILLET_UPDATE_DISPLAY, wxCommandEvent);
// Asks the main window to take what the GSM module socket in the client data holds now; the main
// window sets GetExtraLong() to the bytes of a begun answer that it still holds.
wxDECLARE_EVENT(EVT_QUILLET_TAKE_MODULE_INPUT, wxCommandEvent);

enum {
    ID_ORVEX_SERVER_SOCKET = 1278,
    ID_ORVEX_HEARTBEAT_TIMER = wxID_HIGHEST + 1310,
    ID_ORVEX_LOOKUP,
};

struct orvex_lookup;

class device : public modbus {
  public:
    device(wxTextCtrl* log, int interface_kind, const wxString& dest_ip, int dest_port,
           const link_options& options = {});
    ~device() override;

    void send_buffered() override;
    void set_online(bool on) override;
    // Also the Orvex Server's link: closed, and not opened again.
    void stop_remote_service() override;
    wxString get_name() override { return name; }
    bool is_online() override { return online; }

    virtual void request_autopoll() = 0;
    virtual void request_parameters() = 0;
    virtual void save_data() = 0;
    virtual wxString get_device_id() = 0;
    virtual int get_device_type() = 0;

    // The requests of remote clients and of the Orvex Server wait in their queues while a request of the
    // program's own user waits for this device's link (remote_request_hold).
    bool remote_requests_held();

    bool get_active() { return active; }
    void set_active(bool on) { active = on; }
    void set_tree_item(const wxTreeItemId& id) { tree_item = id; }
    wxTreeItemId get_tree_item() { return tree_item; }
    // Sends the hex byte tokens of `text` as one frame (a CRC is appended on RTU links). Always 1.
    int send_hex_command(const wxString& text);

    // Processes EVT_QUILLET_UPDATE_DISPLAY on the main window at once (nothing without a main window).
    void request_display_update(bool force);
    // Processes EVT_QUILLET_TAKE_MODULE_INPUT for `socket` on the main window at once: an answer that
    // is complete there ends its request. Returns the bytes of a begun answer still held (0 without a
    // main window).
    long take_module_input(wxSocketBase* socket);

    // Orvex Server link.
    void connect_orvex_server();
    void disconnect_orvex_server();
    void on_orvex_server_event(wxSocketEvent& event);
    void on_heartbeat_timer(wxTimerEvent& event);
    // The server's address is known (or not): the connect goes on.
    void on_orvex_lookup(wxThreadEvent& event);

    wxString name;
    wxFileName csv_file;
    bool online = false;
    wxTreeItemId tree_item;
    bool active = true;
    wxWindow* main_frame = nullptr;
    bool ignore_next_answer = false;
    std::unique_ptr<wxIPV4address> orvex_server_address;
    wxSocketClient* orvex_server_socket = nullptr;
    std::unique_ptr<wxTimer> heartbeat_timer;
    bool send_to_server = false;
    RequestQueue orvex_server_queue;
    bool remote_service_stopped = false;
    // Distinct for every device object of a run, also when a new one takes a freed object's address.
    const unsigned long serial_number = ++serial_counter();

  private:
    std::shared_ptr<orvex_lookup> orvex_lookup_;  // the lookup the current attempt waits for

    static unsigned long& serial_counter() {
        static unsigned long counter = 0;
        return counter;
    }

  protected:
    // Releases the Orvex Server link and then the link objects; the model destructors call it between
    // their log texts. Safe to call more than once.
    void release_link();
    // Releases the Orvex Server socket, address and heartbeat timer without logging.
    void release_orvex_link();

    // Answer handling shared by the device models.
    // A gateway hands an answer it carried for the device behind it to that device unread (its answer
    // timer stopped, no longer busy). False when the answer is this device's own.
    bool pass_to_requester(const unsigned char* frame, int length);
    // An answer for a remote requester: wrapped into a Modbus TCP answer, or passed on unchanged.
    void forward_with_header(const unsigned char* frame, int length);
    void forward_unchanged(const unsigned char* frame, int length);
    // An answer, RTU (CRC included) or Modbus TCP: skipped once after a user command, otherwise checked
    // (a refused TCP header logs its text, `protocol_error` for a protocol id other than 0; an RTU
    // answer from another slave address is refused like a TCP answer with another unit id) and a
    // function 3 answer stored into `image` of `register_count` registers. An RTU answer for a remote
    // requester is forwarded instead; a TCP one the model forwards itself. True when the answer reached
    // its function code, after which the model runs its next step.
    bool take_rtu_answer(const unsigned char* frame, unsigned char length, uint16_t* image,
                         int register_count);
    bool take_tcp_answer(const unsigned char* frame, int length, const char* protocol_error, uint16_t* image,
                         int register_count);

    // The one way a model writes: a function 16 request of `count` registers to the low 8 bits of
    // `bus_id`; nothing is sent, logged or changed while the device or its gateway is busy. A write's
    // answer belongs to the write alone, so the step that a read chain left pending when it ran into its
    // answer timeout is dropped first: it must never go out behind the write's answer.
    void write_registers(uint16_t first, uint16_t count, const uint16_t* values);
    // Forgets the next step of the model's read chain (a model keeps its own kind of step).
    virtual void drop_next_step() = 0;

  private:
    // Sends one waiting request of this device's own queues.
    void send_own_buffered();
    // The device whose request in flight makes this one busy: its gateway, or itself.
    device* link_owner();

    friend class remote_request_hold;

    wxDECLARE_EVENT_TABLE();
};

// A request of the program's own user (a dialog, a menu command, a module's attach) waits for the request
// in flight on the device's link, not for everyone else's: while it is held, the requests of remote
// clients and of the Orvex Server for that link (the device, its gateway and the devices behind it) stay
// queued, in order. Holds nest. Once the last one goes, the queued requests go out from the event loop,
// so that a request the holder sends at once goes first; a hold taken before that, on an idle link,
// sends one of them first.
class remote_request_hold {
  public:
    explicit remote_request_hold(device* dev);
    ~remote_request_hold();
    remote_request_hold(const remote_request_hold&) = delete;
    remote_request_hold& operator=(const remote_request_hold&) = delete;

  private:
    unsigned long held_;  // serial number of the link's owner
};
