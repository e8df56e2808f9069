// Byte level of the link: CRC, hex text, the request builders, the answer checks and the wrapping of
// RTU answers for remote requesters.
#include <wx/msgdlg.h>
#include <wx/textctrl.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

#include "link/device.h"
#include "link/modbus.h"
#include "link/write_frame.h"

wxString hex_dump(const unsigned char* data, unsigned char length) {
    return hex_text(data, length);
}

// Each byte takes three characters and the last blank is dropped, so {0x01, 0xAB} gives "01 AB", 5
// characters. A length of 0 returns before 0 * 3 - 1 would wrap around in size_t.
wxString hex_text(const unsigned char* data, size_t length) {
    static const char digits[] = "0123456789ABCDEF";
    if (length == 0) {
        return wxString();
    }
    std::string text(length * 3 - 1, ' ');
    for (size_t i = 0; i < length; ++i) {
        text[i * 3] = digits[data[i] >> 4];
        text[i * 3 + 1] = digits[data[i] & 0x0F];
    }
    return wxString::FromAscii(text.c_str());
}

// Tokens are split on blanks, tabs and line ends, read in base 16 by strtol and cut to their low 8
// bits: "1FF" gives 0xFF, and a token with no hex digits gives 0. At most 256 bytes are kept and
// further tokens are ignored.
std::vector<unsigned char> hex_to_bytes(const wxString& text) {
    constexpr size_t max_bytes = 256;
    std::vector<unsigned char> bytes;
    const std::string chars(text.mb_str(wxConvLocal));
    size_t pos = 0;
    while (pos < chars.size() && bytes.size() < max_bytes) {
        const size_t start = chars.find_first_not_of(" \t\r\n", pos);
        if (start == std::string::npos) {
            break;
        }
        size_t end = chars.find_first_of(" \t\r\n", start);
        if (end == std::string::npos) {
            end = chars.size();
        }
        const std::string token = chars.substr(start, end - start);
        bytes.push_back(static_cast<unsigned char>(std::strtol(token.c_str(), nullptr, 16) & 0xFF));
        pos = end;
    }
    return bytes;
}

namespace {

// Big-endian, the Modbus byte order: 0x1234 is written as 12 34.
void put16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value & 0xFF);
}

// Largest register count of one request: the Modbus limit for function 16, and what fits an RTU
// frame with 8-bit lengths (7 + 2 * 123 + 2 CRC = 255 bytes).
constexpr uint16_t max_read_registers = 123;
constexpr uint16_t max_write_registers = 123;

}  // namespace

// Builds a function 16 request with the slave address first and returns its length. For a count of
// 2 the byte-count field is 4 and the return value is 11. `out` needs room for 7 + 2 * count
// bytes.
int write_registers_request(unsigned char* out, uint8_t slave, uint16_t start, uint16_t count,
                            const uint16_t* values) {
    out[0] = slave;
    out[1] = 16;
    put16(out + 2, start);
    put16(out + 4, count);
    out[6] = static_cast<unsigned char>(2 * count);
    for (uint16_t k = 0; k < count; ++k) {
        put16(out + 7 + 2 * k, values[k]);
    }
    return 7 + 2 * count;
}

// The vector has two bytes beyond the request, so append_crc can add the CRC inside it.
std::vector<unsigned char> rtu_write_registers_frame(uint8_t slave, uint16_t start, uint16_t count,
                                                     const uint16_t* values) {
    std::vector<unsigned char> frame(7 + 2 * static_cast<size_t>(count) + 2);
    append_crc(frame.data(), write_registers_request(frame.data(), slave, start, count, values));
    return frame;
}

// Over 123 registers, nothing is sent and pending_request is left unchanged. Otherwise the request
// is stored in pending_request before sending, so its answer can be checked against it.
// expected_length is 2 * count + 3, which is 23 for 10 registers.
void modbus::read_holding_registers(uint8_t slave, uint16_t start, uint16_t count) {
    if (count > max_read_registers) {
        log_line(wxString());
        wxMessageBox("Internal error in function read holding register, to many register", "Message",
                     wxOK | wxCENTRE);
        return;
    }
    pending_request.slave_id = slave;
    pending_request.function_code = 3;
    pending_request.start_register = start;
    pending_request.register_count = count;
    // A request started here has no remote requester, so its answer is forwarded to nobody.
    reply_socket = nullptr;
    pending_request.transaction_id = ++transaction_counter;
    pending_request.expected_length = static_cast<uint16_t>(2 * count + 3);

    // The TCP form uses all 12 bytes; the zero fill keeps the protocol id at 0. The RTU form uses
    // the first 6 bytes, and send_rtu writes the CRC into the 2 spare bytes.
    unsigned char frame[12 + 2] = {};
    device* self = static_cast<device*>(this);
    // The MBAP length of 6 counts the unit id plus the 5 bytes of function, start and count. On an
    // interface of any other kind nothing is sent, but answer_ok is still cleared.
    if (interface_kind == IF_TCP_SERVER) {
        put16(frame, pending_request.transaction_id);
        put16(frame + 4, 6);
        frame[6] = slave;
        frame[7] = 3;
        put16(frame + 8, start);
        put16(frame + 10, count);
        send_frame(frame, 12, self);
    } else if (interface_kind == IF_TCP_CLIENT || interface_kind == IF_COM) {
        frame[0] = slave;
        frame[1] = 3;
        put16(frame + 2, start);
        put16(frame + 4, count);
        send_frame(frame, 6, self);
    }
    answer_ok = false;
}

