// The Modbus link of a device: request builders and answer checks, the RTU/TCP client engine with its
// answer timeout and receive poll, and the per-device Modbus TCP server for remote clients.
#pragma once

#include <wx/frame.h>
#include <wx/socket.h>
#include <wx/string.h>
#include <wx/timer.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/answer_check.h"
#include "link/crc.h"
#include "link/frame_mask.h"
#include "link/link_options.h"
#include "link/link_types.h"
#include "link/request_queue.h"

class wxTextCtrl;
class device;
namespace ctb {
class IOBase;
class SerialPort;
class TcpPort;
}  // namespace ctb

// "%02X " per byte without the trailing blank; the length is 8-bit.
wxString hex_dump(const unsigned char* data, unsigned char length);
// The same for any length (log lines of frames that may be longer than 255 bytes).
wxString hex_text(const unsigned char* data, size_t length);
// Hex tokens separated by blanks, tabs, CR, LF to bytes; each token's low 8 bits ("zz" gives 0).
std::vector<unsigned char> hex_to_bytes(const wxString& text);

// Port of the next link object's Modbus TCP server; every link object takes one and counts it up.
extern int g_next_remote_port;

// Event ids of a link object's own timers and sockets (events go only to the object itself).
enum {
    ID_MODBUS_ANSWER_TIMER = wxID_HIGHEST + 1300,
    ID_MODBUS_RECEIVE_TIMER,
    ID_MODBUS_REMOTE_SERVER,
    ID_MODBUS_REMOTE_CLIENT,
};

// A wx frame that is never created or shown: it only serves as the event handler of the link's
// timers and sockets.
class modbus : public wxFrame {
  public:
    modbus(wxTextCtrl* log, int interface_kind, const wxString& dest_ip, int dest_port,
           const link_options& options = {});
    ~modbus() override;

    // An RTU answer whose CRC matched: slave address first, CRC included.
    virtual void parse_rtu_frame(const unsigned char* frame, unsigned char length) = 0;
    // A Modbus TCP answer, header first.
    virtual void parse_tcp_frame(const unsigned char* frame, int length) = 0;
    virtual void send_buffered() = 0;
    virtual void set_online(bool on) = 0;
    virtual wxString get_name() = 0;
    virtual bool is_online() = 0;

    // Request builders: record the request in `pending_request` and send it in the form of the link.
    void read_holding_registers(uint8_t slave, uint16_t start, uint16_t count);
    void write_multiple_registers(uint8_t slave, uint16_t start, uint16_t count, const uint16_t* values);

    // Answer checks; `answer` points to the function code. For function 3, `length` counts the bytes
    // from the function code on (or the whole frame); data it does not cover is never read.
    void parse_holding_registers(uint16_t* image, const unsigned char* answer, int length);
    void parse_write_multiple_registers(const unsigned char* answer);
    bool check_transaction_id(uint16_t id);
    // Wraps an RTU answer (`length` counts its CRC) into a Modbus TCP answer with the pending
    // transaction id, logs and writes it to `socket`, then forgets `reply_socket`.
    void forward_answer(const unsigned char* frame, int length, wxSocketBase* socket);
    // GSM pass-through: writes a Modbus TCP answer unchanged to `reply_socket`, then forgets it.
    void forward_tcp_answer(const unsigned char* frame, int length);
    // The hex text of a frame of this link for the log, the values of secret registers hidden. A request
    // sent is remembered, so that the data of its answer can be placed.
    wxString frame_log_text(const unsigned char* frame, size_t length, frame_form form, frame_role role);

    // Sends one request; RTU frames come without CRC in a buffer with room for two more bytes.
    bool send_frame(unsigned char* frame, uint16_t length, device* requester);
    bool is_busy();
    void set_interface(int kind);
    // The answer timeout of the link's requests.
    int answer_timeout_ms() const;
    // Serves remote clients no more (the program is closing): the server and its client connections
    // close, waiting requests are dropped, an answer still awaited for a client is written nowhere.
    virtual void stop_remote_service();
    // Logs why the per-device server could not listen, if it could not. The device models call it
    // once their name is set.
    void report_remote_server();

    wxString get_remote_port() { return remote_port; }
    wxString get_com_port() { return com_port; }
    int get_interface() { return interface_kind; }
    void set_gsm_socket(wxSocketBase* socket) { gsm_socket = socket; }
    wxSocketBase* get_gsm_socket() { return gsm_socket; }
    void set_gateway(device* dev) { gateway = dev; }
    void set_gateway_name(const wxString& gw_name) { gateway_name = gw_name; }
    wxString get_gateway_name() { return gateway_name; }

    void on_answer_timeout(wxTimerEvent& event);
    void on_receive_timer(wxTimerEvent& event);
    void on_remote_server_event(wxSocketEvent& event);
    void on_remote_client_event(wxSocketEvent& event);

    // A port open is running somewhere further up the call stack (a converter connect lets the event
    // loop run while it waits).
    static bool port_open_running() { return ports_opening > 0; }

    // The answer timeout and the receive poll of the RTU links (the GSM answer timeout is an option).
    static constexpr int rtu_answer_timeout_ms = 1000;
    static constexpr int receive_poll_ms = 200;
    // How long an answer that has begun when the answer timer fires may still take on a network link,
    // where its pieces come at the network's pace: one more converter answer timeout, or the frame time
    // in which the main window completes a module's frame.
    static constexpr int network_late_answer_ms = 1000;

