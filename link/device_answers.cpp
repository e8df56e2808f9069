// The pieces of answer handling that both device models share. Each model's parse_rtu_frame and
// parse_tcp_frame put them together with what is its own (texts, forwarding rules, next step).
#include "link/device.h"

bool device::pass_to_requester(const unsigned char* frame, int length) {
    if (!requester || requester == this) {
        return false;
    }
    device* behind = requester;
    behind->answer_timer->Stop();
    behind->busy = false;
    behind->parse_tcp_frame(frame, length);
    return true;
}

void device::forward_with_header(const unsigned char* frame, int length) {
    log_line("ADD MBAP HEADER AND FORWARD DATA: ");
    forward_answer(frame, length, reply_socket);
}

void device::forward_unchanged(const unsigned char* frame, int length) {
    log_line("FORWARDING DATA: " + hex_text(frame, static_cast<size_t>(length)) + "\n");
    forward_tcp_answer(frame, length);
}

// `answer` points to the function code; `available` counts it and the data bytes behind it. Frames
// too short for what they announce are refused before any parser reads them.
void device::dispatch_answer(const unsigned char* answer, int available, uint16_t* image,
                             int register_count) {
    switch (answer[0]) {
        case 3: {
            const PendingRequest& p = pending_request;
            const bool fits = available >= 2 && available >= 2 + answer[1] &&
                              p.start_register + p.register_count <= register_count;
            if (!fits) {
                log_line("Error: Wrong number of bytes (in function parse_holding_registers).\n");
                break;
            }
            parse_holding_registers(image, answer, available);
            break;
        }
        case 16:
            if (available < 5) {
                log_line("MODBUS ERROR: UNEXPECTED BYTE COUNT\n");
                break;
            }
            parse_write_multiple_registers(answer);
            break;
        default:
            log_line("MODBUS ERROR: Unknown function code in received modbus frame. Function code: ");
            log_text(wxString(wxUniChar(static_cast<unsigned>(answer[0]))));
            log_text("\n");
            break;
    }
}

bool device::take_rtu_answer(const unsigned char* frame, unsigned char length, uint16_t* image,
                             int register_count) {
    if (reply_socket) {
        forward_with_header(frame, length);
        return false;
    }
    if (ignore_next_answer) {
        ignore_next_answer = false;
        return false;
    }
    if (length < 2) {
        return false;
    }
    // Every slave on the bus hears the request; an answer from another address is not this
    // device's data (refused as a Modbus TCP answer with another unit id is).
    if (frame[0] != pending_request.slave_id) {
        log_line("MODBUS ERROR: BUS ID ERROR\n");
        return false;
    }
    dispatch_answer(frame + 1, length - 3, image, register_count);  // without slave address and CRC
    return true;
}

bool device::take_tcp_answer(const unsigned char* frame, int length, const char* protocol_error,
                             uint16_t* image, int register_count) {
    if (ignore_next_answer) {
        ignore_next_answer = false;
        return false;
    }
    if (length < 8) {
        log_line("MODBUS ERROR: UNEXPECTED BYTE COUNT\n");
        return false;
    }
    const uint16_t transaction = static_cast<uint16_t>(frame[0] << 8 | frame[1]);
    const uint16_t protocol = static_cast<uint16_t>(frame[2] << 8 | frame[3]);
    const int length_field = frame[4] << 8 | frame[5];
    if (protocol != 0) {
        log_line(protocol_error);
        return false;
    }
    if (frame[6] != bus_id) {
        log_line("MODBUS ERROR: BUS ID ERROR\n");
        return false;
    }
    if (!check_transaction_id(transaction)) {
        log_line("MODBUS ERROR: WRONG TRANSACTION IDENTIFIER \r");
        return false;
    }
    if (length_field != pending_request.expected_length || length < 6 + length_field) {
        log_line("MODBUS ERROR: UNEXPECTED BYTE COUNT\n");
        return false;
    }
    dispatch_answer(frame + 7, length_field - 1, image, register_count);
    return true;
}
