#include "link/answer_check.h"

#include <algorithm>

#include "link/crc.h"

namespace {

uint16_t get16(const unsigned char* at) {
    return static_cast<uint16_t>(at[0] << 8 | at[1]);
}

answer_check outcome(answer_outcome what, unsigned value = 0) {
    answer_check check;
    check.outcome = what;
    check.value = value;
    return check;
}

}  // namespace

rtu_receipt check_rtu_receipt(const unsigned char* bytes, int count) {
    if (count > 255) {
        return rtu_receipt::too_long;
    }
    return check_crc(bytes, count) == -1 ? rtu_receipt::bad_crc : rtu_receipt::accepted;
}

bool rtu_answer_complete(const PendingRequest& request, const unsigned char* bytes, int count) {
    if (count < 5 || bytes[0] != request.slave_id) {
        return false;
    }
    int length = 0;
    if (bytes[1] == request.function_code) {
        length = request.expected_length + 2;
    } else if (bytes[1] == (request.function_code | 0x80)) {
        length = 5;
    }
    return count == length && check_crc(bytes, count) == length;
}

int longest_answer_pdu(const unsigned char* pdu, int length) {
    constexpr int max_pdu = 253;   // 256 bytes of RTU frame less address and CRC
    constexpr int exception = 2;   // function code | 0x80 and the exception code
    constexpr int write_echo = 5;  // function code, start and count (or address and value)
    if (length < 1) {
        return max_pdu;
    }
    switch (pdu[0]) {
        case 1:
        case 2:
        case 3:
        case 4:
        case 23: {
            if (length < 5) {
                return max_pdu;
            }
            // The count of what is read stands behind the first address in each of them.
            const int count = get16(pdu + 3);
            const int data = pdu[0] <= 2 ? (count + 7) / 8 : 2 * count;
            return std::min(max_pdu, std::max(exception, 2 + data));
        }
        case 5:
        case 6:
        case 15:
        case 16:
            return write_echo;
        default:
            return max_pdu;
    }
}

int bus_time_ms(int count) {
    constexpr int bits_per_byte = 11;
    constexpr int baud = 19200;
    return (count * bits_per_byte * 1000 + baud - 1) / baud;
}

bool store_holding_registers(const PendingRequest& request, uint16_t* image, const unsigned char* answer,
                             int length) {
    const int count = request.register_count;
    // The byte count must match the request, and the bytes it announces must really have arrived:
    // `length` counts at least the bytes from the function code on.
    if (answer[1] != 2 * count || length < 2 + 2 * count) {
        return false;
    }
    for (int k = 0; k < count; ++k) {
        image[request.start_register + k] = get16(answer + 2 + 2 * k);
    }
    return true;
}

answer_check check_write_echo(const PendingRequest& request, const unsigned char* answer) {
    if (answer[0] != 16) {
        return outcome(answer_outcome::wrong_write_function, answer[0]);
    }
    const uint16_t start = get16(answer + 1);
    if (start != request.start_register) {
        return outcome(answer_outcome::wrong_write_start, start);
    }
    const uint16_t count = get16(answer + 3);
    if (count != request.register_count) {
        return outcome(answer_outcome::wrong_write_count, count);
    }
    return outcome(answer_outcome::write_confirmed);
}

answer_check check_answer_data(const PendingRequest& request, const unsigned char* answer, int available,
                               uint16_t* image, int register_count) {
    // Frames too short for what they announce are refused before any check reads them.
    switch (answer[0]) {
        case 3: {
            const bool fits = available >= 2 && available >= 2 + answer[1] &&
                              request.start_register + request.register_count <= register_count;
            if (!fits || !store_holding_registers(request, image, answer, available)) {
                return outcome(answer_outcome::wrong_register_bytes);
            }
            return outcome(answer_outcome::registers_stored);
        }
        case 16:
            if (available < 5) {
                return outcome(answer_outcome::short_write_echo);
            }
            return check_write_echo(request, answer);
        default:
            return outcome(answer_outcome::unknown_function, answer[0]);
    }
}

answer_check check_rtu_answer(const PendingRequest& request, const unsigned char* frame, int length,
                              uint16_t* image, int register_count) {
    if (length < 2) {
        return outcome(answer_outcome::ignored);
    }
    // Every slave on the bus hears the request; an answer from another address is not this
    // device's data (refused as a Modbus TCP answer with another unit id is).
    if (frame[0] != request.slave_id) {
        return outcome(answer_outcome::wrong_unit);
    }
    // Without slave address and CRC.
    return check_answer_data(request, frame + 1, length - 3, image, register_count);
}

answer_check check_tcp_answer(const PendingRequest& request, int unit_id, const unsigned char* frame,
                              int length, uint16_t* image, int register_count) {
    if (length < 8) {
        return outcome(answer_outcome::short_header);
    }
    const uint16_t transaction = get16(frame);
    const uint16_t protocol = get16(frame + 2);
    const int length_field = get16(frame + 4);
    if (protocol != 0) {
        return outcome(answer_outcome::wrong_protocol);
    }
    if (frame[6] != unit_id) {
        return outcome(answer_outcome::wrong_unit);
    }
    if (transaction != request.transaction_id) {
        return outcome(answer_outcome::wrong_transaction, transaction);
    }
    if (length_field != request.expected_length || length < 6 + length_field) {
        return outcome(answer_outcome::wrong_length);
    }
    return check_answer_data(request, frame + 7, length_field - 1, image, register_count);
}