// The echo of a write is 6 bytes: address, function, start and count. Over a module socket, the
// MBAP length is 2 * count + 7, which is 11 for 2 registers. On an interface of any other kind
// nothing is sent, but pending_request has already been overwritten.
void modbus::write_multiple_registers(uint8_t slave, uint16_t start, uint16_t count, const uint16_t* values) {
    if (count > max_write_registers) {
        log_line("MODBUS ERROR: Too many registers to write, nothing sent\n");
        return;
    }
    pending_request.transaction_id = ++transaction_counter;
    pending_request.expected_length = 6;
    pending_request.slave_id = slave;
    pending_request.function_code = 16;
    pending_request.start_register = start;
    pending_request.register_count = count;
    reply_socket = nullptr;

    // The buffer is sized for the largest write: 6 MBAP bytes, 7 request bytes, 246 data bytes and
    // 2 CRC bytes.
    unsigned char frame[13 + 2 * max_write_registers + 2] = {};
    unsigned char* pdu = frame;
    int header = 0;
    if (interface_kind == IF_TCP_SERVER) {
        put16(frame, pending_request.transaction_id);
        put16(frame + 4, static_cast<uint16_t>(2 * count + 7));
        header = 6;
        pdu = frame + header;
    } else if (interface_kind != IF_TCP_CLIENT && interface_kind != IF_COM) {
        return;
    }
    // Over TCP the request starts after the MBAP header, so its address byte becomes the unit id.
    const int length = write_registers_request(pdu, slave, start, count, values);
    send_frame(frame, static_cast<uint16_t>(header + length), static_cast<device*>(this));
    answer_ok = false;
}

// store_holding_registers judges the answer against pending_request. The outcome then goes through
// report_answer, which sets answer_ok.
void modbus::parse_holding_registers(uint16_t* image, const unsigned char* answer, int length) {
    answer_check check;
    check.outcome = store_holding_registers(pending_request, image, answer, length)
                        ? answer_outcome::registers_stored
                        : answer_outcome::wrong_register_bytes;
    report_answer(check);
}

void modbus::parse_write_multiple_registers(const unsigned char* answer) {
    report_answer(check_write_echo(pending_request, answer));
}

// Only registers_stored and write_confirmed set answer_ok; `ignored` logs nothing. wrong_protocol
// logs the caller's text as it is.
void modbus::report_answer(const answer_check& check, const char* protocol_error) {
    switch (check.outcome) {
        case answer_outcome::ignored:
            break;
        case answer_outcome::short_header:
        case answer_outcome::wrong_length:
        case answer_outcome::short_write_echo:
            log_line("MODBUS ERROR: UNEXPECTED BYTE COUNT\n");
            break;
        case answer_outcome::wrong_protocol:
            log_line(protocol_error);
            break;
        case answer_outcome::wrong_unit:
            log_line("MODBUS ERROR: BUS ID ERROR\n");
            break;
        // check.value carries the transaction id that was received, and it is logged next to the
        // expected one.
        case answer_outcome::wrong_transaction:
            log_transaction_mismatch(static_cast<uint16_t>(check.value));
            log_line("MODBUS ERROR: WRONG TRANSACTION IDENTIFIER \r");
            break;
        case answer_outcome::registers_stored:
            answer_ok = true;
            break;
        case answer_outcome::wrong_register_bytes:
            log_line("Error: Wrong number of bytes (in function parse_holding_registers).\n");
            break;
        case answer_outcome::write_confirmed:
            log_text("OK\n");
            answer_ok = true;
            break;
        case answer_outcome::wrong_write_function:
            log_line(
                "Error: Wrong function code received in modbus frame (parse_write_multiple_registers).\n");
            break;
        case answer_outcome::wrong_write_start:
            log_line(
                wxString::Format("Error: Wrong start adress in received modbus frame "
                                 "(parse_write_multiple_registers).Got %u expected %u!\n",
                                 check.value, pending_request.start_register));
            break;
        case answer_outcome::wrong_write_count:
            log_line(
                wxString::Format("Error: Wrong number of registers in received modbus frame "
                                 "(parse_write_multiple_registers).Got %u expected %u!\n",
                                 check.value, pending_request.register_count));
            break;
        // The function code in check.value is logged as a character, not as a number.
        case answer_outcome::unknown_function:
            log_line("MODBUS ERROR: Unknown function code in received modbus frame. Function code: ");
            log_text(wxString(wxUniChar(check.value)));
            log_text("\n");
            break;
    }
}

