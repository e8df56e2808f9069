// A GSM module's byte stream in arbitrary segments, as the main window reads it from the module's
// socket: the identification first, then heartbeats ".", Modbus TCP answers and garbage. Each answer
// taken from the stream goes through the answer checks of both device kinds.
//
// Input: the request in flight, then segments (a length byte, bit 7 set when the frame time passes
// before the segment arrives, and that many bytes).
#include <cstring>

#include "fuzz/register_images.h"
#include "link/gsm_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input in(data, size);
    PendingRequest request = fuzz_request(in);
    const int unit_id = in.byte();
    bool busy = in.byte() & 1;
    const int sent_transaction = busy ? request.transaction_id : -1;

    std::vector<unsigned char> pending;
    bool identified = false;
    while (in.left() > 0) {
        const uint8_t head = in.byte();
        const bool frame_time_passed = head & 0x80;
        const std::vector<uint8_t> segment = in.bytes(head & 0x7F);
        if (!identified) {
            // One read takes what the identification still lacks; the rest of the input is dropped.
            const size_t missing = gsm_module_id_length - pending.size();
            pending.insert(pending.end(), segment.begin(),
                           segment.begin() + std::min(missing, segment.size()));
            if (pending.size() == gsm_module_id_length) {
                pending.clear();
                identified = true;
            }
            continue;
        }
        if (frame_time_passed) {
            // The rest of an answer did not come in time (or held dots were heartbeats): dropped.
            pending.clear();
        }
        pending.insert(pending.end(), segment.begin(), segment.end());
        for (;;) {
            const size_t before = pending.size();
            const module_step next = next_module_bytes(pending, busy, busy ? sent_transaction : -1);
            if (next.kind == module_bytes::none) {
                FUZZ_CHECK(pending.empty());
                break;
            }
            if (next.kind == module_bytes::heartbeat) {
                FUZZ_CHECK(pending[0] == '.');
                pending.erase(pending.begin());
                continue;
            }
            if (next.kind == module_bytes::wait) {
                // What waits is bounded: a module cannot make the program hold more and more.
                FUZZ_CHECK(pending.size() <= gsm_max_pending);
                break;
            }
            if (next.kind == module_bytes::too_much || next.kind == module_bytes::not_modbus) {
                return 0;  // the module's connection is closed
            }
            FUZZ_CHECK(next.kind == module_bytes::answer);
            FUZZ_CHECK(next.length >= 8 && next.length <= 255 && next.length <= before);
            FUZZ_CHECK(pending[2] == 0 && pending[3] == 0 &&
                       static_cast<size_t>(pending[4] << 8 | pending[5]) + 6 == next.length);
            const std::vector<unsigned char> frame(pending.begin(), pending.begin() + next.length);
            pending.erase(pending.begin(), pending.begin() + next.length);
            busy = false;
            check_both_images(request, frame.data() + 9, [&](uint16_t* image, int register_count) {
                return check_tcp_answer(request, unit_id, frame.data(), static_cast<int>(frame.size()), image,
                                        register_count);
            });
        }
    }
    return 0;
}
