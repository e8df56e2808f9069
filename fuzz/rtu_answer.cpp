// An RTU answer as the link receives it: what the receive poll collected (up to its buffer) goes
// through the frame-end checks (length, CRC) and, when taken, through the answer checks of both device
// kinds into their register images.
#include <cstring>

#include "fuzz/register_images.h"
#include "link/answer_check.h"
#include "link/crc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input in(data, size);
    const uint8_t flags = in.byte();
    const PendingRequest request = fuzz_request(in);
    // The receive buffer keeps one byte free: at most 1023 bytes come in.
    std::vector<uint8_t> received = in.bytes(1023);
    const int count = static_cast<int>(received.size());
    // Random bytes rarely carry a right CRC: most inputs get one, so the checks behind it are reached.
    if ((flags & 1) && count >= 2 && count <= 255) {
        const uint16_t crc = crc16(received.data(), static_cast<unsigned char>(count - 2));
        received[count - 2] = static_cast<uint8_t>(crc & 0xFF);
        received[count - 1] = static_cast<uint8_t>(crc >> 8);
    }

    const rtu_receipt receipt = check_rtu_receipt(received.data(), count);
    if (count > 255) {
        FUZZ_CHECK(receipt == rtu_receipt::too_long);
        return 0;
    }
    const bool crc_right = count >= 2 && crc16(received.data(), static_cast<unsigned char>(count - 2)) ==
                                             (received[count - 2] | received[count - 1] << 8);
    FUZZ_CHECK((receipt == rtu_receipt::accepted) == crc_right);
    if (receipt != rtu_receipt::accepted) {
        return 0;
    }
    // As the link hands it on: copied into a frame of 256 bytes, the length 8-bit.
    unsigned char frame[256] = {};
    std::memcpy(frame, received.data(), received.size());
    const unsigned char length = static_cast<unsigned char>(count);
    check_both_images(request, frame + 3, [&](uint16_t* image, int register_count) {
        const answer_check check = check_rtu_answer(request, frame, length, image, register_count);
        if (check.reached_function()) {
            FUZZ_CHECK(frame[0] == request.slave_id && length >= 2);
        }
        if (check.outcome == answer_outcome::registers_stored) {
            FUZZ_CHECK(frame[1] == 3 && frame[2] == 2 * request.register_count);
            FUZZ_CHECK(3 + 2 * request.register_count + 2 <= length);
        }
        if (check.outcome == answer_outcome::write_confirmed) {
            FUZZ_CHECK(frame[1] == 16 && length >= 8);
        }
        return check;
    });
    // The same answer in a buffer of its own length: nothing beyond it is read.
    std::unique_ptr<unsigned char[]> tight(new unsigned char[count]);
    std::memcpy(tight.get(), frame, static_cast<size_t>(count));
    check_both_images(request, tight.get() + 3, [&](uint16_t* image, int register_count) {
        return check_rtu_answer(request, tight.get(), length, image, register_count);
    });
    return 0;
}
