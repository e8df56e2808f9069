#include "link/frame_mask.h"

#include <algorithm>

#include "link/crc.h"

namespace {

int word_at(const unsigned char* at) {
    return at[0] << 8 | at[1];
}

// Index of the function code.
size_t function_at(frame_form form) {
    return form == frame_form::tcp ? 7 : 1;
}

// Where the register values of a frame lie: [begin, end) and the register of the byte at begin.
struct data_bytes {
    size_t begin = 0;
    size_t end = 0;
    int first_register = 0;
};

data_bytes register_data(const unsigned char* frame, size_t length, frame_form form, frame_role role,
                         register_span asked) {
    const size_t fc_at = function_at(form);
    // The CRC of an RTU frame is no register data.
    const size_t end = form == frame_form::rtu ? (length >= 2 ? length - 2 : 0) : length;
    if (end <= fc_at) {
        return {};
    }
    const unsigned char fc = frame[fc_at];
    if (fc == 6 && fc_at + 5 <= end) {
        return {fc_at + 3, fc_at + 5, word_at(frame + fc_at + 1)};
    }
    if (role != frame_role::answer && fc == 16 && fc_at + 6 <= end) {
        return {fc_at + 6, end, word_at(frame + fc_at + 1)};
    }
    // Placed by position, not by the byte count, so that an answer of the wrong size hides the same.
    if (role == frame_role::answer && fc == 3 && asked.count > 0 && fc_at + 2 <= end) {
        return {fc_at + 2, end, asked.first};
    }
    return {};
}

}  // namespace

register_span asked_registers(const unsigned char* frame, size_t length, frame_form form) {
    const size_t fc_at = function_at(form);
    if (length < fc_at + 5) {
        return {};
    }
    const unsigned char fc = frame[fc_at];
    const int start = word_at(frame + fc_at + 1);
    if (fc == 3 || fc == 16) {
        return {start, word_at(frame + fc_at + 3)};
    }
    if (fc == 6) {
        return {start, 1};
    }
    return {};
}

std::string masked_hex_text(const unsigned char* frame, size_t length, frame_form form, frame_role role,
                            register_span asked, register_span secret) {
    static const char digits[] = "0123456789ABCDEF";
    if (length == 0) {
        return std::string();
    }
    const data_bytes data = secret.count > 0 ? register_data(frame, length, form, role, asked) : data_bytes{};
    std::string text(length * 3 - 1, ' ');
    for (size_t i = 0; i < length; ++i) {
        const bool hidden = i >= data.begin && i < data.end &&
                            secret.holds(data.first_register + static_cast<int>((i - data.begin) / 2));
        text[i * 3] = hidden ? '*' : digits[frame[i] >> 4];
        text[i * 3 + 1] = hidden ? '*' : digits[frame[i] & 0x0F];
    }
    return text;
}

namespace {

constexpr size_t mbap_header = 6;
// The longest RTU frame that the link handles (its lengths are 8-bit).
constexpr size_t max_rtu_frame = 255;

bool known_function(int fc) {
    switch (fc) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
        case 15:
        case 16:
        case 23:
            return true;
        default:
            return false;
    }
}

// The function code part of a frame: from the function code to the end of its data.
struct pdu_bytes {
    size_t begin = 0;
    size_t end = 0;

    size_t size() const { return end - begin; }
};

// Whether the frame holds as a whole, and where its function code and data lie: an RTU frame whose
// CRC holds, a Modbus TCP frame of protocol 0 whose header gives its length.
bool frame_holds(const unsigned char* frame, size_t length, frame_form form, pdu_bytes& pdu) {
    if (form == frame_form::rtu) {
        if (length < 4 || length > max_rtu_frame || check_crc(frame, static_cast<int>(length)) < 0) {
            return false;
        }
        pdu = {1, length - 2};
        return true;
    }
    if (length < mbap_header + 2 || word_at(frame + 2) != 0 ||
        static_cast<size_t>(word_at(frame + 4)) != length - mbap_header) {
        return false;
    }
    pdu = {mbap_header + 1, length};
    return true;
}

