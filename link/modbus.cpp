// The link engine: ports, sending a frame, the RTU receive poll and the answer timeout.
#include "link/modbus.h"

#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "link/device.h"
#include "link/tcpport.h"
#include "platform/ctb/serport.h"

int g_next_remote_port = 502;
int modbus::ports_opening = 0;

namespace {

// Every link object alive, so that none keeps pointing at a gateway or requester that is gone.
std::vector<modbus*>& live_links() {
    static std::vector<modbus*> links;
    return links;
}

// An RTU frame and its CRC must fit the 8-bit lengths of the frame functions.
constexpr uint16_t max_rtu_frame = 253;

// Two names of one serial line: the same path, or two that lead to the same device (a udev or by-id
// name and the tty).
bool same_serial_line(const wxString& a, const wxString& b) {
    if (a == b) {
        return true;
    }
    char* real_a = ::realpath(a.mb_str(wxConvLocal), nullptr);
    char* real_b = ::realpath(b.mb_str(wxConvLocal), nullptr);
    const bool same = real_a && real_b && std::strcmp(real_a, real_b) == 0;
    std::free(real_a);
    std::free(real_b);
    return same;
}

}  // namespace

wxBEGIN_EVENT_TABLE(modbus, wxFrame) EVT_SOCKET(ID_MODBUS_REMOTE_SERVER, modbus::on_remote_server_event)
    EVT_SOCKET(ID_MODBUS_REMOTE_CLIENT, modbus::on_remote_client_event) wxEND_EVENT_TABLE()

        modbus::modbus(wxTextCtrl* log, int kind, const wxString& address, int port,
                       const link_options& options)
    : log_ctrl(log), interface_kind(kind), dest_ip(address), dest_port(port), options_(options) {
    answer_timer = std::make_unique<wxTimer>(this, ID_MODBUS_ANSWER_TIMER);
    receive_timer = std::make_unique<wxTimer>(this, ID_MODBUS_RECEIVE_TIMER);
    Bind(wxEVT_TIMER, &modbus::on_answer_timeout, this, ID_MODBUS_ANSWER_TIMER);
    Bind(wxEVT_TIMER, &modbus::on_receive_timer, this, ID_MODBUS_RECEIVE_TIMER);
    setup_remote_server();
    create_port();
    live_links().push_back(this);
}

modbus::~modbus() {
    release_link();
    auto& links = live_links();
    links.erase(std::remove(links.begin(), links.end(), this), links.end());
}

void modbus::release_link() {
    if (answer_timer) {
        answer_timer->Stop();
        Unbind(wxEVT_TIMER, &modbus::on_answer_timeout, this, ID_MODBUS_ANSWER_TIMER);
        answer_timer.reset();
    }
    if (receive_timer) {
        receive_timer->Stop();
        Unbind(wxEVT_TIMER, &modbus::on_receive_timer, this, ID_MODBUS_RECEIVE_TIMER);
        receive_timer.reset();
    }
    for (modbus* other : live_links()) {
        if (other->gateway == this) {
            other->gateway = nullptr;
        }
        if (other->requester == this) {
            other->requester = nullptr;
        }
    }
    close_remote_server();
    reply_socket = nullptr;
    if (gsm_socket) {
        gsm_socket->Notify(false);
        gsm_socket->Destroy();
        gsm_socket = nullptr;
    }
    if (current_port) {
        current_port->Close();
        current_port = nullptr;
    }
    tcp_port.reset();
    serial_port.reset();
}

void modbus::close_remote_server() {
    remote_queue.clear();  // first: nothing to report per client below
    for (wxSocketBase* client : remote_clients) {
        forget_socket(client);
        client->Notify(false);
        client->Destroy();
    }
    remote_clients.clear();
    last_remote_client = nullptr;
    if (remote_server) {
        remote_server->Notify(false);
        remote_server->Destroy();
        remote_server = nullptr;
    }
}

void modbus::stop_remote_service() {
    close_remote_server();
}

int modbus::answer_timeout_ms() const {
    return interface_kind == IF_TCP_SERVER ? options_.gsm_answer_timeout_ms : rtu_answer_timeout_ms;
}

void modbus::log_line(const wxString& text) {
    if (log_ctrl) {
        log_ctrl->AppendText(get_name() + ": ");
        log_ctrl->AppendText(text);
    }
}

void modbus::log_text(const wxString& text) {
    if (log_ctrl) {
        log_ctrl->AppendText(text);
    }
}

void modbus::forget_socket(wxSocketBase* socket) {
    if (!socket) {
        return;
    }
    if (reply_socket == socket) {
        if (!lost_requester) {
            lost_requester = std::make_unique<wxSocketClient>();
        }
        reply_socket = lost_requester.get();
    }
    if (last_remote_client == socket) {
        last_remote_client = nullptr;
    }
    const int dropped = remote_queue.drop_sender(socket);
    if (dropped > 0) {
        log_line(wxString::Format("MODBUS REMOTE SERVER: Client gone, %d waiting request%s dropped\n",
                                  dropped, dropped == 1 ? "" : "s"));
    }
}

