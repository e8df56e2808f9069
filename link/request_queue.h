// Modbus TCP requests of remote clients and the Orvex Server: what their header announces, and the
// store of those that wait for a busy device. Plain C++: the connections are only carried along.
#pragma once

#include <cstdint>

class wxSocketBase;

// First-in first-out store of Modbus TCP requests waiting for a busy device, kept as received, each
// with the connection that sent it (where its answer goes).
class RequestQueue {
  public:
    static constexpr int max_rows = 255;
    static constexpr int row_size = 255;
    // The RTU send appends its CRC in place, so a request must leave two bytes of its row free.
    static constexpr int max_request = row_size - 2;

    // False (nothing stored) when the request is empty, longer than max_request or the queue is full.
    bool store(const unsigned char* bytes, int length, wxSocketBase* sender = nullptr);
    bool has_waiting() const { return next_to_send < stored_count; }
    // Copies the oldest waiting request into `out` (at least row_size + 2 bytes) and returns its
    // length, or -1 when none waits; `sender` gets its connection. Rows are used again from the first
    // once all are sent.
    int take(unsigned char* out, wxSocketBase** sender = nullptr);
    // Forgets the waiting requests of `sender` (its connection went), keeping the others in order.
    // Returns how many were dropped.
    int drop_sender(wxSocketBase* sender);
    // Forgets every waiting request; returns how many there were.
    int clear();

    unsigned char frames[max_rows][row_size] = {};
    uint8_t frame_lengths[max_rows] = {};
    wxSocketBase* senders[max_rows] = {};
    uint8_t stored_count = 0;
    uint8_t next_to_send = 0;
};

// The MBAP header in front of every Modbus TCP request.
constexpr int request_header_length = 6;
// What may follow a header: a request must leave room in its queue row for the CRC that the RTU send
// appends in place.
constexpr int max_request_following = RequestQueue::max_request - request_header_length;

// The number of bytes the header announces after itself (its length field), or -1 when a request
// that long can never be taken whole.
int announced_following(const unsigned char* header);
