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
    log_line("FORWARDING DATA: " +
             frame_log_text(frame, static_cast<size_t>(length), frame_form::tcp, frame_role::answer) + "\n");
    forward_tcp_answer(frame, length);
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
    const answer_check check = check_rtu_answer(pending_request, frame, length, image, register_count);
    report_answer(check);
    return check.reached_function();
}

bool device::take_tcp_answer(const unsigned char* frame, int length, const char* protocol_error,
                             uint16_t* image, int register_count) {
    if (request_timed_out) {
        // An answer (or its rest) that came after its request timed out: the request was reported as
        // failed and the device as offline; taking it now would say the opposite.
        log_line("MODBUS SERVER: ANSWER AFTER TIMEOUT, FRAME IGNORED\n");
        return false;
    }
    if (ignore_next_answer) {
        ignore_next_answer = false;
        return false;
    }
    const answer_check check =
        check_tcp_answer(pending_request, bus_id, frame, length, image, register_count);
    report_answer(check, protocol_error);
    return check.reached_function();
}
