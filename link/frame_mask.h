// The hex text of a frame for the log, with the data bytes of secret registers hidden. Plain C++ over
// byte arrays: which bytes carry which registers follows from the frame and the request it answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Registers first to first + count - 1; none when count is 0.
struct register_span {
    int first = 0;
    int count = 0;

    bool holds(int reg) const { return reg >= first && reg < first + count; }
};

// RTU: slave address first, CRC at the end. TCP: the MBAP header first, no CRC.
enum class frame_form { rtu, tcp };

// Requests carry their own register numbers; an answer's data is placed by the request it answers.
enum class frame_role { request_sent, request_received, answer };

// The registers a request names: start and count of a function 3 or 16 request, the register of a
// function 6 request; none for any other function or a frame too short to tell.
register_span asked_registers(const unsigned char* frame, size_t length, frame_form form);

// "%02X " per byte without the trailing blank, except that each data byte of a register in `secret`
// shows as "**": the values of a function 16 request and of a function 6 request or echo, placed by
// the frame's own register field, and the data of a function 3 answer, placed from the first
// register of `asked`. Headers, counts, CRC and every other frame are shown as they are.
std::string masked_hex_text(const unsigned char* frame, size_t length, frame_form form, frame_role role,
                            register_span asked, register_span secret);

// A device that a link reaches: the unit id it answers to and the registers the log never shows.
struct reachable_device {
    int unit = 0;
    register_span secret;
};

// An earlier request of a link whose answer the log has not placed: that answer may still come, late,
// while the link waits for a later one.
struct unplaced_request {
    int transaction = -1;
    int unit = 0;
    int function = 0;
    int answer_bytes = -1;  // the byte count of a read's answer; -1 for other functions
    int waited_ms = 0;      // how long the link has waited for answers since it went out
};

// The request a link sent last, as far as the answer to it is placed by it.
struct request_record {
    bool known = false;
    int transaction = -1;  // Modbus TCP: its transaction id
    int unit = 0;
    int function = 0;
    register_span asked;
    // An earlier request got no answer that the log could place: that answer may still come and would
    // look like this one's (the same unit, function, byte count and, over TCP, transaction id).
    bool after_unanswered = false;
    // When it went out and when the first answer to it came (-1: none yet), on the link's clock in ms.
    long long sent_ms = 0;
    long long answer_ms = -1;
    // The earlier requests whose answers may still come, the youngest of each kind.
    std::vector<unplaced_request> unplaced{};
};

// The pace of a link as far as late answers go, in the time the link waits for answers: a request
// without an answer waited at least `timeout_ms`; one request's wait counts no more than
// `longest_wait_ms`; the answer of a request may still come until the link has waited `late_window_ms`
// since it went out. All 0: no time passes, every earlier request stays one whose answer may come.
struct answer_pace {
    int timeout_ms = 0;
    int longest_wait_ms = 0;
    int late_window_ms = 0;
};

// What the log knows of the link a frame goes over.
struct link_view {
    // Every device the link can reach: on a bus the devices on the same line, on a GSM module the
    // module's device and those behind it.
    std::vector<reachable_device> devices;
    // An RTU link puts its device's bus id into a request it received: that unit is addressed,
    // whatever unit id the request names. -1 where the unit id goes on as it stands.
    int received_for = -1;
    request_record sent;
};

// The record of a request sent at `now_ms`, for placing its answer. `previous` is the request sent before
// it on the link, `previous_answered` whether an answer to that one was placed (`note_answer`).
request_record record_of_request(const unsigned char* frame, size_t length, frame_form form,
                                 const request_record& previous, bool previous_answered,
                                 const answer_pace& pace = {}, long long now_ms = 0);

// Whether an answer has the unit id, function (or its exception) and, for a read, the byte count of the
// request `sent`, over TCP also its transaction id, in a frame that holds (an RTU CRC, a Modbus TCP
// header that gives its length).
bool answers_request(const unsigned char* frame, size_t length, frame_form form, const request_record& sent);

// Whether an answer is the one to `sent` for certain: it answers it, and it cannot be the late answer of
// an earlier request whose answer may still come.
bool answer_placed(const unsigned char* frame, size_t length, frame_form form, const request_record& sent);

// An answer came at `now_ms` while `sent` was the request sent last: its wait ends, and when the answer
// is placed, so is the request; the earlier ones then get no answer any more (a link's answers come in
// the order of its requests). True when the answer was placed.
bool note_answer(request_record& sent, const unsigned char* frame, size_t length, frame_form form,
                 long long now_ms);

// The log text of a frame on a link. A frame placed for certain (an RTU frame's CRC holds; an answer
// is placed by `answer_placed` for the request sent last; a frame for a device with secret registers has
// function 3, 6 or 16 and exactly the length that function gives) is shown by `masked_hex_text` with the
// secret registers of the device its unit id addresses. Any other frame on a link that reaches a device with
// secret registers shows its data as "**": only its header, function, counts and a CRC that holds stay
// readable. On a link that reaches none, every frame is shown as it is.
std::string frame_log_hex(const unsigned char* frame, size_t length, frame_form form, frame_role role,
                          const link_view& link);
