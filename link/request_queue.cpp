/*
 * Keeps waiting Modbus TCP requests in fixed rows. store appends at stored_count and take reads at
 * next_to_send, and both counters go back to zero only once every stored row has been taken, so
 * store refuses new requests after 255 stores since the queue was last empty, even if some were
 * taken meanwhile.
 */
#include "link/request_queue.h"

#include <cstring>

bool RequestQueue::store(const unsigned char* bytes, int length, wxSocketBase* sender) {
    if (length <= 0 || length > max_request || stored_count >= max_rows) {
        return false;
    }
    std::memcpy(frames[stored_count], bytes, static_cast<size_t>(length));
    frame_lengths[stored_count] = static_cast<uint8_t>(length);
    senders[stored_count] = sender;
    ++stored_count;
    return true;
}

int RequestQueue::take(unsigned char* out, wxSocketBase** sender) {
    if (!has_waiting()) {
        return -1;
    }
    const int length = frame_lengths[next_to_send];
    std::memcpy(out, frames[next_to_send], static_cast<size_t>(length));
    if (sender) {
        *sender = senders[next_to_send];
    }
    ++next_to_send;
    // Last waiting row taken: emptying here frees all rows for reuse.
    if (next_to_send >= stored_count) {
        next_to_send = 0;
        stored_count = 0;
    }
    return length;
}

int RequestQueue::drop_sender(wxSocketBase* sender) {
    int kept = next_to_send;
    // Rows below next_to_send are already taken and stay as they are; kept compacts the survivors
    // downward.
    for (int row = next_to_send; row < stored_count; ++row) {
        if (senders[row] == sender) {
            continue;
        }
        if (kept != row) {
            std::memcpy(frames[kept], frames[row], frame_lengths[row]);
            frame_lengths[kept] = frame_lengths[row];
            senders[kept] = senders[row];
        }
        ++kept;
    }
    const int dropped = stored_count - kept;
    stored_count = static_cast<uint8_t>(kept);
    if (next_to_send >= stored_count) {
        next_to_send = 0;
        stored_count = 0;
    }
    return dropped;
}

int RequestQueue::clear() {
    const int waiting = stored_count - next_to_send;
    stored_count = 0;
    next_to_send = 0;
    return waiting;
}

int announced_following(const unsigned char* header) {
    // Bytes 4 and 5, high first: 0x00 0x06 gives 6, and anything above 247 (253 − 6) gives -1.
    const int following = header[4] << 8 | header[5];
    return following > max_request_following ? -1 : following;
}