void modbus::create_port() {
    if (interface_kind == IF_COM) {
        serial_port = std::make_unique<ctb::SerialPort>();
        current_port = serial_port.get();
    } else if (interface_kind == IF_TCP_CLIENT) {
        // Its defaults are never used: the converter's address comes with each open.
        tcp_port = std::make_unique<ctb::TcpPort>();
        current_port = tcp_port.get();
    }
}

void modbus::set_interface(int kind) {
    if (current_port) {
        current_port->Close();
        current_port = nullptr;
    }
    tcp_port.reset();
    serial_port.reset();
    interface_kind = kind;
    create_port();
}

std::vector<device*> modbus::devices_behind() {
    std::vector<device*> behind;
    for (modbus* other : live_links()) {
        if (other != this && static_cast<modbus*>(other->gateway) == this) {
            behind.push_back(static_cast<device*>(other));
        }
    }
    return behind;
}

std::vector<modbus*> modbus::links_reached() {
    std::vector<modbus*> reached{this};
    for (modbus* other : live_links()) {
        if (other != this && shares_line_with(*other)) {
            reached.push_back(other);
        }
    }
    return reached;
}

bool modbus::shares_line_with(modbus& other) {
    if (other.interface_kind != interface_kind) {
        return false;
    }
    switch (interface_kind) {
        case IF_COM:
            return same_serial_line(com_port, other.com_port);
        case IF_TCP_CLIENT: {
            // Where a name's address is not known without a name server, the two count as one line:
            // the log then hides what a charge controller on the other link may say.
            const ctb::converter_match match =
                ctb::same_converter(std::string(dest_ip.mb_str(wxConvLocal)), dest_port,
                                    std::string(other.dest_ip.mb_str(wxConvLocal)), other.dest_port);
            return match != ctb::converter_match::different;
        }
        case IF_TCP_SERVER: {
            // A module is named by the device that owns it.
            const wxString module = gateway_name.empty() ? get_name() : gateway_name;
            return module == (other.gateway_name.empty() ? other.get_name() : other.gateway_name);
        }
        default:
            return false;
    }
}

bool modbus::is_busy() {
    // Only one level is followed: a gateway that names a gateway of its own (or itself) is not
    // looked through.
    if (interface_kind == IF_TCP_SERVER && !gateway_name.empty() && gateway &&
        static_cast<modbus*>(gateway) != this) {
        return static_cast<modbus*>(gateway)->busy;
    }
    return busy;
}

bool modbus::send_frame(unsigned char* frame, uint16_t length, device* req) {
    // A converter open runs the event loop; a send reached from there must not disturb this one.
    if (sending) {
        return false;
    }
    requester = req;
    switch (interface_kind) {
        case IF_COM:
        case IF_TCP_CLIENT:
            return send_rtu(frame, length);
        case IF_TCP_SERVER:
            return gateway_name.empty() ? send_gsm(frame, length) : send_via_gateway(frame, length);
        default:
            return false;
    }
}

bool modbus::send_rtu(unsigned char* frame, uint16_t length) {
    const bool com = interface_kind == IF_COM;
    const wxString layer = com ? "COM: " : "MODBUS CLIENT: ";
    if (!current_port) {
        log_line(wxString());
        wxMessageBox(layer + "NO COMMUNICATION POINTER (SERIAL)", "Message", wxOK | wxCENTRE);
        return false;
    }
    if (length > max_rtu_frame) {
        log_line(layer + "FRAME TOO LONG, NOT SENT\n");
        return false;
    }
    if (current_port->IsOpen() != 1) {
        // Busy while the port opens, so that polls and remote requests arriving meanwhile wait.
        const bool was_busy = busy;
        busy = true;
        sending = true;
        ++ports_opening;
        if (com) {
            serial_port->Open(com_port.mb_str(wxConvLocal), 19200, "8E1", ctb::NoFlowControl);
        } else {
            tcp_port->open(dest_ip.mb_str(wxConvLocal), dest_port, 1);
        }
        --ports_opening;
        sending = false;
        busy = was_busy;
    }
    if (!current_port || current_port->IsOpen() != 1) {
        const wxString where = com ? com_port : wxString::Format("%s:%d", dest_ip, dest_port);
        const std::string reason = current_port ? current_port->OpenErrorText() : std::string();
        log_line(layer + "ERROR OPENING COM CHANNEL " + where + ": " + wxString(reason.c_str(), wxConvLocal) +
                 "\n");
        // The device cannot be reached: a failed request, as if its answer had not come.
        answer_ok = false;
        set_online(false);
        return false;
    }
    log_line(layer + "TX ");
    const int total = append_crc(frame, length);
    log_text(frame_log_text(frame, static_cast<size_t>(total), frame_form::rtu, frame_role::request_sent));
    log_text("\n");
    // Drop stale input so that it cannot be taken for the answer.
    char scratch[255];
    for (int round = 0; round < 16 && current_port->Read(scratch, sizeof scratch) == sizeof scratch;
         ++round) {
    }
    in_frame = false;
    rx_count = 0;
    answer_late = false;
    // A converter passes the bus's answer on in network pieces, not at the bus's pace.
    late_answer_ms = com ? serial_late_answer_ms(frame, total - 2) : network_late_answer_ms;
    current_port->Writev(reinterpret_cast<const char*>(frame), static_cast<size_t>(total), 100);
    answer_timer->StartOnce(rtu_answer_timeout_ms);
    receive_timer->StartOnce(receive_poll_ms);
    ++request_serial;
    request_timed_out = false;
    busy = true;
    return true;
}