// Where the data of a frame begins: behind the function code and the fields its function puts before
// the data (addresses, counts, an exception code). Right behind the function code when the frame does
// not have the length its function and counts give, or the function is none of those the tool meets.
size_t data_begin(const unsigned char* frame, pdu_bytes pdu, bool answer) {
    const unsigned char* p = frame + pdu.begin;
    const size_t n = pdu.size();
    const int fc = p[0];
    size_t fields = 1;
    if (fc & 0x80) {
        if (answer && known_function(fc & 0x7F) && n == 2) {
            fields = 2;
        }
    } else if (!answer) {
        switch (fc) {
            case 1:
            case 2:
            case 3:
            case 4:
                fields = n == 5 ? 5 : 1;
                break;
            case 5:
            case 6:
                fields = n == 5 ? 3 : 1;
                break;
            case 15:
            case 16:
                fields = n >= 6 && p[5] == n - 6 ? 6 : 1;
                break;
            case 23:
                fields = n >= 10 && p[9] == n - 10 ? 10 : 1;
                break;
            default:
                break;
        }
    } else {
        switch (fc) {
            case 1:
            case 2:
            case 3:
            case 4:
            case 23:
                fields = n >= 2 && p[1] == n - 2 ? 2 : 1;
                break;
            case 5:
            case 6:
                fields = n == 5 ? 3 : 1;
                break;
            case 15:
            case 16:
                fields = n == 5 ? 5 : 1;
                break;
            default:
                break;
        }
    }
    return pdu.begin + std::min(fields, n);
}

bool unit_reached(const link_view& link, int unit) {
    for (const reachable_device& dev : link.devices) {
        if (dev.unit == unit) {
            return true;
        }
    }
    return link.sent.known && link.sent.unit == unit;
}

bool reaches_secrets(const link_view& link) {
    for (const reachable_device& dev : link.devices) {
        if (dev.secret.count > 0) {
            return true;
        }
    }
    return false;
}

// The secret registers of the device that `unit` addresses on the link; false when no device answers
// to it, or devices that keep different registers secret do.
bool secret_of(const link_view& link, int unit, register_span& secret) {
    bool found = false;
    for (const reachable_device& dev : link.devices) {
        if (dev.unit != unit) {
            continue;
        }
        if (found && (dev.secret.first != secret.first || dev.secret.count != secret.count)) {
            return false;
        }
        secret = dev.secret;
        found = true;
    }
    return found;
}

// Whether a frame is placed for certain; `secret` and `asked` then say how `masked_hex_text` shows it.
bool placed(const unsigned char* frame, size_t length, frame_form form, frame_role role,
            const link_view& link, register_span& secret, register_span& asked) {
    pdu_bytes pdu;
    if (!frame_holds(frame, length, form, pdu)) {
        return false;
    }
    int unit = frame[pdu.begin - 1];
    if (role == frame_role::answer) {
        if (!answer_placed(frame, length, form, link.sent)) {
            return false;
        }
        asked = link.sent.asked;
    } else if (role == frame_role::request_received && link.received_for >= 0) {
        unit = link.received_for;
    }
    if (!secret_of(link, unit, secret)) {
        return false;
    }
    if (secret.count == 0) {
        return true;  // nothing to hide, whatever the function
    }
    // The device keeps registers secret: the frame must be one whose data the mask places.
    const unsigned char* p = frame + pdu.begin;
    const size_t n = pdu.size();
    switch (p[0]) {
        case 3:
            return role == frame_role::answer ? asked.count > 0 : n == 5;
        case 6:
            return n == 5;
        case 16:
            return role == frame_role::answer ? n == 5
                                              : n >= 6 && p[5] == n - 6 && p[5] == 2 * word_at(p + 3);
        default:
            // An exception answer carries no register data.
            return role == frame_role::answer && (p[0] & 0x80) && n == 2;
    }
}

