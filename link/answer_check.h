// Checks of the answers a device gives to the link's own requests, and storing their registers.
// Plain functions over byte arrays (no toolkit, no I/O): the link engine and the device models log
// and act on the outcome.
#pragma once

#include <cstdint>

// The request in flight of a link object.
struct PendingRequest {
    uint8_t slave_id = 0;
    uint8_t function_code = 0;
    uint16_t start_register = 0;
    uint16_t register_count = 0;
    uint16_t transaction_id = 0;
    // Answer length from the unit id to the end of the data: 2n + 3 for function 3, 6 for function 16.
    uint16_t expected_length = 0;
};

// What the RTU receive poll collected once the line went quiet.
enum class rtu_receipt {
    accepted,  // fits the 8-bit lengths of the frame functions and its CRC matches
    too_long,  // more than 255 bytes: never handled in part
    bad_crc,
};
rtu_receipt check_rtu_receipt(const unsigned char* bytes, int count);
// The `count` bytes collected are the whole answer to `request`, or its exception answer: slave
// address, function code, length and CRC all fit. Anything else (a user command's answer, a remote
// client's) ends with a poll period of silence instead.
bool rtu_answer_complete(const PendingRequest& request, const unsigned char* bytes, int count);

// The longest answer a request can get, counted from its function code to the end of its data (the
// PDU, without address, header or CRC). `pdu` is the request's PDU, function code first. A read gets
// the data it asks for (at most what one PDU holds), a write its echo; a request whose answer the link
// cannot tell (another function, too short to read) may get the longest PDU there is.
int longest_answer_pdu(const unsigned char* pdu, int length);
// Whole milliseconds that `count` bytes take on the RS485 bus: 19200 baud, 8E1 (11 bits a byte).
int bus_time_ms(int count);

enum class answer_outcome {
    ignored,            // an RTU answer under 2 bytes: nothing to say about it
    short_header,       // a Modbus TCP answer under 8 bytes
    wrong_protocol,     // protocol id other than 0
    wrong_unit,         // another slave address or unit id than the request's
    wrong_transaction,  // `value`: the transaction id that came
    wrong_length,       // the length field is not what the request needs, or its bytes did not all come
    // From here on the answer reached its function code.
    registers_stored,      // function 3: the registers are in the image
    wrong_register_bytes,  // function 3: byte count not the request's, data missing or beyond the image
    write_confirmed,       // function 16: the echo matches the request
    short_write_echo,      // function 16: fewer than its 5 bytes
    wrong_write_function,  // `value`: the function code in place of 16
    wrong_write_start,     // `value`: the start register echoed
    wrong_write_count,     // `value`: the register count echoed
    unknown_function,      // `value`: the function code
};

struct answer_check {
    answer_outcome outcome = answer_outcome::ignored;
    unsigned value = 0;
    bool reached_function() const { return outcome >= answer_outcome::registers_stored; }
};

// Function 3 data into `image` at the request's start register. `answer` points to the function code;
// `length` counts at least the bytes from there on. False, storing nothing, when the byte count is not
// the request's or the bytes it announces did not all arrive.
bool store_holding_registers(const PendingRequest& request, uint16_t* image, const unsigned char* answer,
                             int length);
// The echo of a function 16 request, from the function code on (5 bytes are read).
answer_check check_write_echo(const PendingRequest& request, const unsigned char* answer);
// An answer from its function code on; `available` counts the function code and the bytes behind it.
// A function 3 answer is stored into `image` of `register_count` registers when it fits.
answer_check check_answer_data(const PendingRequest& request, const unsigned char* answer, int available,
                               uint16_t* image, int register_count);
// An RTU answer, slave address first, `length` counting its CRC (already checked).
answer_check check_rtu_answer(const PendingRequest& request, const unsigned char* frame, int length,
                              uint16_t* image, int register_count);
// A Modbus TCP answer, header first, of `length` bytes, to the request sent to unit `unit_id`.
answer_check check_tcp_answer(const PendingRequest& request, int unit_id, const unsigned char* frame,
                              int length, uint16_t* image, int register_count);
