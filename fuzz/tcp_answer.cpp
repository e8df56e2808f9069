// A Modbus TCP answer, header first, as a GSM module or a gateway hands it to a device: the header
// checks against the request in flight, then the answer checks of both device kinds into their
// register images.
#include <cstring>

#include "fuzz/register_images.h"
#include "link/answer_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input in(data, size);
    const uint8_t flags = in.byte();
    const PendingRequest request = fuzz_request(in);
    const int unit_id = in.byte();
    std::vector<uint8_t> bytes = in.rest();
    // Most inputs answer the request in flight, so the checks behind the header are reached.
    if ((flags & 1) && bytes.size() >= 7) {
        bytes[0] = static_cast<uint8_t>(request.transaction_id >> 8);
        bytes[1] = static_cast<uint8_t>(request.transaction_id & 0xFF);
        bytes[2] = bytes[3] = 0;
        if (flags & 2) {
            bytes[4] = static_cast<uint8_t>(request.expected_length >> 8);
            bytes[5] = static_cast<uint8_t>(request.expected_length & 0xFF);
        }
        bytes[6] = static_cast<uint8_t>(unit_id);
    }
    const int length = static_cast<int>(bytes.size());
    // In a buffer of its own length: nothing beyond the answer may be read.
    std::unique_ptr<unsigned char[]> frame(new unsigned char[bytes.size() + 1]);
    if (!bytes.empty()) {
        std::memcpy(frame.get(), bytes.data(), bytes.size());
    }
    check_both_images(request, frame.get() + 9, [&](uint16_t* image, int register_count) {
        const answer_check check =
            check_tcp_answer(request, unit_id, frame.get(), length, image, register_count);
        if (check.reached_function()) {
            const int length_field = frame[4] << 8 | frame[5];
            FUZZ_CHECK(length >= 8 && frame[2] == 0 && frame[3] == 0 && frame[6] == unit_id);
            FUZZ_CHECK((frame[0] << 8 | frame[1]) == request.transaction_id);
            FUZZ_CHECK(length_field == request.expected_length && 6 + length_field <= length);
        }
        if (check.outcome == answer_outcome::registers_stored) {
            FUZZ_CHECK(frame[7] == 3 && frame[8] == 2 * request.register_count);
            FUZZ_CHECK(9 + 2 * request.register_count <= length);
        }
        return check;
    });
    return 0;
}
