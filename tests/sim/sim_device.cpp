/*
 * Stands in for a device model. A request sends a read and puts the follow-up in next_step. Each
 * answer that reaches the parsers is copied into parsed, dispatched by function code and then runs
 * next_step. Parameters lead to autopoll, autopoll leads to save_data, and save_data ends the
 * chain.
 */
#include "sim/sim_device.h"

namespace quillet_sim {

sim_device::sim_device(wxWindow* main, wxTextCtrl* log, const wxString& device_name, int kind,
                       const wxString& port, int bus, const wxString& ip, int dest,
                       const link_options& options)
    : device(log, kind, ip, dest, options) {
    name = device_name;
    main_frame = main;
    com_port = port;
    bus_id = bus;
    report_remote_server();
}

sim_device::~sim_device() {
    log_line("Deleting Device...");
    release_link();
    log_text("ok!\n");
}

void sim_device::run_next_step() {
    if (next_step) {
        // Assigning next_step inside the step would otherwise destroy the function that is still
        // running; the copy keeps it alive until it returns.
        auto step = next_step;  // the step may set the next one
        step();
    }
}

void sim_device::dispatch(const unsigned char* pdu, int length) {
    if (pdu[0] == 3) {
        parse_holding_registers(image.data(), pdu, length);
    } else if (pdu[0] == 16) {
        parse_write_multiple_registers(pdu);
    } else {
        log_line("MODBUS ERROR: Unknown function code in received modbus frame. Function code: ");
        log_text(wxString(static_cast<wxChar>(pdu[0])));
        log_text("\n");
    }
}

void sim_device::parse_rtu_frame(const unsigned char* frame, unsigned char length) {
    if (reply_socket) {
        forward_with_header(frame, length);
        return;
    }
    if (ignore_next_answer) {
        ignore_next_answer = false;
        return;
    }
    parsed.emplace_back(frame, frame + length);
    // frame + 1 skips the bus address byte, so dispatch sees the function code first.
    dispatch(frame + 1, length);
    run_next_step();
}

void sim_device::parse_tcp_frame(const unsigned char* frame, int length) {
    if (pass_to_requester(frame, length)) {
        return;
    }
    if (reply_socket) {
        forward_unchanged(frame, length);
        return;
    }
    if (request_timed_out) {
        log_line("MODBUS SERVER: ANSWER AFTER TIMEOUT, FRAME IGNORED\n");
        return;
    }
    if (ignore_next_answer) {
        ignore_next_answer = false;
        return;
    }
    // The transaction id is the first two bytes, high byte first: 0x12 0x34 gives 0x1234. A frame
    // of fewer than 8 bytes carries no function code.
    if (length < 8 || !check_transaction_id(static_cast<uint16_t>(frame[0] << 8 | frame[1]))) {
        return;
    }
    parsed.emplace_back(frame, frame + length);
    // frame + 7 skips the Modbus TCP header: transaction id, protocol id, length and unit id.
    dispatch(frame + 7, length);
    run_next_step();
}

void sim_device::request_autopoll() {
    if (is_busy()) {
        return;
    }
    log_line("Request Autopoll Data (1/1)\n");
    read_holding_registers(static_cast<uint8_t>(bus_id), 0, static_cast<uint16_t>(poll_count));
    next_step = [this] { save_data(); };
}

void sim_device::request_parameters() {
    if (is_busy()) {
        return;
    }
    log_line("Request Parameter (1/1)\n");
    read_holding_registers(static_cast<uint8_t>(bus_id), 100, 10);
    next_step = [this] { request_autopoll(); };
}

void sim_device::save_data() {
    // Cleared first, so a failed answer also ends the chain.
    next_step = nullptr;
    if (!answer_ok) {
        return;
    }
    ++saved;
    set_online(true);
    request_display_update(false);
}

}  // namespace quillet_sim
