#include "link/gsm_stream.h"

#include <algorithm>

namespace {

constexpr size_t header_length = 6;
// An answer fills at most the 255-byte buffer of a module socket.
constexpr int max_following = 255 - header_length;

// Whether bytes that begin with a "." are the start of the answer awaited on the module's link: the
// request's transaction id, then protocol id 0. `maybe` while too few bytes have come to tell.
enum class answer_start { no, maybe, yes };

answer_start awaited_answer_at(bool busy, int id, const std::vector<unsigned char>& pending) {
    if (!busy || id < 0) {
        return answer_start::no;
    }
    const unsigned char start[4] = {static_cast<unsigned char>(id >> 8),
                                    static_cast<unsigned char>(id & 0xFF), 0, 0};
    const size_t known = std::min(pending.size(), sizeof start);
    if (!std::equal(start, start + known, pending.begin())) {
        return answer_start::no;
    }
    return known == sizeof start ? answer_start::yes : answer_start::maybe;
}

module_step step(module_bytes kind, size_t length = 0) {
    module_step s;
    s.kind = kind;
    s.length = length;
    return s;
}

}  // namespace

module_step next_module_bytes(const std::vector<unsigned char>& pending, bool busy, int sent_transaction) {
    if (pending.empty()) {
        return step(module_bytes::none);
    }
    const answer_start answer =
        pending[0] == '.' ? awaited_answer_at(busy, sent_transaction, pending) : answer_start::yes;
    if (answer == answer_start::no) {
        return step(module_bytes::heartbeat);
    }
    if (answer == answer_start::maybe) {
        // Heartbeat or the awaited answer's first bytes: the next bytes tell, or the frame time.
        return step(module_bytes::wait);
    }
    if (pending.size() > gsm_max_pending) {
        return step(module_bytes::too_much);
    }
    if (pending.size() >= header_length) {
        const int protocol = pending[2] << 8 | pending[3];
        const int following = pending[4] << 8 | pending[5];
        // At least a unit id and a function code; never more than the answer buffer holds.
        if (protocol != 0 || following < 2 || following > max_following) {
            return step(module_bytes::not_modbus);
        }
        const size_t total = header_length + following;
        if (pending.size() >= total) {
            return step(module_bytes::answer, total);
        }
    }
    return step(module_bytes::wait);
}
