// A frame as the communication log shows it, on a link to devices that may keep registers secret: the
// text has a group per byte, each the byte's hex or "**"; a link without secrets shows every byte; an
// RTU frame whose CRC does not hold shows no more than its first two bytes; a read answer about secret
// registers alone shows none of its data.
#include <cstring>
#include <memory>

#include "fuzz/fuzz_support.h"
#include "link/crc.h"
#include "link/frame_mask.h"

namespace {

std::string hex_group(unsigned char b) {
    static const char digits[] = "0123456789ABCDEF";
    return std::string{digits[b >> 4], digits[b & 0x0F]};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz_input in(data, size);
    const uint8_t flags = in.byte();
    const frame_form form = (flags & 1) ? frame_form::tcp : frame_form::rtu;
    const frame_role role = static_cast<frame_role>((flags >> 1) % 3);
    const register_span password{110, 25};
    link_view link;
    const int devices = 1 + (flags >> 3 & 3);
    const uint8_t secret_bits = in.byte();
    for (int i = 0; i < devices; ++i) {
        link.devices.push_back({in.byte(), (secret_bits >> i & 1) ? password : register_span{}});
    }
    link.received_for = (flags & 0x20) ? in.byte() : -1;
    link.sent.known = (flags & 0x40) != 0;
    link.sent.transaction = in.u16();
    link.sent.unit = in.byte();
    link.sent.function = in.byte();
    link.sent.asked.first = in.u16();
    link.sent.asked.count = in.byte();
    link.sent.after_unanswered = (secret_bits & 0x80) != 0;
    // An earlier request whose answer may still come: the answer is then read against it too.
    if (secret_bits & 0x40) {
        link.sent.unplaced.push_back({link.sent.transaction, link.sent.unit, link.sent.function,
                                      (secret_bits & 0x20) ? 2 * link.sent.asked.count : -1, 0});
    }
    std::vector<uint8_t> bytes = in.bytes(400);
    // Random bytes rarely carry a right CRC: most RTU inputs get one, so the placing behind it is reached.
    if (form == frame_form::rtu && (flags & 0x80) && bytes.size() >= 2 && bytes.size() <= 257) {
        append_crc(bytes.data(), static_cast<int>(bytes.size() - 2));
    }
    const size_t length = bytes.size();
    // In a buffer of its own length: nothing beyond the frame may be read.
    std::unique_ptr<unsigned char[]> frame(new unsigned char[length + 1]);
    if (length > 0) {
        std::memcpy(frame.get(), bytes.data(), length);
    }

    const std::string text = frame_log_hex(frame.get(), length, form, role, link);
    FUZZ_CHECK(text.size() == (length == 0 ? 0 : 3 * length - 1));
    std::vector<bool> shown(length);
    for (size_t i = 0; i < length; ++i) {
        const std::string group = text.substr(3 * i, 2);
        FUZZ_CHECK(group == "**" || group == hex_group(frame[i]));
        FUZZ_CHECK(i + 1 == length || text[3 * i + 2] == ' ');
        shown[i] = group != "**";
    }
    bool any_secret = false;
    bool all_secret = true;
    for (const reachable_device& dev : link.devices) {
        any_secret = any_secret || dev.secret.count > 0;
        all_secret = all_secret && dev.secret.count > 0;
    }
    if (!any_secret) {
        for (size_t i = 0; i < length; ++i) {
            FUZZ_CHECK(shown[i]);
        }
        return 0;
    }
    const bool crc_holds =
        length >= 4 && length <= 255 && check_crc(frame.get(), static_cast<int>(length)) >= 0;
    if (form == frame_form::rtu && !crc_holds) {
        for (size_t i = 2; i < length; ++i) {
            FUZZ_CHECK(!shown[i]);
        }
    }
    // A function 3 answer to a read of secret registers alone, on a link whose every device keeps them.
    const size_t fc_at = form == frame_form::tcp ? 7 : 1;
    const bool secret_read = link.sent.asked.first >= password.first &&
                             link.sent.asked.first + link.sent.asked.count <= password.first + password.count;
    if (all_secret && role == frame_role::answer && secret_read && length > fc_at && frame[fc_at] == 3) {
        const size_t end = form == frame_form::rtu ? length - 2 : length;
        for (size_t i = fc_at + 2; i < end; ++i) {
            FUZZ_CHECK(!shown[i]);
        }
    }
    return 0;
}