std::string hex_groups(const unsigned char* frame, size_t length, const std::vector<bool>& shown) {
    static const char digits[] = "0123456789ABCDEF";
    if (length == 0) {
        return std::string();
    }
    std::string text(length * 3 - 1, ' ');
    for (size_t i = 0; i < length; ++i) {
        text[i * 3] = shown[i] ? digits[frame[i] >> 4] : '*';
        text[i * 3 + 1] = shown[i] ? digits[frame[i] & 0x0F] : '*';
    }
    return text;
}

// A frame the log cannot place: only what is no register data in any reading of it stays readable.
std::string data_hidden_text(const unsigned char* frame, size_t length, frame_form form, frame_role role,
                             const link_view& link) {
    std::vector<bool> shown(length, false);
    const auto show = [&](size_t from, size_t to) {
        for (size_t i = from; i < std::min(to, length); ++i) {
            shown[i] = true;
        }
    };
    pdu_bytes pdu;
    if (frame_holds(frame, length, form, pdu)) {
        // Header, function and the fields before the data; the CRC of an RTU frame.
        show(0, data_begin(frame, pdu, role == frame_role::answer));
        show(pdu.end, length);
    } else if (form == frame_form::tcp) {
        // Modbus TCP frames are cut where their header says: it and the function code are no data.
        show(0, mbap_header + 2);
    } else if (length >= 2 && known_function(frame[1] & 0x7F) && unit_reached(link, frame[0])) {
        // An RTU frame whose CRC does not hold may begin anywhere: noise before it shifts every field,
        // the rest of an earlier answer puts data first. Its first two bytes are shown only where they
        // read as a device's unit id and a function code; nothing after them is trusted.
        show(0, 2);
    }
    return hex_groups(frame, length, shown);
}

// The byte count of the answer to a read; -1 where the answer carries none that tells requests apart.
int answer_bytes_of(const request_record& request) {
    return request.function == 3 ? 2 * request.asked.count : -1;
}

bool same_kind(const unplaced_request& earlier, const request_record& request) {
    return earlier.transaction == request.transaction && earlier.unit == request.unit &&
           earlier.function == request.function && earlier.answer_bytes == answer_bytes_of(request);
}

// More kinds of request than that in one late window are not kept: the oldest is left out.
constexpr size_t max_unplaced = 64;

// How long the link waited for the answer to `request`, at least: until its first answer came, else
// until its answer timer ran out or the next request went out at `now_ms`.
int waited_for(const request_record& request, const answer_pace& pace, long long now_ms) {
    const long long waited =
        request.answer_ms >= 0
            ? std::min<long long>(request.answer_ms - request.sent_ms, pace.longest_wait_ms)
            : std::min<long long>(now_ms - request.sent_ms, pace.timeout_ms);
    return static_cast<int>(std::max<long long>(waited, 0));
}

// Whether the answer could be the late answer of one of the requests in `unplaced`: the same unit,
// function and transaction id, and for a read's answer its byte count. An exception answer may belong
// to a request of any count.
bool late_answer_possible(const unsigned char* frame, pdu_bytes pdu, frame_form form,
                          const std::vector<unplaced_request>& unplaced) {
    const unsigned char* p = frame + pdu.begin;
    const int unit = frame[pdu.begin - 1];
    const int function = p[0] & 0x7F;
    const bool exception = (p[0] & 0x80) != 0;
    for (const unplaced_request& earlier : unplaced) {
        if (earlier.unit != unit || earlier.function != function) {
            continue;
        }
        if (form == frame_form::tcp && earlier.transaction >= 0 && word_at(frame) != earlier.transaction) {
            continue;
        }
        if (!exception && function == 3 && pdu.size() >= 2 && p[1] != earlier.answer_bytes) {
            continue;
        }
        return true;
    }
    return false;
}

}  // namespace