bool modbus::send_gsm(const unsigned char* frame, uint16_t length) {
    if (!gsm_socket || !gsm_socket->IsConnected()) {
        log_line("MODBUS SERVER: COMMUNICATION CHANNEL NOT OPEN...\n");
        return false;
    }
    log_line("MODBUS SERVER: TX ");
    log_text(frame_log_text(frame, length, frame_form::tcp, frame_role::request_sent));
    log_text("\r");
    gsm_socket->Discard();
    gsm_sent_transaction = length >= 2 ? frame[0] << 8 | frame[1] : -1;
    gsm_socket->Write(frame, length);
    answer_late = false;
    late_answer_ms = network_late_answer_ms;
    answer_timer->StartOnce(options_.gsm_answer_timeout_ms);
    ++request_serial;
    request_timed_out = false;
    busy = true;
    return true;
}

bool modbus::send_via_gateway(const unsigned char* frame, uint16_t length) {
    modbus* gw = gateway;
    if (!gw || gw == this || !gw->gsm_socket || !gw->gsm_socket->IsConnected()) {
        log_line("MODBUS SERVER: GATEWAY COMMUNICATION CHANNEL NOT OPEN...\n");
        return false;
    }
    log_line("MODBUS SERVER: TX VIA GATEWAY ");
    log_text("GATEWAY: ");
    // The gateway writes on its own module socket; its own gateway setting is not followed.
    gw->requester = static_cast<device*>(this);
    gw->send_gsm(frame, length);
    answer_late = false;
    late_answer_ms = network_late_answer_ms;
    answer_timer->StartOnce(options_.gsm_answer_timeout_ms);
    ++request_serial;
    request_timed_out = false;
    busy = true;
    return true;
}

void modbus::on_receive_timer(wxTimerEvent&) {
    if (!current_port || current_port->IsOpen() != 1) {
        if (answer_late) {
            end_late_answer();  // no answer timer is left to end it: the line went, what came is all
        }
        return;
    }
    const int got = read_rtu_bytes();
    if (got > 0 && !in_frame) {
        in_frame = true;
        receive_timer->StartOnce(receive_poll_ms);
        log_line("COM: FRAME START DETECTED\n");
    } else if (answer_late) {
        const int left = late_time_left_ms();
        if (got > 0 && rtu_answer_complete(pending_request, receive_buffer, rx_count)) {
            end_rtu_answer();
        } else if (got == 0 || left <= 0) {
            end_late_answer();
        } else {
            receive_timer->StartOnce(std::min(left, receive_poll_ms));
            log_line("COM: Wait for data...\n");
        }
    } else if (got > 0 || !in_frame) {
        receive_timer->StartOnce(receive_poll_ms);
        log_line("COM: Wait for data...\n");
    } else {
        end_rtu_answer();  // a whole poll period without new bytes ends the answer
    }
}

int modbus::read_rtu_bytes() {
    const int space = static_cast<int>(sizeof receive_buffer) - 1 - rx_count;
    if (space <= 0) {
        return 0;
    }
    const int got = current_port->Readv(reinterpret_cast<char*>(receive_buffer) + rx_count,
                                        static_cast<size_t>(space), 0);
    if (got <= 0) {
        return 0;
    }
    rx_count = static_cast<uint16_t>(rx_count + got);
    return got;
}

