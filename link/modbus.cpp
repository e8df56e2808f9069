#include "link/modbus.h"

#include "link/device.h"
#include "link/tcpport.h"
#include "platform/ctb/serport.h"

int g_next_remote_port = 502;
int modbus::gsm_answer_timeout_ms = 20000;

wxBEGIN_EVENT_TABLE(modbus, wxFrame) EVT_SOCKET(ID_MODBUS_REMOTE_SERVER, modbus::on_remote_server_event)
    EVT_SOCKET(ID_MODBUS_REMOTE_CLIENT, modbus::on_remote_client_event) wxEND_EVENT_TABLE()

        modbus::modbus(wxTextCtrl* log, int kind, const wxString& address, int port)
    : log_ctrl(log), interface_kind(kind), dest_ip(address), dest_port(port) {}

modbus::~modbus() {
    release_link();
}

void modbus::release_link() {}
void modbus::log_line(const wxString& text) {}
void modbus::log_text(const wxString& text) {}
void modbus::forget_socket(wxSocketBase* socket) {}
bool modbus::send_remote_request(unsigned char* request, int length, wxSocketBase* reply_to) {
    return false;
}
void modbus::read_holding_registers(uint8_t slave, uint16_t start, uint16_t count) {}
void modbus::write_multiple_registers(uint8_t slave, uint16_t start, uint16_t count, const uint16_t* values) {
}
void modbus::parse_holding_registers(uint16_t* image, const unsigned char* answer, int length) {}
void modbus::parse_write_multiple_registers(const unsigned char* answer) {}
bool modbus::check_transaction_id(uint16_t id) {
    return id == pending_request.transaction_id;
}
void modbus::forward_answer(const unsigned char* frame, int length, wxSocketBase* socket) {}
void modbus::forward_tcp_answer(const unsigned char* frame, int length) {}
bool modbus::send_frame(unsigned char* frame, uint16_t length, device* req) {
    return false;
}
bool modbus::is_busy() {
    return busy;
}
void modbus::set_interface(int kind) {
    interface_kind = kind;
}
void modbus::on_answer_timeout(wxTimerEvent& event) {}
void modbus::on_receive_timer(wxTimerEvent& event) {}
void modbus::on_remote_server_event(wxSocketEvent& event) {}
void modbus::on_remote_client_event(wxSocketEvent& event) {}
void modbus::create_port() {}
void modbus::setup_remote_server() {}
bool modbus::send_rtu(unsigned char* frame, uint16_t length) {
    return false;
}
bool modbus::send_gsm(const unsigned char* frame, uint16_t length) {
    return false;
}
bool modbus::send_via_gateway(const unsigned char* frame, uint16_t length) {
    return false;
}
void modbus::end_rtu_answer() {}
void modbus::read_remote_request(wxSocketBase* sock) {}

uint16_t crc16(const unsigned char* data, unsigned char length) {
    return 0xFFFF;
}
int check_crc(const unsigned char* frame, int length) {
    return -1;
}
int append_crc(unsigned char* frame, int length) {
    return length + 2;
}
wxString hex_dump(const unsigned char* data, unsigned char length) {
    return hex_text(data, length);
}
wxString hex_text(const unsigned char* data, size_t length) {
    return wxString();
}
std::vector<unsigned char> hex_to_bytes(const wxString& text) {
    return {};
}
bool RequestQueue::store(const unsigned char* bytes, int length) {
    return false;
}
int RequestQueue::take(unsigned char* out) {
    return -1;
}