request_record record_of_request(const unsigned char* frame, size_t length, frame_form form,
                                 const request_record& previous, bool previous_answered,
                                 const answer_pace& pace, long long now_ms) {
    request_record record;
    const size_t fc_at = function_at(form);
    if (length <= fc_at) {
        return record;
    }
    record.known = true;
    record.unit = frame[fc_at - 1];
    record.function = frame[fc_at];
    record.transaction = form == frame_form::tcp ? word_at(frame) : -1;
    record.asked = asked_registers(frame, length, form);
    record.sent_ms = now_ms;
    if (previous.known) {
        // The link waited for the previous request: a late answer of each earlier one had that much
        // more time to come. Those that had their time are left out.
        const int waited = waited_for(previous, pace, now_ms);
        for (unplaced_request earlier : previous.unplaced) {
            earlier.waited_ms += waited;
            if (earlier.waited_ms <= pace.late_window_ms) {
                record.unplaced.push_back(earlier);
            }
        }
        if (!previous_answered) {
            const unplaced_request last{previous.transaction, previous.unit, previous.function,
                                        answer_bytes_of(previous), waited};
            const auto older =
                std::remove_if(record.unplaced.begin(), record.unplaced.end(),
                               [&](const unplaced_request& e) { return same_kind(e, previous); });
            record.unplaced.erase(older, record.unplaced.end());
            record.unplaced.push_back(last);
        }
        if (record.unplaced.size() > max_unplaced) {
            record.unplaced.erase(record.unplaced.begin(),
                                  record.unplaced.end() - static_cast<long>(max_unplaced));
        }
    }
    // RTU answers carry nothing of their request but its unit, function and byte count, and a TCP
    // client may use one transaction id for every request.
    for (const unplaced_request& earlier : record.unplaced) {
        record.after_unanswered = record.after_unanswered || same_kind(earlier, record);
    }
    return record;
}

namespace {

// answers_request, with the PDU it found in the frame.
bool answers_request_at(const unsigned char* frame, size_t length, frame_form form,
                        const request_record& sent, pdu_bytes& pdu) {
    if (!sent.known || !frame_holds(frame, length, form, pdu)) {
        return false;
    }
    if (form == frame_form::tcp && sent.transaction >= 0 && word_at(frame) != sent.transaction) {
        return false;
    }
    const unsigned char* p = frame + pdu.begin;
    if (frame[pdu.begin - 1] != sent.unit || (p[0] != sent.function && p[0] != (sent.function | 0x80))) {
        return false;
    }
    if (p[0] == 3) {
        const size_t data = 2 * static_cast<size_t>(sent.asked.count);
        return sent.asked.count > 0 && pdu.size() == 2 + data && p[1] == data;
    }
    return true;
}

}  // namespace

bool answers_request(const unsigned char* frame, size_t length, frame_form form, const request_record& sent) {
    pdu_bytes pdu;
    return answers_request_at(frame, length, form, sent, pdu);
}

bool answer_placed(const unsigned char* frame, size_t length, frame_form form, const request_record& sent) {
    pdu_bytes pdu;
    return answers_request_at(frame, length, form, sent, pdu) && !sent.after_unanswered &&
           !late_answer_possible(frame, pdu, form, sent.unplaced);
}

bool note_answer(request_record& sent, const unsigned char* frame, size_t length, frame_form form,
                 long long now_ms) {
    if (!sent.known) {
        return false;
    }
    if (sent.answer_ms < 0) {
        sent.answer_ms = now_ms;
    }
    if (!answer_placed(frame, length, form, sent)) {
        return false;
    }
    sent.unplaced.clear();
    return true;
}

std::string frame_log_hex(const unsigned char* frame, size_t length, frame_form form, frame_role role,
                          const link_view& link) {
    register_span secret;
    register_span asked;
    if (placed(frame, length, form, role, link, secret, asked) || !reaches_secrets(link)) {
        return masked_hex_text(frame, length, form, role, asked, secret);
    }
    return data_hidden_text(frame, length, form, role, link);
}
