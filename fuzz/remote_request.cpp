// The requests a device's Modbus TCP server reads from a remote client, or its link reads from the
// Orvex Server: each input event brings a segment of the stream; its MBAP header decides how much is
// taken; what is taken is sent on (on the bus with the device's address and a CRC appended in place,
// on a GSM module unchanged) or waits in the device's queue while it is busy, per connection.
//
// Input: a byte choosing the server, the link and the bus id, then segments (a byte: bits 0-5 the
// length in units of 4 bytes plus bits of its own, bit 6 the device busy, bit 7 the client's
// connection lost afterwards; then the segment's bytes).
#include <cstring>
#include <deque>

#include "fuzz/fuzz_support.h"
#include "link/crc.h"
#include "link/request_queue.h"

namespace {

struct waiting {
    std::vector<unsigned char> bytes;
    wxSocketBase* sender;
};

// What the send does with a request of `length` bytes in a buffer of a queue row and two more bytes.
void send_request(unsigned char* request, int length, bool on_bus, uint8_t bus_id) {
    FUZZ_CHECK(length >= request_header_length && length <= RequestQueue::max_request);
    if (!on_bus) {
        return;  // a GSM module gets the whole request as it is
    }
    // On the bus the device answers to its own address; the CRC goes behind the request in place.
    request[request_header_length] = bus_id;
    unsigned char* frame = request + request_header_length;
    const int rtu_length = length - request_header_length;
    const int total = append_crc(frame, rtu_length);
    FUZZ_CHECK(total == rtu_length + 2);
    FUZZ_CHECK(check_crc(frame, total) == total);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input in(data, size);
    const uint8_t setup = in.byte();
    const bool orvex_server = setup & 1;
    const bool on_bus = setup & 2;
    const uint8_t bus_id = in.byte();
    RequestQueue queue;
    std::deque<waiting> model;
    uintptr_t client = 1;

    while (in.left() > 0) {
        const uint8_t head = in.byte();
        const bool busy = head & 0x40;
        const bool lost = head & 0x80;
        const std::vector<uint8_t> segment = in.bytes((head & 0x3F) * 4 + (in.byte() & 3));
        wxSocketBase* sender = orvex_server ? nullptr : reinterpret_cast<wxSocketBase*>(client);

        unsigned char request[RequestQueue::row_size + 2] = {};
        const size_t got = std::min(segment.size(), static_cast<size_t>(request_header_length));
        if (got > 0) {
            std::memcpy(request, segment.data(), got);
        }
        if (got == static_cast<size_t>(request_header_length)) {
            const int following = announced_following(request);
            FUZZ_CHECK(following == -1 || following == (request[4] << 8 | request[5]));
            if (following >= 0) {
                FUZZ_CHECK(request_header_length + following <= RequestQueue::max_request);
                const size_t body =
                    std::min(segment.size() - request_header_length, static_cast<size_t>(following));
                if (body > 0) {
                    std::memcpy(request + request_header_length, segment.data() + request_header_length,
                                body);
                }
                // The server needs a unit id and a function code; the Orvex link takes what is announced.
                const bool whole = static_cast<int>(body) == following && (orvex_server || following >= 2);
                const int length = request_header_length + following;
                if (whole && !busy) {
                    send_request(request, length, on_bus, bus_id);
                } else if (whole) {
                    const bool room = queue.stored_count < RequestQueue::max_rows;
                    const bool stored = queue.store(request, length, sender);
                    FUZZ_CHECK(stored == room);
                    if (stored) {
                        model.push_back({std::vector<unsigned char>(request, request + length), sender});
                    }
                }
            }
        }
        if (!busy) {
            // The device is free again: one waiting request goes, the oldest first.
            unsigned char next[RequestQueue::row_size + 2] = {};
            wxSocketBase* from = nullptr;
            const int length = queue.take(next, &from);
            FUZZ_CHECK((length >= 0) == !model.empty());
            if (length >= 0) {
                FUZZ_CHECK(model.front().sender == from);
                FUZZ_CHECK(model.front().bytes == std::vector<unsigned char>(next, next + length));
                model.pop_front();
                send_request(next, length, on_bus, bus_id);
            }
        }
        if (lost && !orvex_server) {
            const int dropped = queue.drop_sender(sender);
            const size_t before = model.size();
            for (auto it = model.begin(); it != model.end();) {
                it = it->sender == sender ? model.erase(it) : std::next(it);
            }
            FUZZ_CHECK(static_cast<size_t>(dropped) == before - model.size());
            ++client;
        }
    }
    FUZZ_CHECK(queue.clear() == static_cast<int>(model.size()));
    return 0;
}