void modbus::end_rtu_answer() {
    // The answer timer stops first, so that a request sent while the answer is handled below runs
    // with its own timeout.
    answer_timer->Stop();
    receive_timer->Stop();
    if (current_port) {
        current_port->Close();
    }
    busy = false;
    const int count = rx_count;
    rx_count = 0;
    in_frame = false;
    answer_late = false;
    log_line("COM: ");
    log_text(frame_log_text(receive_buffer, static_cast<size_t>(count), frame_form::rtu, frame_role::answer));
    log_text("\n");
    const rtu_receipt receipt = check_rtu_receipt(receive_buffer, count);
    if (receipt == rtu_receipt::too_long) {
        // Beyond the 8-bit lengths of the frame functions: never handled in part.
        log_line("COM: FRAME TOO LONG, FRAME IGNORED\n");
    } else if (receipt == rtu_receipt::bad_crc) {
        log_line("COM: INVALID CRC, FRAME IGNORED\n");
    } else {
        unsigned char frame[256] = {};
        std::copy(receive_buffer, receive_buffer + count, frame);
        parse_rtu_frame(frame, static_cast<unsigned char>(count));
    }
    send_buffered();
}

void modbus::end_late_answer() {
    const rtu_receipt receipt = check_rtu_receipt(receive_buffer, rx_count);
    if (receipt == rtu_receipt::accepted) {
        end_rtu_answer();
        return;
    }
    // Noise, or an answer that did not come whole in the time it takes: no answer in time.
    log_line("COM: ");
    log_text(frame_log_text(receive_buffer, rx_count, frame_form::rtu, frame_role::answer));
    log_text("\n");
    log_line(receipt == rtu_receipt::too_long ? "COM: FRAME TOO LONG, FRAME IGNORED\n"
                                              : "COM: INVALID CRC, FRAME IGNORED\n");
    time_out();
}

void modbus::begin_late_answer() {
    answer_late = true;
    late_deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(late_answer_ms);
}

int modbus::late_time_left_ms() const {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(late_deadline -
                                                                            std::chrono::steady_clock::now());
    return static_cast<int>(left.count());
}

int modbus::serial_late_answer_ms(const unsigned char* frame, int length) {
    constexpr int address_and_crc = 3;
    const int pdu = length > 1 ? longest_answer_pdu(frame + 1, length - 1) : longest_answer_pdu(frame, 0);
    return bus_time_ms(address_and_crc + pdu) + receive_poll_ms;
}

bool modbus::answer_goes_on() {
    switch (interface_kind) {
        case IF_COM:
        case IF_TCP_CLIENT:
            return rtu_answer_goes_on();
        case IF_TCP_SERVER:
            return gsm_answer_goes_on();
        default:
            return false;
    }
}

bool modbus::rtu_answer_goes_on() {
    // A busy machine may run this timer late, and before the receive poll that is due as well.
    if (current_port && current_port->IsOpen() == 1 && read_rtu_bytes() > 0 && !in_frame) {
        in_frame = true;
        log_line("COM: FRAME START DETECTED\n");
    }
    if (rx_count == 0) {
        return false;
    }
    if (rtu_answer_complete(pending_request, receive_buffer, rx_count)) {
        end_rtu_answer();
        return true;
    }
    // Begun in time: the receive poll collects the rest, up to a poll period of silence, but no longer
    // than `late_answer_ms`: a noisy line is never quiet.
    begin_late_answer();
    receive_timer->StartOnce(std::max(1, std::min(late_time_left_ms(), receive_poll_ms)));
    return true;
}

bool modbus::gsm_answer_goes_on() {
    wxSocketBase* socket = module_socket();
    if (!socket) {
        return false;
    }
    // The main window reads module sockets; their input events may still wait behind this timer.
    const unsigned long serial = request_serial;
    const long held = static_cast<device*>(this)->take_module_input(socket);
    if (request_serial != serial || !busy) {
        return true;  // the answer was there and has been taken
    }
    if (held > 0) {
        // Begun in time: the main window completes it, or drops it after its frame time. Until then
        // the timer only looks again, for one frame time at most: bytes that keep trickling in never
        // hold the request for good.
        if (!answer_late) {
            begin_late_answer();
        }
        const int left = late_time_left_ms();
        if (left > 0) {
            answer_timer->StartOnce(std::min(left, receive_poll_ms));
            return true;
        }
    }
    return false;
}

wxSocketBase* modbus::module_socket() {
    if (gateway_name.empty()) {
        return gsm_socket;
    }
    modbus* gw = gateway;
    return gw && gw != this ? gw->gsm_socket : nullptr;
}

void modbus::on_answer_timeout(wxTimerEvent&) {
    if (answer_goes_on()) {
        return;
    }
    time_out();
}

void modbus::time_out() {
    set_online(false);
    log_line(_("COM: ANSWER TIMEOUT\n"));
    answer_ok = false;
    answer_timer->Stop();
    answer_late = false;
    if (interface_kind == IF_TCP_CLIENT || interface_kind == IF_COM) {
        receive_timer->Stop();
        in_frame = false;
        rx_count = 0;
        if (current_port && current_port->IsOpen()) {
            current_port->Close();
        }
    }
    busy = false;
    reply_socket = nullptr;  // a late answer must not reach the requester of this one
    request_timed_out = true;
}
