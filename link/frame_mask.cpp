#include "link/frame_mask.h"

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
