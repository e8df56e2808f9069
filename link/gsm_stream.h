// The byte stream of a GSM module once it has identified itself: "." heartbeats and Modbus TCP
// answers, in whatever pieces TCP delivers them. Plain C++: the main window reads the socket, keeps
// the bytes not handled yet and acts on what this tells it.
#pragma once

#include <cstddef>
#include <vector>

// The identification a module sends first.
constexpr size_t gsm_module_id_length = 11;
// More unread input than any answer and its heartbeats can need.
constexpr size_t gsm_max_pending = 1024;

enum class module_bytes {
    none,        // nothing waits
    heartbeat,   // the first byte is a heartbeat
    wait,        // an answer not complete yet, or a "." that may begin the awaited answer
    too_much,    // more than gsm_max_pending bytes without a complete answer
    not_modbus,  // a header that no Modbus TCP answer has
    answer,      // a whole answer of `length` bytes at the front
};

struct module_step {
    module_bytes kind = module_bytes::none;
    size_t length = 0;
};

// What the front of `pending` holds. `busy` and `sent_transaction` describe the device's request in
// flight on the module (-1: none with a transaction id): a "." is a heartbeat only where that
// request's answer cannot begin.
module_step next_module_bytes(const std::vector<unsigned char>& pending, bool busy, int sent_transaction);
