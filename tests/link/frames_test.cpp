// Byte level: CRC, hex text, the request queue and the answer checks.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>
#include <wx/msgdlg.h>
#include <wx/socket.h>
#include <wx/testing.h>

#include "link_fixture.h"

using quillet_sim::bytes;
using quillet_sim::with_crc;

namespace {

// The CRC of 01 03 00 00 00 01 is appended as 84 then 0A, and append_crc returns the new length 8.
// check_crc returns the length when the last two bytes match and -1 otherwise, so one flipped bit
// fails. crc16 of no bytes is 0xFFFF. Lengths 0 and 1, which cannot hold a CRC, are refused.
TEST(Crc, KnownFrameAndItsChecks) {
    unsigned char frame[10] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(append_crc(frame, 6), 8);
    EXPECT_EQ(frame[6], 0x84);
    EXPECT_EQ(frame[7], 0x0A);
    EXPECT_EQ(check_crc(frame, 8), 8);
    frame[7] ^= 1;
    EXPECT_EQ(check_crc(frame, 8), -1);
    EXPECT_EQ(crc16(frame, 0), 0xFFFF);
    EXPECT_EQ(check_crc(frame, 1), -1);
    EXPECT_EQ(check_crc(frame, 0), -1);
}

// The bytes i*7+1 wrap modulo 256. The CRC of 253 bytes must equal the simulator's own rtu_crc,
// and the 255-byte result must pass check_crc.
TEST(Crc, MatchesAnIndependentImplementationOnLongFrames) {
    unsigned char frame[257];
    for (int i = 0; i < 255; ++i) {
        frame[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    EXPECT_EQ(crc16(frame, 253), quillet_sim::rtu_crc(frame, 253));
    EXPECT_EQ(append_crc(frame, 253), 255);
    EXPECT_EQ(check_crc(frame, 255), 255);
}

// hex_dump writes uppercase two-digit groups joined by single spaces, with nothing after the last
// one. For 0 bytes it writes "".
TEST(HexText, DumpAndParse) {
    const unsigned char data[] = {0x01, 0x03, 0xAB, 0x0F};
    EXPECT_EQ(hex_dump(data, 3), "01 03 AB");
    EXPECT_EQ(hex_dump(data + 3, 1), "0F");
    EXPECT_EQ(hex_dump(data, 0), "");

    struct {
        const char* text;
        std::vector<unsigned char> expected;
    } cases[] = {
        {"01 0B  00\t00\n00 06\r\nFF", {0x01, 0x0B, 0x00, 0x00, 0x00, 0x06, 0xFF}},
        {"1ff zz 0x10 -1", {0xFF, 0x00, 0x10, 0xFF}},
        {"   ", {}},
        {"", {}},
    };
    // Any run of spaces, tabs or line ends separates groups. In the second case "1ff" yields FF,
    // the unreadable "zz" yields 00, "0x10" yields 10 and "-1" yields FF. Text with no groups
    // yields no bytes.
    for (const auto& c : cases) {
        EXPECT_EQ(hex_to_bytes(c.text), c.expected) << c.text;
    }
    wxString many;
    for (int i = 0; i < 300; ++i) {
        many += "AA ";
    }
    // 300 groups yield only 256 bytes, so parsing stops at 256.
    EXPECT_EQ(hex_to_bytes(many).size(), 256u);
}

// Three rounds of 100 stores add up to 300, more than the 255 rows the next test fills. So they
// succeed only if rows are reused once drained. take returns -1 on an empty queue, and out leaves
// room for row_size + 2 bytes.
TEST(RequestQueueTest, KeepsOrderAndReusesRowsOnceDrained) {
    RequestQueue queue;
    unsigned char out[RequestQueue::row_size + 2];
    EXPECT_EQ(queue.take(out), -1);
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 100; ++i) {
            const unsigned char request[8] = {0, static_cast<unsigned char>(i), 0, 0, 0, 2, 1, 3};
            ASSERT_TRUE(queue.store(request, 8));
        }
        for (int i = 0; i < 100; ++i) {
            ASSERT_EQ(queue.take(out), 8);
            // Requests come back in the order stored; byte 1 carries the index.
            EXPECT_EQ(out[1], i);
        }
        EXPECT_FALSE(queue.has_waiting());
        EXPECT_EQ(queue.stored_count, 0);
    }
}

// A row holds at most 253 bytes: 254 is refused and 253 is accepted. Zero bytes are refused.
TEST(RequestQueueTest, RefusesWhenFullOrTooLongAndKeepsWhatIsStored) {
    RequestQueue queue;
    unsigned char request[300] = {};
    EXPECT_FALSE(queue.store(request, 254));
    EXPECT_FALSE(queue.store(request, 0));
    EXPECT_TRUE(queue.store(request, 253));
    // The 253-byte request plus these 254 fill 255 rows, so the next store (0xEE) is refused.
    // Nothing already stored is lost.
    for (int i = 1; i < 255; ++i) {
        request[0] = static_cast<unsigned char>(i);
        ASSERT_TRUE(queue.store(request, 8));
    }
    request[0] = 0xEE;
    EXPECT_FALSE(queue.store(request, 8));
    unsigned char out[RequestQueue::row_size + 2];
    // The 253-byte request stored first comes back first.
    EXPECT_EQ(queue.take(out), 253);
    for (int i = 1; i < 255; ++i) {
        ASSERT_EQ(queue.take(out), 8);
        EXPECT_EQ(out[0], i);
    }
    EXPECT_EQ(queue.take(out), -1);
}

// The two sender pointers serve only as distinct tags for who sent each request.
TEST(RequestQueueTest, DroppingASendersRequestsKeepsTheOthersInOrder) {
    RequestQueue queue;
    auto* a = reinterpret_cast<wxSocketBase*>(0x10);
    auto* b = reinterpret_cast<wxSocketBase*>(0x20);
    const struct {
        unsigned char id;
        wxSocketBase* sender;
    } stored[] = {{1, a}, {2, b}, {3, a}, {4, b}, {5, a}};
    for (const auto& row : stored) {
        const unsigned char request[8] = {0, row.id, 0, 0, 0, 2, 1, 3};
        ASSERT_TRUE(queue.store(request, 8, row.sender));
    }
    unsigned char out[RequestQueue::row_size + 2];
    wxSocketBase* sender = nullptr;
    // Request 1 is taken before the drop, so drop_sender(a) removes only a's waiting rows 3 and 5
    // and returns 2. Requests 2 and 4 of b keep their order.
    ASSERT_EQ(queue.take(out, &sender), 8);  // 1 is under way already
    EXPECT_EQ(sender, a);
    EXPECT_EQ(queue.drop_sender(a), 2);
    for (unsigned char id : {2, 4}) {
        ASSERT_EQ(queue.take(out, &sender), 8);
        EXPECT_EQ(out[1], id);
        EXPECT_EQ(sender, b);
    }
    EXPECT_EQ(queue.take(out), -1);
    EXPECT_EQ(queue.stored_count, 0);
    // Dropping a sender that has nothing waiting returns 0.
    EXPECT_EQ(queue.drop_sender(b), 0);
}

// Registers first to last, each as its number's low byte then 5A, as a device would send them.
bytes register_bytes(int first, int last) {
    // Each register adds 2 bytes. For example, 100-140 is 41 registers and 82 bytes, which is the
    // 0x52 byte count used below.
    bytes data;
    for (int r = first; r <= last; ++r) {
        data.push_back(static_cast<uint8_t>(r));
        data.push_back(0x5A);
    }
    return data;
}

// The parts are concatenated in the order given.
bytes joined(std::initializer_list<bytes> parts) {
    bytes all;
    for (const bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// A charge controller's APN password, registers 110 to 134, shown as "**" per byte wherever a frame
// carries it; the CRC of RTU frames (here AA BB) and everything else as it is.
TEST(FrameLogText, SecretRegistersAreHiddenByteForByte) {
    // The span {110, 25} covers registers 110 to 134. The empty span stands for a device with no
    // secret registers.
    const register_span password{110, 25};
    const register_span none{};
    // asked is the span the request named, which applies to answers; secret is the device's hidden
    // span. Request frames carry their own register address.
    const struct {
        const char* what;
        bytes frame;
        frame_form form;
        frame_role role;
        register_span asked;
        register_span secret;
        const char* expected;
    } cases[] = {
        {"read answer covering 100-140",
         joined({{1, 3, 0x52}, register_bytes(100, 140), {0xAA, 0xBB}}),
         frame_form::rtu,
         frame_role::answer,
         {100, 41},
         password,
         "01 03 52 64 5A 65 5A 66 5A 67 5A 68 5A 69 5A 6A 5A 6B 5A 6C 5A 6D 5A "
         "** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** "
         "** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** "
         "87 5A 88 5A 89 5A 8A 5A 8B 5A 8C 5A AA BB"},
        {"write of 110-134 sent",
         joined({{1, 16, 0, 0x6E, 0, 0x19, 0x32}, register_bytes(110, 134), {0xAA, 0xBB}}),
         frame_form::rtu,
         frame_role::request_sent,
         {},
         password,
         "01 10 00 6E 00 19 32 "
         "** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** "
         "** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** ** AA BB"},
        {"write of 108-111 received over TCP",
         joined({{0, 5, 0, 0, 0, 0x0F, 1, 16, 0, 0x6C, 0, 4, 8}, register_bytes(108, 111)}),
         frame_form::tcp,
         frame_role::request_received,
         {},
         password,
         "00 05 00 00 00 0F 01 10 00 6C 00 04 08 6C 5A 6D 5A ** ** ** **"},
        {"read answer of 98-109 untouched",
         joined({{1, 3, 0x18}, register_bytes(98, 109), {0xAA, 0xBB}}),
         frame_form::rtu,
         frame_role::answer,
         {98, 12},
         password,
         "01 03 18 62 5A 63 5A 64 5A 65 5A 66 5A 67 5A 68 5A 69 5A 6A 5A 6B 5A 6C 5A 6D 5A AA BB"},
        {"read answer of 133-136 over TCP",
         joined({{0, 7, 0, 0, 0, 0x0B, 1, 3, 8}, register_bytes(133, 136)}),
         frame_form::tcp,
         frame_role::answer,
         {133, 4},
         password,
         "00 07 00 00 00 0B 01 03 08 ** ** ** ** 87 5A 88 5A"},
        {"answer with a short byte count, placed by position",
         joined({{1, 3, 2}, register_bytes(109, 110), {0xAA, 0xBB}}),
         frame_form::rtu,
         frame_role::answer,
         {109, 2},
         password,
         "01 03 02 6D 5A ** ** AA BB"},
        {"the same answer of a device without secret registers",
         joined({{1, 3, 4}, register_bytes(109, 110), {0xAA, 0xBB}}),
         frame_form::rtu,
         frame_role::answer,
         {109, 2},
         none,
         "01 03 04 6D 5A 6E 5A AA BB"},
        {"an answer to a request not known",
         joined({{1, 3, 4}, register_bytes(109, 110), {0xAA, 0xBB}}),
         frame_form::rtu,
         frame_role::answer,
         {},
         password,
         "01 03 04 6D 5A 6E 5A AA BB"},
        {"read request of 110-134: no values",
         {1, 3, 0, 0x6E, 0, 0x19, 0xAA, 0xBB},
         frame_form::rtu,
         frame_role::request_sent,
         {},
         password,
         "01 03 00 6E 00 19 AA BB"},
        {"echo of the write of 110-134",
         {1, 16, 0, 0x6E, 0, 0x19, 0xAA, 0xBB},
         frame_form::rtu,
         frame_role::answer,
         {110, 25},
         password,
         "01 10 00 6E 00 19 AA BB"},
        {"exception answer",
         {1, 0x83, 2, 0xAA, 0xBB},
         frame_form::rtu,
         frame_role::answer,
         {110, 25},
         password,
         "01 83 02 AA BB"},
        {"single register write of 120",
         {1, 6, 0, 0x78, 0x12, 0x34, 0xAA, 0xBB},
         frame_form::rtu,
         frame_role::request_received,
         {},
         password,
         "01 06 00 78 ** ** AA BB"},
        {"its echo",
         {1, 6, 0, 0x78, 0x12, 0x34, 0xAA, 0xBB},
         frame_form::rtu,
         frame_role::answer,
         {120, 1},
         password,
         "01 06 00 78 ** ** AA BB"},
        {"single register write of 135",
         {1, 6, 0, 0x87, 0x12, 0x34, 0xAA, 0xBB},
         frame_form::rtu,
         frame_role::request_sent,
         {},
         password,
         "01 06 00 87 12 34 AA BB"},
        {"a frame cut short",
         {1, 16, 0, 0x6E},
         frame_form::rtu,
         frame_role::request_sent,
         {},
         password,
         "01 10 00 6E"},
        {"nothing", {}, frame_form::tcp, frame_role::answer, {110, 25}, password, ""},
    };
    // Data bytes are placed by position from the frame's start register, not by the byte count.
    // Only bytes of secret registers become "**"; headers and the CRC stay. In the 100-140 answer,
    // register 110 is the 11th, so data bytes 20 to 69 (25 registers, 50 bytes) are hidden, and
    // 135-140 show again. A TCP write of 108-111 hides only its last 4 bytes. Frames with no
    // values, exceptions, cut frames, and answers with no known request stay as they are.
    for (const auto& c : cases) {
        EXPECT_EQ(masked_hex_text(c.frame.data(), c.frame.size(), c.form, c.role, c.asked, c.secret),
                  c.expected)
            << c.what;
    }
}

// The start and count are read after the unit and function: at byte 2 for RTU and at byte 8 over
// TCP, so 01 F6 gives 502. Function 6 names one register. Function 4 and a frame cut before its
// count give {0, 0}.
TEST(FrameLogText, RegistersARequestNames) {
    const struct {
        bytes frame;
        frame_form form;
        int first, count;
    } cases[] = {
        {{1, 3, 0, 0x6E, 0, 0x19, 0xAA, 0xBB}, frame_form::rtu, 110, 25},
        {{0, 1, 0, 0, 0, 6, 1, 3, 0x01, 0xF6, 0, 2}, frame_form::tcp, 502, 2},
        {{1, 16, 0, 0x0A, 0, 0x75, 0xEA}, frame_form::rtu, 10, 117},
        {{1, 6, 0, 0x78, 0x12, 0x34}, frame_form::rtu, 120, 1},
        {{1, 4, 0, 0x6E, 0, 0x19}, frame_form::rtu, 0, 0},  // input registers: another address space
        {{1, 3, 0, 0x6E}, frame_form::rtu, 0, 0},
    };
    for (const auto& c : cases) {
        const register_span got = asked_registers(c.frame.data(), c.frame.size(), c.form);
        EXPECT_EQ(got.first, c.first);
        EXPECT_EQ(got.count, c.count);
    }
}

// A charge controller's APN password in registers 110-115, as a controller sends it: the register's
// low byte is the earlier character and goes second.
const std::string apn_password = "Zq7#Lm2$Rv9&";

// Each pair of characters fills one register with the second character sent first. The 12
// characters fill the 6 registers 110-115.
bytes password_on_the_wire() {
    bytes wire;
    for (size_t i = 0; i < apn_password.size(); i += 2) {
        wire.push_back(static_cast<uint8_t>(apn_password[i + 1]));
        wire.push_back(static_cast<uint8_t>(apn_password[i]));
    }
    return wire;
}

// For example, stars(3) is "** ** **".
std::string stars(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += i == 0 ? "**" : " **";
    }
    return text;
}

// "%02X" of the last two bytes: the CRC that an RTU frame ends in.
std::string crc_text(const bytes& frame) {
    // The frame must hold at least 2 bytes.
    return quillet_sim::hex_groups({frame[frame.size() - 2], frame[frame.size() - 1]});
}

// Any two bytes of the password next to each other, in the order they travel or in the order of the
// text, and any two characters of it.
void expect_no_password(const std::string& text) {
    // Any adjacent pair of bytes, in wire order or text order, fails the check as hex. So does any
    // two consecutive characters as raw text. A single byte on its own is not checked.
    const bytes wire = password_on_the_wire();
    const bytes plain(apn_password.begin(), apn_password.end());
    for (const bytes& order : {wire, plain}) {
        for (size_t i = 0; i + 1 < order.size(); ++i) {
            const std::string pair = quillet_sim::hex_groups({order[i], order[i + 1]});
            EXPECT_EQ(text.find(pair), std::string::npos) << pair << " in " << text;
        }
    }
    for (size_t i = 0; i + 1 < apn_password.size(); ++i) {
        EXPECT_EQ(text.find(apn_password.substr(i, 2)), std::string::npos) << apn_password.substr(i, 2);
    }
}

// Frames that the log cannot place, or places only by the unit id they address, on links that reach a
// charge controller (unit 100 on a bus, unit 255 on a GSM module with a balancer, unit 1, behind it).
TEST(FrameLogText, ThePasswordNeverShowsInAFrameTheLogCannotPlace) {
    // Each link_view maps the units it reaches to their secret spans. The module and the
    // balancer's link both reach unit 255, which has the password.
    const register_span password{110, 25};
    const link_view bus{{{100, password}}, 100, {}};
    const link_view module{{{255, password}}, -1, {}};
    const link_view balancers_link{{{1, {}}, {255, password}}, -1, {}};
    const bytes pw = password_on_the_wire();
    const bytes user_name_end{0x76, 0x75, 0x00, 0x77};  // registers 108 and 109: "uvw"

    // read_answer is 3 header bytes, 12 password bytes and a CRC: 17 bytes in all.
    const bytes read_answer = with_crc(joined({{100, 3, 12}, pw}));
    const bytes read_answer_from_108 = with_crc(joined({{100, 3, 16}, user_name_end, pw}));
    // tail_then_answer is the last 8 password bytes followed by a 9-byte answer with CRC, 17 bytes
    // in all.
    const bytes tail_then_answer =
        joined({bytes(pw.begin() + 4, pw.end()), with_crc({100, 3, 4, 0, 1, 0, 2})});
    const bytes input_answer = with_crc(joined({{100, 4, 12}, pw}));
    const bytes read_write_request = with_crc(joined({{100, 23, 0, 0x6E, 0, 6, 0, 0x6E, 0, 6, 12}, pw}));
    const bytes read_write_answer = with_crc(joined({{100, 23, 12}, pw}));

    // When an answer cannot be placed, more is hidden than the password. A frame whose start does
    // not parse is hidden entirely: 1 + 17 = 18 stars for the stray byte, and 17 for the leftover
    // tail. A cut or badly checked RTU answer keeps only unit and function. An answer that parses
    // but does not match the record (other unit, byte count or transaction, no request, or a
    // request after an unanswered one) hides all its data bytes but keeps its header and CRC.
    const struct {
        const char* what;
        bytes frame;
        frame_form form;
        frame_role role;
        link_view link;
        request_record sent;
        std::string expected;
    } cases[] = {
        {"a stray byte before the answer to a read of 110-115",
         joined({{0x00}, read_answer}),
         frame_form::rtu,
         frame_role::answer,
         bus,
         {true, -1, 100, 3, {110, 6}},
         stars(18)},
        {"the rest of an earlier answer before the one awaited",
         tail_then_answer,
         frame_form::rtu,
         frame_role::answer,
         bus,
         {true, -1, 100, 3, {0, 2}},
         stars(17)},
        {"an answer cut short",
         bytes(read_answer.begin(), read_answer.begin() + 10),
         frame_form::rtu,
         frame_role::answer,
         bus,
         {true, -1, 100, 3, {110, 6}},
         "64 03 " + stars(8)},
        {"an answer with a wrong CRC",
         joined({bytes(read_answer.begin(), read_answer.end() - 1),
                 {static_cast<uint8_t>(read_answer.back() ^ 1)}}),
         frame_form::rtu,
         frame_role::answer,
         bus,
         {true, -1, 100, 3, {110, 6}},
         "64 03 " + stars(15)},
        {"the awaited answer of 108-115",
         read_answer_from_108,
         frame_form::rtu,
         frame_role::answer,
         bus,
         {true, -1, 100, 3, {108, 8}},
         "64 03 10 76 75 00 77 " + stars(12) + " " + crc_text(read_answer_from_108)},
        {"an answer of the same shape after a request that got none",
         read_answer_from_108,
         frame_form::rtu,
         frame_role::answer,
         bus,
         {true, -1, 100, 3, {108, 8}, true},
         "64 03 10 " + stars(16) + " " + crc_text(read_answer_from_108)},
        {"an answer with the byte count of another read",
         read_answer_from_108,
         frame_form::rtu,
         frame_role::answer,
         bus,
         {true, -1, 100, 3, {502, 120}},
         "64 03 10 " + stars(16) + " " + crc_text(read_answer_from_108)},
        {"an answer from another unit on the line",
         read_answer_from_108,
         frame_form::rtu,
         frame_role::answer,
         bus,
         {true, -1, 101, 3, {108, 8}},
         "64 03 10 " + stars(16) + " " + crc_text(read_answer_from_108)},
        {"an answer to no request",
         read_answer_from_108,
         frame_form::rtu,
         frame_role::answer,
         bus,
         {},
         "64 03 10 " + stars(16) + " " + crc_text(read_answer_from_108)},
        {"a late Modbus TCP answer of 108-115 behind the next request (502-621)",
         joined({{0, 1, 0, 0, 0, 0x13, 255, 3, 16}, user_name_end, pw}),
         frame_form::tcp,
         frame_role::answer,
         module,
         {true, 2, 255, 3, {502, 120}},
         "00 01 00 00 00 13 FF 03 10 " + stars(16)},
        {"the same answer while it is awaited",
         joined({{0, 1, 0, 0, 0, 0x13, 255, 3, 16}, user_name_end, pw}),
         frame_form::tcp,
         frame_role::answer,
         module,
         {true, 1, 255, 3, {108, 8}},
         "00 01 00 00 00 13 FF 03 10 76 75 00 77 " + stars(12)},
        {"a Modbus TCP answer whose header gives another length",
         joined({{0, 1, 0, 0, 0, 0x20, 255, 3, 12}, pw}),
         frame_form::tcp,
         frame_role::answer,
         module,
         {true, 1, 255, 3, {110, 6}},
         "00 01 00 00 00 20 FF 03 " + stars(13)},
        {"a write of 110-115 to the controller's unit, received on the balancer's link",
         joined({{0, 7, 0, 0, 0, 0x13, 255, 16, 0, 0x6E, 0, 6, 12}, pw}),
         frame_form::tcp,
         frame_role::request_received,
         balancers_link,
         {},
         "00 07 00 00 00 13 FF 10 00 6E 00 06 0C " + stars(12)},
        {"the same write sent on the module",
         joined({{0, 7, 0, 0, 0, 0x13, 255, 16, 0, 0x6E, 0, 6, 12}, pw}),
         frame_form::tcp,
         frame_role::request_sent,
         balancers_link,
         {},
         "00 07 00 00 00 13 FF 10 00 6E 00 06 0C " + stars(12)},
        {"the answer to a read of 110-115 for the controller's unit on the balancer's link",
         joined({{0, 8, 0, 0, 0, 0x0F, 255, 3, 12}, pw}),
         frame_form::tcp,
         frame_role::answer,
         balancers_link,
         {true, 8, 255, 3, {110, 6}},
         "00 08 00 00 00 0F FF 03 0C " + stars(12)},
        {"a write for a unit id of no known device",
         joined({{0, 9, 0, 0, 0, 0x13, 7, 16, 0, 0x6E, 0, 6, 12}, pw}),
         frame_form::tcp,
         frame_role::request_received,
         balancers_link,
         {},
         "00 09 00 00 00 13 07 10 00 6E 00 06 0C " + stars(12)},
        {"a write whose byte count does not fit its register count",
         joined({{0, 9, 0, 0, 0, 0x13, 255, 16, 0, 0x6E, 0, 5, 12}, pw}),
         frame_form::tcp,
         frame_role::request_received,
         balancers_link,
         {},
         "00 09 00 00 00 13 FF 10 00 6E 00 05 0C " + stars(12)},
        {"a function 4 answer of the controller",
         input_answer,
         frame_form::rtu,
         frame_role::answer,
         bus,
         {true, -1, 100, 4, {}},
         "64 04 0C " + stars(12) + " " + crc_text(input_answer)},
        {"a function 4 request for the controller's unit on the balancer's link",
         {0, 10, 0, 0, 0, 6, 255, 4, 0, 0x6E, 0, 6},
         frame_form::tcp,
         frame_role::request_received,
         balancers_link,
         {},
         "00 0A 00 00 00 06 FF 04 00 6E 00 06"},
        {"a function 23 request that writes 110-115",
         read_write_request,
         frame_form::rtu,
         frame_role::request_sent,
         bus,
         {},
         "64 17 00 6E 00 06 00 6E 00 06 0C " + stars(12) + " " + crc_text(read_write_request)},
        {"its answer",
         read_write_answer,
         frame_form::rtu,
         frame_role::answer,
         bus,
         {true, -1, 100, 23, {}},
         "64 17 0C " + stars(12) + " " + crc_text(read_write_answer)},
        {"a function 23 request over TCP whose counts do not fit",
         joined({{0, 11, 0, 0, 0, 0x17, 255, 23, 0, 0x6E, 0, 6, 0, 0x6E, 0, 6, 13}, pw}),
         frame_form::tcp,
         frame_role::request_received,
         balancers_link,
         {},
         "00 0B 00 00 00 17 FF 17 " + stars(21)},
    };
    // SCOPED_TRACE tags every failure in the case, including those raised inside
    // expect_no_password.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The case's link is const, so it is copied before the request record of the case goes
        // into sent.
        link_view link = c.link;
        link.sent = c.sent;
        const std::string text = frame_log_hex(c.frame.data(), c.frame.size(), c.form, c.role, link);
        EXPECT_EQ(text, c.expected);
        expect_no_password(text);
    }
}

// A link that reaches balancers alone shows every frame as it is, placed or not; so does a balancer's
// own frame on a link that reaches a controller too.
TEST(FrameLogText, FramesOfBalancersStayAsTheyAre) {
    // Neither link gives unit 1 or 2 a secret span. So each frame must come back as the plain hex
    // of all its bytes, even when it cannot be placed.
    const link_view balancers{{{1, {}}, {2, {}}}, 1, {}};
    const link_view with_controller{{{1, {}}, {255, {110, 25}}}, -1, {}};
    // This is a 4-byte read answer of unit 1 with CRC. The cases built from it are a stray leading
    // byte and a 5-byte cut.
    const bytes answer = with_crc({1, 3, 4, 0x5A, 0x71, 0x37, 0x23});
    const struct {
        const char* what;
        bytes frame;
        frame_form form;
        frame_role role;
        link_view link;
        request_record sent;
    } cases[] = {
        {"a stray byte before an answer",
         joined({{0}, answer}),
         frame_form::rtu,
         frame_role::answer,
         balancers,
         {true, -1, 1, 3, {110, 2}}},
        {"an answer cut short",
         bytes(answer.begin(), answer.begin() + 5),
         frame_form::rtu,
         frame_role::answer,
         balancers,
         {true, -1, 1, 3, {110, 2}}},
        {"a function 4 answer",
         with_crc({1, 4, 2, 0x5A, 0x71}),
         frame_form::rtu,
         frame_role::answer,
         balancers,
         {true, -1, 1, 4, {}}},
        {"a unit id of no device",
         with_crc({9, 16, 0, 0x6E, 0, 1, 2, 0x5A, 0x71}),
         frame_form::rtu,
         frame_role::request_sent,
         balancers,
         {}},
        {"the balancer's own function 4 answer beside a controller",
         {0, 3, 0, 0, 0, 5, 1, 4, 2, 0x5A, 0x71},
         frame_form::tcp,
         frame_role::answer,
         with_controller,
         {true, 3, 1, 4, {}}},
        {"a write to the balancer's registers 110-111 beside a controller",
         {0, 4, 0, 0, 0, 11, 1, 16, 0, 0x6E, 0, 2, 4, 0x5A, 0x71, 0x37, 0x23},
         frame_form::tcp,
         frame_role::request_received,
         with_controller,
         {}},
    };
    for (const auto& c : cases) {
        link_view link = c.link;
        link.sent = c.sent;
        EXPECT_EQ(frame_log_hex(c.frame.data(), c.frame.size(), c.form, c.role, link),
                  quillet_sim::hex_groups(c.frame))
            << c.what;
    }
}

// An answer is the one awaited when its unit, function, byte count and (over TCP) transaction id are
// those of the request; the request after one that got no such answer cannot tell a late one from its own.
TEST(FrameLogText, RequestsRecordWhatTheirAnswersMustCarry) {
    // record_of_request takes the request, the record of the request before it, and whether that
    // one got its answer. after_unanswered is set only when that earlier request was unanswered
    // and could be mistaken for this one.
    const bytes rtu_read = with_crc({100, 3, 0, 0x6E, 0, 6});
    const bytes tcp_read{0, 5, 0, 0, 0, 6, 255, 3, 0, 0x6E, 0, 6};
    const request_record none{};
    const request_record rtu =
        record_of_request(rtu_read.data(), rtu_read.size(), frame_form::rtu, none, false);
    EXPECT_TRUE(rtu.known);
    EXPECT_EQ(rtu.unit, 100);
    EXPECT_EQ(rtu.function, 3);
    // An RTU request has no transaction id, so its record holds -1.
    EXPECT_EQ(rtu.transaction, -1);
    EXPECT_EQ(rtu.asked.first, 110);
    EXPECT_EQ(rtu.asked.count, 6);
    EXPECT_FALSE(rtu.after_unanswered);
    EXPECT_FALSE(
        record_of_request(rtu_read.data(), rtu_read.size(), frame_form::rtu, rtu, true).after_unanswered);
    EXPECT_TRUE(
        record_of_request(rtu_read.data(), rtu_read.size(), frame_form::rtu, rtu, false).after_unanswered);

    const request_record tcp =
        record_of_request(tcp_read.data(), tcp_read.size(), frame_form::tcp, none, false);
    EXPECT_EQ(tcp.transaction, 5);
    EXPECT_EQ(tcp.unit, 255);
    // Over TCP only a request that reuses the unanswered one's transaction id could be mistaken.
    request_record earlier = tcp;
    earlier.transaction = 4;
    EXPECT_FALSE(record_of_request(tcp_read.data(), tcp_read.size(), frame_form::tcp, earlier, false)
                     .after_unanswered);
    EXPECT_TRUE(
        record_of_request(tcp_read.data(), tcp_read.size(), frame_form::tcp, tcp, false).after_unanswered);

    // Beyond matching unit, function, byte count and CRC, an exception for the same unit counts as
    // the answer. A byte count must fit the bytes present. Over TCP, the header length must be 3
    // plus the count (15 here) and the transaction must match. An RTU record, with transaction -1,
    // accepts the TCP-wrapped answer carrying 12 34.
    const struct {
        const char* what;
        bytes frame;
        frame_form form;
        request_record sent;
        bool answers;
    } cases[] = {
        {"the answer", with_crc(joined({{100, 3, 12}, bytes(12, 0x41)})), frame_form::rtu, rtu, true},
        {"an exception", with_crc({100, 0x83, 2}), frame_form::rtu, rtu, true},
        {"another unit", with_crc(joined({{101, 3, 12}, bytes(12, 0x41)})), frame_form::rtu, rtu, false},
        {"another function", with_crc(joined({{100, 4, 12}, bytes(12, 0x41)})), frame_form::rtu, rtu, false},
        {"another byte count", with_crc(joined({{100, 3, 10}, bytes(10, 0x41)})), frame_form::rtu, rtu,
         false},
        {"a byte count the frame does not hold", with_crc(joined({{100, 3, 12}, bytes(10, 0x41)})),
         frame_form::rtu, rtu, false},
        {"a wrong CRC", joined({{100, 3, 12}, bytes(12, 0x41), {0, 0}}), frame_form::rtu, rtu, false},
        {"no request", with_crc(joined({{100, 3, 12}, bytes(12, 0x41)})), frame_form::rtu, none, false},
        {"the TCP answer", joined({{0, 5, 0, 0, 0, 15, 255, 3, 12}, bytes(12, 0x41)}), frame_form::tcp, tcp,
         true},
        {"another transaction", joined({{0, 4, 0, 0, 0, 15, 255, 3, 12}, bytes(12, 0x41)}), frame_form::tcp,
         tcp, false},
        {"a header of another length", joined({{0, 5, 0, 0, 0, 16, 255, 3, 12}, bytes(12, 0x41)}),
         frame_form::tcp, tcp, false},
        {"an RTU answer wrapped for a remote client",
         joined({{0x12, 0x34, 0, 0, 0, 15, 100, 3, 12}, bytes(12, 0x41)}), frame_form::tcp, rtu, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(answers_request(c.frame.data(), c.frame.size(), c.form, c.sent), c.answers) << c.what;
    }
}

// The controller's registers as it sends them: the password in 110-115, every other register its
// number's low byte then 5A.
bytes controller_registers(int first, int count) {
    // Register r in 110-115 takes password bytes 2*(r-110) and the next one. For example, register
    // 112 takes bytes 4 and 5.
    const bytes pw = password_on_the_wire();
    bytes data;
    for (int r = first; r < first + count; ++r) {
        if (r >= 110 && r <= 115) {
            data.insert(data.end(), pw.begin() + 2 * (r - 110), pw.begin() + 2 * (r - 110) + 2);
        } else {
            data.push_back(static_cast<uint8_t>(r));
            data.push_back(0x5A);
        }
    }
    return data;
}

uint8_t high(int value) {
    return static_cast<uint8_t>(value >> 8);
}

uint8_t low(int value) {
    return static_cast<uint8_t>(value & 0xFF);
}

// Always unit 100, function 3. The count's high byte is written as 0.
bytes rtu_read(int first, int count) {
    return with_crc({100, 3, high(first), low(first), 0, low(count)});
}

// The byte count is the low byte of 2*count. For example, 123 registers give 246, that is F6.
bytes rtu_answer(int first, int count) {
    return with_crc(joined({{100, 3, low(2 * count)}, controller_registers(first, count)}));
}

bytes tcp_read(int transaction, int first, int count) {
    return {high(transaction), low(transaction), 0, 0, 0, 6, 255, 3, high(first), low(first), 0, low(count)};
}

// The header length is the low byte of 3 + 2*count; for 6 registers it is 15, that is 0F.
bytes tcp_answer(int transaction, int first, int count) {
    return joined({{high(transaction), low(transaction), 0, 0, 0, low(3 + 2 * count), 255, 3, low(2 * count)},
                   controller_registers(first, count)});
}

// A request and what came back, on the link's clock; no answer: the request timed out.
struct exchange {
    bytes request;
    long long sent_ms;
    // An empty answer means the request timed out; answer_ms is then not used.
    bytes answer;
    long long answer_ms;
};

// The log text of every answer of a link's exchanges, placed as the link places them: at the pace of
// an RTU link (answer timeout 1000 ms, a begun answer collected up to 1000 ms more).
std::vector<std::string> logged_answers(const std::vector<exchange>& exchanges, frame_form form,
                                        link_view link) {
    const answer_pace rtu_pace{1000, 2000, 4000};
    // sent and answered carry over from one exchange to the next. record_of_request sees the
    // previous request and whether note_answer placed its answer.
    request_record sent;
    bool answered = false;
    std::vector<std::string> texts;
    for (const exchange& e : exchanges) {
        sent =
            record_of_request(e.request.data(), e.request.size(), form, sent, answered, rtu_pace, e.sent_ms);
        answered = false;
        if (!e.answer.empty()) {
            link.sent = sent;
            // The text is made before note_answer runs, so it reflects the record as it stood when
            // the answer came.
            texts.push_back(frame_log_hex(e.answer.data(), e.answer.size(), form, frame_role::answer, link));
            // An answer that could not be placed leaves answered false. The next request is then
            // treated as following an unanswered one.
            answered = note_answer(sent, e.answer.data(), e.answer.size(), form, e.answer_ms);
        }
    }
    return texts;
}

// An answer is placed only where it cannot be the late answer of an earlier request: no earlier request
// of the same unit, function and byte count (over TCP also transaction id) is without a placed answer
// while its answer may still come. An answer the log cannot place does not place its request either.
TEST(FrameLogText, AnAnswerThatMayBeALateOneIsNotPlaced) {
    const link_view bus{{{100, {110, 25}}}, 100, {}};
    const link_view module{{{255, {110, 25}}}, -1, {}};
    const bytes exception = with_crc({100, 0x83, 2});
    const struct {
        const char* what;
        frame_form form;
        link_view link;
        std::vector<exchange> exchanges;
        std::string last;  // the text of the last answer
    } cases[] = {
        {"a converter one request behind: the answer of 110-115 comes with the read of 0-5",
         frame_form::rtu,
         bus,
         {{rtu_read(110, 6), 0, {}, 0},
          {rtu_read(110, 6), 1000, rtu_answer(110, 6), 1200},
          {rtu_read(0, 6), 1200, rtu_answer(110, 6), 1400}},
         "64 03 0C " + stars(12) + " " + crc_text(rtu_answer(110, 6))},
        {"the parameter reads one behind after a poll interval: 0-122 comes for 123-245",
         frame_form::rtu,
         bus,
         {{rtu_read(0, 123), 0, {}, 0},
          {rtu_read(0, 123), 10000, rtu_answer(0, 123), 10300},
          {rtu_read(123, 123), 10300, rtu_answer(0, 123), 10600}},
         "64 03 F6 " + stars(246) + " " + crc_text(rtu_answer(0, 123))},
        {"an exception, which a read of any count may get, comes late for a read of another count",
         frame_form::rtu,
         bus,
         {{rtu_read(200, 10), 0, {}, 0},
          {rtu_read(110, 4), 1000, exception, 1200},
          {rtu_read(0, 4), 1200, rtu_answer(110, 4), 1400}},
         "64 03 08 " + stars(8) + " " + crc_text(rtu_answer(110, 4))},
        {"a dead device back, asked for another count: placed at once",
         frame_form::rtu,
         bus,
         {{rtu_read(0, 6), 0, {}, 0},
          {rtu_read(0, 6), 1000, {}, 0},
          {rtu_read(0, 4), 2000, rtu_answer(0, 4), 2200}},
         quillet_sim::hex_groups(rtu_answer(0, 4))},
        {"then the count that got no answer is placed again",
         frame_form::rtu,
         bus,
         {{rtu_read(0, 6), 0, {}, 0},
          {rtu_read(0, 6), 1000, {}, 0},
          {rtu_read(0, 4), 2000, rtu_answer(0, 4), 2200},
          {rtu_read(0, 6), 2200, rtu_answer(0, 6), 2400}},
         quillet_sim::hex_groups(rtu_answer(0, 6))},
        {"the same count right after the device came back may be the late answer",
         frame_form::rtu,
         bus,
         {{rtu_read(0, 6), 0, {}, 0}, {rtu_read(0, 6), 60000, rtu_answer(0, 6), 60200}},
         "64 03 0C " + stars(12) + " " + crc_text(rtu_answer(0, 6))},
        {"an earlier read whose answer had its time: the link has waited 5 s since",
         frame_form::rtu,
         bus,
         {{rtu_read(0, 6), 0, {}, 0},
          {rtu_read(0, 4), 1000, {}, 0},
          {rtu_read(0, 4), 2000, {}, 0},
          {rtu_read(0, 4), 3000, {}, 0},
          {rtu_read(0, 4), 4000, {}, 0},
          {rtu_read(0, 6), 5000, rtu_answer(0, 6), 5200}},
         quillet_sim::hex_groups(rtu_answer(0, 6))},
        {"the same read after 4 s of waiting may still get the earlier answer",
         frame_form::rtu,
         bus,
         {{rtu_read(0, 6), 0, {}, 0},
          {rtu_read(0, 4), 1000, {}, 0},
          {rtu_read(0, 4), 2000, {}, 0},
          {rtu_read(0, 4), 3000, {}, 0},
          {rtu_read(0, 6), 4000, rtu_answer(0, 6), 4200}},
         "64 03 0C " + stars(12) + " " + crc_text(rtu_answer(0, 6))},
        {"a Modbus TCP client that takes one transaction id for every request, one behind",
         frame_form::tcp,
         module,
         {{tcp_read(7, 110, 6), 0, {}, 0},
          {tcp_read(7, 110, 6), 1000, tcp_answer(7, 110, 6), 1200},
          {tcp_read(7, 0, 6), 1200, tcp_answer(7, 110, 6), 1400}},
         "00 07 00 00 00 0F FF 03 0C " + stars(12)},
        {"a new transaction id per request: placed at once",
         frame_form::tcp,
         module,
         {{tcp_read(8, 110, 6), 0, {}, 0}, {tcp_read(9, 0, 6), 1000, tcp_answer(9, 0, 6), 1200}},
         quillet_sim::hex_groups(tcp_answer(9, 0, 6))},
    };
    // First case: the read of 110-115 at 0 gets nothing. Its 12-byte answer could come late, so
    // the answer at 1200 is hidden. That answer is not placed, so the third request, whose 12-byte
    // count matches, also cannot place the 110-115 answer it gets. Its 12 data bytes are hidden. A
    // read of 4 registers (8 bytes) after the unanswered 6-register reads is placed at once and
    // shown plain.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> texts = logged_answers(c.exchanges, c.form, c.link);
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.back(), c.last);
        for (const std::string& text : texts) {
            expect_no_password(text);
        }
    }
}