bool modbus::check_transaction_id(uint16_t id) {
    if (id == pending_request.transaction_id) {
        return true;
    }
    log_transaction_mismatch(id);
    return false;
}

void modbus::log_transaction_mismatch(uint16_t id) {
    log_line(wxString::Format("ERROR TRANSACTION ID=%uEXPECTED ID=%u", id, pending_request.transaction_id));
}

// Turns an RTU answer into a Modbus TCP answer. Only the low 8 bits of `length` count, and the 2
// CRC bytes are dropped. Example: a 7-byte answer 01 03 02 00 0A plus its CRC becomes tid tid 00
// 00 00 05 01 03 02 00 0A, 11 bytes in all. The protocol id and the high length byte stay 0 from
// the zero fill. Frames shorter than 2 bytes send nothing, and reply_socket is cleared either way.
void modbus::forward_answer(const unsigned char* frame, int length, wxSocketBase* socket) {
    const int rtu_length = length & 0xFF;
    if (rtu_length >= 2) {
        // MBAP header, then the answer from its slave address up to the byte before its CRC.
        unsigned char wrapped[6 + 255] = {};
        const int data_length = rtu_length - 2;
        put16(wrapped, pending_request.transaction_id);
        wrapped[5] = static_cast<unsigned char>(data_length);
        std::memcpy(wrapped + 6, frame, static_cast<size_t>(data_length));
        // Logging with the answer role also runs note_answer, on the wrapped TCP form.
        log_text(frame_log_text(wrapped, static_cast<size_t>(6 + data_length), frame_form::tcp,
                                frame_role::answer));
        log_text("\n");
        if (socket && socket->IsConnected()) {
            socket->Write(wrapped, static_cast<wxUint32>(6 + data_length));
        }
    }
    reply_socket = nullptr;
}

namespace {

// A steady clock never runs backwards, so the wait times in a request record cannot become
// negative when the wall clock is set.
long long log_clock_ms() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

// The text is built from the link view before the record changes. An answer is therefore placed
// against the request sent last, and a request is shown with the previous record. sent_answered
// becomes true only when note_answer places an answer; an unplaced answer leaves it unchanged.
wxString modbus::frame_log_text(const unsigned char* frame, size_t length, frame_form form, frame_role role) {
    const std::string text = frame_log_hex(frame, length, form, role, log_view());
    if (role == frame_role::answer) {
        if (note_answer(sent_record, frame, length, form, log_clock_ms())) {
            sent_answered = true;
        }
    } else if (role == frame_role::request_sent) {
        // A late answer comes while the link waits for a later request, at the latest for the one
        // after it: the request's own wait and that one's, each the answer timeout and the collection
        // of an answer begun by then (a serial line collects for less than a network link).
        answer_pace pace;
        pace.timeout_ms = answer_timeout_ms();
        // The network figure is used on every kind of link, so the window also covers a serial
        // line's shorter collection.
        pace.longest_wait_ms = pace.timeout_ms + network_late_answer_ms;
        pace.late_window_ms = 2 * pace.longest_wait_ms;
        sent_record =
            record_of_request(frame, length, form, sent_record, sent_answered, pace, log_clock_ms());
        sent_answered = false;
        // A gateway sends for the device behind it, which logs the answer too.
        if (requester && static_cast<modbus*>(requester) != this) {
            static_cast<modbus*>(requester)->sent_record = sent_record;
            static_cast<modbus*>(requester)->sent_answered = false;
        }
    }
    return wxString::FromAscii(text.c_str());
}

// links_reached puts this link first. Unit ids are cut to 8 bits, as in a frame. received_for is
// set only on the two RTU kinds, where the request carries the link's own bus id.
link_view modbus::log_view() {
    link_view view;
    for (modbus* link : links_reached()) {
        view.devices.push_back({link->bus_id & 0xFF, link->secret_registers});
    }
    if (interface_kind == IF_COM || interface_kind == IF_TCP_CLIENT) {
        view.received_for = bus_id & 0xFF;
    }
    view.sent = sent_record;
    return view;
}

// The frame is written as it came. reply_socket is cleared even when nothing was written, so a
// later answer cannot reach this requester.
void modbus::forward_tcp_answer(const unsigned char* frame, int length) {
    if (reply_socket && reply_socket->IsConnected() && length > 0) {
        reply_socket->Write(frame, static_cast<wxUint32>(length));
    }
    reply_socket = nullptr;
}
