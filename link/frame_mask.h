// The hex text of a frame for the log, with the data bytes of secret registers hidden. Plain C++ over
// byte arrays: which bytes carry which registers follows from the frame and the request it answers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Registers first to first + count - 1; none when count is 0.
struct register_span {
    int first = 0;
    int count = 0;

    bool holds(int reg) const { return reg >= first && reg < first + count; }
};

// RTU: slave address first, CRC at the end. TCP: the MBAP header first, no CRC.
enum class frame_form { rtu, tcp };

// Requests carry their own register numbers; an answer's data is placed by the request it answers.
enum class frame_role { request_sent, request_received, answer };

// The registers a request names: start and count of a function 3 or 16 request, the register of a
// function 6 request; none for any other function or a frame too short to tell.
register_span asked_registers(const unsigned char* frame, size_t length, frame_form form);

// "%02X " per byte without the trailing blank, except that each data byte of a register in `secret`
// shows as "**": the values of a function 16 request and of a function 6 request or echo, placed by
// the frame's own register field, and the data of a function 3 answer, placed from the first
// register of `asked`. Headers, counts, CRC and every other frame are shown as they are.
std::string masked_hex_text(const unsigned char* frame, size_t length, frame_form form, frame_role role,
                            register_span asked, register_span secret);