using quillet_test::LinkTest;

class AnswerChecks : public LinkTest {};

// Interface 99 with an empty port opens no link. The answer passed starts at the function code.
// Register k is (k<<8)|(k+1) and lands at image[10 + k], so image[10] is 0x0001 and image[129] is
// the 120th register. image[9] and image[130] stay untouched.
TEST_F(AnswerChecks, HoldingRegistersStoredAtTheirNumbersOnlyWithTheRightByteCount) {
    auto* dev = make_device("d", 99, "", 1);  // no port: nothing goes out
    dev->pending_request.start_register = 10;
    dev->pending_request.register_count = 120;
    bytes answer{3, 240};
    for (int k = 0; k < 120; ++k) {
        answer.push_back(static_cast<uint8_t>(k));
        answer.push_back(static_cast<uint8_t>(k + 1));
    }
    std::vector<uint16_t> image(200, 0xFFFF);
    dev->parse_holding_registers(image.data(), answer.data(), static_cast<int>(answer.size()));
    EXPECT_TRUE(dev->answer_ok);
    EXPECT_EQ(image[9], 0xFFFF);
    EXPECT_EQ(image[10], 0x0001);
    EXPECT_EQ(image[129], (119 << 8) | 120);
    EXPECT_EQ(image[130], 0xFFFF);

    dev->answer_ok = false;
    std::fill(image.begin(), image.end(), 0);
    // 238 is not 2 * 120. The answer is refused before any register is stored, and the error is
    // logged.
    answer[1] = 238;
    dev->parse_holding_registers(image.data(), answer.data(), static_cast<int>(answer.size()));
    EXPECT_FALSE(dev->answer_ok);
    EXPECT_EQ(image[10], 0);
    EXPECT_TRUE(log_has("d: Error: Wrong number of bytes (in function parse_holding_registers).\n"));
}