    wxTextCtrl* log_ctrl;
    int interface_kind;
    wxString com_port;  // serial device path for IF_COM, "TCP CLIENT" or "TCP SERVER" otherwise
    wxSocketBase* gsm_socket = nullptr;  // owned once attached: destroyed with the device
    device* gateway = nullptr;
    device* requester = nullptr;
    std::unique_ptr<ctb::SerialPort> serial_port;
    std::unique_ptr<ctb::TcpPort> tcp_port;
    ctb::IOBase* current_port = nullptr;
    wxString gateway_name;
    bool busy = false;
    bool answer_ok = false;
    PendingRequest pending_request;
    wxSocketBase* reply_socket = nullptr;  // null for the program's own requests
    int bus_id = 0;
    wxString tcp_id;
    wxString dest_ip;
    int dest_port;
    uint16_t transaction_counter = 0;
    wxString remote_port;
    wxSocketServer* remote_server = nullptr;
    wxString remote_server_error;  // why it does not listen; empty when it does
    wxSocketBase* last_remote_client =
        nullptr;  // whose request came last; answers go by each request's own sender
    // Transaction id of the last frame written to the GSM module socket (-1 when it had none): while
    // the request is in flight, bytes that begin with it are its answer.
    int gsm_sent_transaction = -1;
    // Registers whose values the log never shows (a charge controller's APN password).
    register_span secret_registers;
    bool in_frame = false;
    uint16_t rx_count = 0;
    // The answer timer found an answer on its way: it is collected to its end, but not past
    // `late_deadline`.
    bool answer_late = false;
    std::chrono::steady_clock::time_point late_deadline;
    // How long an answer that has begun when the answer timer fires may still take: on a serial line the
    // longest answer to the request in flight on the bus and one receive poll, on a network link
    // `network_late_answer_ms`. Set by every send.
    int late_answer_ms = 0;
    // The request sent last timed out: it has been reported as failed, so an answer to it that still
    // comes is not taken. Cleared by the next send.
    bool request_timed_out = false;
    // Counts the requests sent, so that a check can tell whether the request it began with is still
    // the one in flight.
    unsigned long request_serial = 0;
    RequestQueue remote_queue;
    std::unique_ptr<wxTimer> answer_timer;
    std::unique_ptr<wxTimer> receive_timer;
    // One per link object, so answers of two devices never mix.
    unsigned char receive_buffer[1024] = {};

  protected:
    // Log helpers: the device's name and ": " before the text, or the text alone.
    void log_line(const wxString& text);
    void log_text(const wxString& text);
    // Logs what `check` found wrong with an answer (`protocol_error` for a protocol id other than 0) and
    // takes a stored or confirmed one as a good answer.
    void report_answer(const answer_check& check, const char* protocol_error = "");
    void log_transaction_mismatch(uint16_t id);
    // Forgets a socket that is about to go away wherever an answer could still be sent to it; an
    // answer still awaited for it is then dropped.
    void forget_socket(wxSocketBase* socket);
    // Releases timers, sockets and ports; safe to call more than once.
    void release_link();
    // Sends a request taken from a remote client or the Orvex Server: unit id replaced by the bus id
    // on RTU links, the whole Modbus TCP request on GSM links.
    bool send_remote_request(unsigned char* request, int length, wxSocketBase* reply_to);
    // The devices whose gateway is this one, in creation order.
    std::vector<device*> devices_behind();
    // This link and every other that reaches the same devices: on the same serial line or converter
    // (or one that cannot be told apart from it without a name server), or on the same GSM module (its
    // own device and those that name it as gateway).
    std::vector<modbus*> links_reached();

  private:
    bool shares_line_with(modbus& other);
    // The devices the link reaches and the request sent last, as the frame log places frames by them.
    link_view log_view();
    void create_port();
    void setup_remote_server();
    void close_remote_server();
    bool send_rtu(unsigned char* frame, uint16_t length);
    bool send_gsm(const unsigned char* frame, uint16_t length);
    bool send_via_gateway(const unsigned char* frame, uint16_t length);
    void end_rtu_answer();
    // The collection of an answer found by the answer timer ends: a valid frame is taken, anything else
    // times out.
    void end_late_answer();
    // What an answer timeout does: the device offline, its request and port given up.
    void time_out();
    // The answer timer found an answer begun: from now on it has `late_answer_ms` to complete.
    void begin_late_answer();
    // Milliseconds left of that time (0 or less once it is over).
    int late_time_left_ms() const;
    // The bound of `late_answer_ms` on a serial line for an RTU request frame of `length` bytes
    // (slave address first, without CRC).
    static int serial_late_answer_ms(const unsigned char* frame, int length);
    // The answer timer fired: what the port or the module socket already holds counts as in time. True
    // when the request does not time out (its answer was taken, or it is still arriving).
    bool answer_goes_on();
    bool rtu_answer_goes_on();
    bool gsm_answer_goes_on();
    // Reads what the port holds behind the bytes collected; the number read.
    int read_rtu_bytes();
    // The socket that carries this device's GSM frames: its own module's, or its gateway's.
    wxSocketBase* module_socket();
    void read_remote_request(wxSocketBase* sock);

    std::vector<wxSocketBase*> remote_clients;  // accepted client sockets, destroyed with the link
    // Stands in for a requester whose connection went while its answer was awaited: the answer is
    // still taken for a forwarded one (never parsed as the device's own) but written nowhere.
    std::unique_ptr<wxSocketClient> lost_requester;
    // The request sent last, for placing its answer in the log, and whether an answer to it came.
    request_record sent_record;
    bool sent_answered = false;
    bool sending = false;  // inside send_frame (a TCP converter open runs the event loop)
    const link_options options_;
    static int ports_opening;

    wxDECLARE_EVENT_TABLE();
};
