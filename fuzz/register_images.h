// The register images of both device kinds as the answer checks fill them, with what must hold
// afterwards, and the texts and CSV lines the program makes of them.
#pragma once

#include <cstring>
#include <deque>
#include <memory>

#include "devices/celvo_csv.h"
#include "devices/celvo_fields.h"
#include "devices/celvo_register_image.h"
#include "devices/celvo_texts.h"
#include "devices/tw_csv.h"
#include "devices/tw_fields.h"
#include "devices/tw_register_image.h"
#include "devices/tw_texts.h"
#include "fuzz/fuzz_support.h"
#include "link/answer_check.h"

// Runs `check_into(image, register_count)` on an image of each device kind, allocated to its exact size
// so that a write beyond it is caught. `values` points to the bytes of the first register in the
// answer. A stored answer must have put exactly the requested registers there, from `values`; any other
// outcome must leave the image untouched.
template <class Check>
void check_both_images(const PendingRequest& request, const unsigned char* values, Check check_into) {
    for (const int register_count : {TwRegisterImage::register_count, CelvoRegisterImage::register_count}) {
        std::unique_ptr<uint16_t[]> image(new uint16_t[register_count]);
        for (int k = 0; k < register_count; ++k) {
            image[k] = static_cast<uint16_t>(0xA500 + k);
        }
        const answer_check check = check_into(image.get(), register_count);
        const bool stored = check.outcome == answer_outcome::registers_stored;
        const int first = request.start_register;
        const int count = request.register_count;
        if (stored) {
            FUZZ_CHECK(first + count <= register_count);
            FUZZ_CHECK(check.reached_function());
        }
        for (int k = 0; k < register_count; ++k) {
            const bool written = stored && k >= first && k < first + count;
            const uint16_t expected =
                written ? static_cast<uint16_t>(values[2 * (k - first)] << 8 | values[2 * (k - first) + 1])
                        : static_cast<uint16_t>(0xA500 + k);
            FUZZ_CHECK(image[k] == expected);
        }
        if (register_count == TwRegisterImage::register_count) {
            TwRegisterImage tw{};
            std::memcpy(tw.reg, image.get(), sizeof tw.reg);
            tw_device_id_text(tw);
            tw_timestamp_text(tw);
            tw_value_text(tw, tw_value::charger_mode);
            tw_value_text(tw, tw_value::gps_latitude);
            tw_value_text(tw, tw_value::u_cell, 15);
            // The CSV line of the record, read back as a device model loads it.
            TwRegisterImage again{};
            std::deque<TwEventEntry> events;
            tw_csv_parse_line(tw_csv_record_line(tw), again, events);
        } else {
            CelvoRegisterImage celvo{};
            std::memcpy(celvo.reg, image.get(), sizeof celvo.reg);
            celvo_value_text(celvo, celvo_value::serial_number);
            celvo_value_text(celvo, celvo_value::received);
            celvo_firmware_text(celvo);
            CelvoRegisterImage again{};
            celvo_csv_parse_line(celvo_csv_line(celvo), again);
        }
    }
}

// The request in flight as the link's builders make it, from the front of the input: function 3 or
// 16, any slave, start and transaction, at most the 123 registers a builder sends.
inline PendingRequest fuzz_request(fuzz_input& in) {
    PendingRequest r;
    r.slave_id = in.byte();
    r.function_code = (in.byte() & 1) ? 16 : 3;
    r.start_register = in.u16();
    r.register_count = static_cast<uint16_t>(in.byte() % 124);
    r.transaction_id = in.u16();
    r.expected_length = static_cast<uint16_t>(r.function_code == 3 ? 2 * r.register_count + 3 : 6);
    return r;
}