// The announced 200 data bytes exceed the 2 that follow the byte count, so the answer is refused.
TEST_F(AnswerChecks, ByteCountThatTheFrameDoesNotHoldIsRefused) {
    auto* dev = make_device("d", 99, "", 1);
    dev->pending_request.start_register = 0;
    dev->pending_request.register_count = 100;
    // A frame of 7 bytes (slave, 3, 200, two data bytes, CRC) that announces 200 data bytes.
    const unsigned char frame[7] = {1, 3, 200, 0, 1, 0, 0};
    std::vector<uint16_t> image(100, 0);
    dev->parse_holding_registers(image.data(), frame + 1, 7);
    EXPECT_FALSE(dev->answer_ok);
    EXPECT_TRUE(log_has("Wrong number of bytes"));
}

// The checks run in the order function code, start address, register count, and only the first
// failure is logged. The second case has both a wrong address (0x012D = 301) and a wrong count
// (5), yet logs only the address. A valid echo logs "OK".
TEST_F(AnswerChecks, WriteAnswerChecksInOrder) {
    auto* dev = make_device("d", 99, "", 1);
    dev->pending_request.start_register = 300;
    dev->pending_request.register_count = 6;
    struct {
        bytes answer;
        const char* text;
        bool ok;
    } cases[] = {
        {{3, 0x01, 0x2C, 0, 6},
         "d: Error: Wrong function code received in modbus frame (parse_write_multiple_registers).\n",
         false},
        {{16, 0x01, 0x2D, 0, 5},
         "d: Error: Wrong start adress in received modbus frame (parse_write_multiple_registers).Got 301 "
         "expected 300!\n",
         false},
        {{16, 0x01, 0x2C, 0, 5},
         "d: Error: Wrong number of registers in received modbus frame (parse_write_multiple_registers).Got "
         "5 expected 6!\n",
         false},
        {{16, 0x01, 0x2C, 0, 6}, "OK\n", true},
    };
    for (const auto& c : cases) {
        // The log is cleared before each case so that only that case's text is compared.
        log->Clear();
        dev->answer_ok = false;
        dev->parse_write_multiple_registers(c.answer.data());
        EXPECT_EQ(log_text(), c.text);
        EXPECT_EQ(dev->answer_ok, c.ok);
    }
}

TEST_F(AnswerChecks, TransactionIdMismatchLoggedWithoutLineEnd) {
    auto* dev = make_device("d", 99, "", 1);
    dev->pending_request.transaction_id = 7;
    EXPECT_TRUE(dev->check_transaction_id(7));
    EXPECT_FALSE(dev->check_transaction_id(8));
    // The message has no space before EXPECTED and no line end.
    EXPECT_EQ(log_text(), "d: ERROR TRANSACTION ID=8EXPECTED ID=7");
}

TEST_F(AnswerChecks, ForwardedAnswerIsWrappedSentToTheRequesterAndTheReplySocketForgotten) {
    // The requester: a connection from a socket of the toolkit to a listener of the test.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed address asks for port 0, so the system picks a free port, which getsockname then
    // reads back.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    wxIPV4address peer;
    peer.Hostname("127.0.0.1");
    peer.Service(ntohs(addr.sin_port));
    wxSocketClient requester;
    // A blocking connect, so the listener's backlog holds the connection before accept4.
    ASSERT_TRUE(requester.Connect(peer, true));
    const int far_end = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(far_end, 0);

    auto* dev = make_device("d", 99, "", 1);
    dev->pending_request.transaction_id = 0x1234;
    dev->reply_socket = &requester;
    const bytes rtu = quillet_sim::with_crc({0x64, 0x10, 0x00, 0x05, 0x00});  // 7 bytes with CRC
    // The 7 bytes lose their 2 CRC bytes. The remaining 5 get transaction 12 34, protocol 0 and
    // length 5 in front, making 11 bytes. The frame is logged as hex and reply_socket is cleared.
    dev->forward_answer(rtu.data(), 7, dev->reply_socket);
    EXPECT_EQ(log_text(), "12 34 00 00 00 05 64 10 00 05 00\n");
    EXPECT_EQ(dev->reply_socket, nullptr);

    // The requester got the answer with its transaction id, without the CRC.
    timeval limit{5, 0};
    ::setsockopt(far_end, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    bytes got(11);
    ASSERT_EQ(::recv(far_end, got.data(), got.size(), MSG_WAITALL), 11);
    EXPECT_EQ(got, (bytes{0x12, 0x34, 0, 0, 0, 5, 0x64, 0x10, 0x00, 0x05, 0x00}));
    // Nothing more: a second answer is not sent to a requester that was already answered.
    dev->forward_answer(rtu.data(), 7, dev->reply_socket);
    uint8_t extra = 0;
    EXPECT_EQ(::recv(far_end, &extra, 1, MSG_DONTWAIT), -1);
    ::close(far_end);
    ::close(listener);
}

TEST_F(AnswerChecks, ReadOfMoreThan123RegistersShowsTheBoxAndSendsNothing) {
    quillet_sim::rtu_pty_bus bus({std::make_shared<quillet_sim::modbus_slave>(1)});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    dev->pending_request.start_register = 5;
    dev->pending_request.transaction_id = 42;
    dev->answer_ok = true;
    // 124 registers is over the 123 limit. wxTEST_DIALOG answers the modal box with OK, and the
    // log shows only the device prefix.
    wxTEST_DIALOG(dev->read_holding_registers(1, 0, 124), wxExpectModal<wxMessageDialog>(wxID_OK));
    EXPECT_EQ(dev->pending_request.start_register, 5);
    EXPECT_EQ(dev->pending_request.transaction_id, 42);
    EXPECT_TRUE(dev->answer_ok);
    EXPECT_FALSE(dev->busy);
    EXPECT_EQ(log_text(), "d: ");
}

}  // namespace
