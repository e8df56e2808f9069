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

namespace {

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

TEST(Crc, MatchesAnIndependentImplementationOnLongFrames) {
    unsigned char frame[257];
    for (int i = 0; i < 255; ++i) {
        frame[i] = static_cast<unsigned char>(i * 7 + 1);
    }
    EXPECT_EQ(crc16(frame, 253), quillet_sim::rtu_crc(frame, 253));
    EXPECT_EQ(append_crc(frame, 253), 255);
    EXPECT_EQ(check_crc(frame, 255), 255);
}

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
    for (const auto& c : cases) {
        EXPECT_EQ(hex_to_bytes(c.text), c.expected) << c.text;
    }
    wxString many;
    for (int i = 0; i < 300; ++i) {
        many += "AA ";
    }
    EXPECT_EQ(hex_to_bytes(many).size(), 256u);
}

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
            EXPECT_EQ(out[1], i);
        }
        EXPECT_FALSE(queue.has_waiting());
        EXPECT_EQ(queue.stored_count, 0);
    }
}

TEST(RequestQueueTest, RefusesWhenFullOrTooLongAndKeepsWhatIsStored) {
    RequestQueue queue;
    unsigned char request[300] = {};
    EXPECT_FALSE(queue.store(request, 254));
    EXPECT_FALSE(queue.store(request, 0));
    EXPECT_TRUE(queue.store(request, 253));
    for (int i = 1; i < 255; ++i) {
        request[0] = static_cast<unsigned char>(i);
        ASSERT_TRUE(queue.store(request, 8));
    }
    request[0] = 0xEE;
    EXPECT_FALSE(queue.store(request, 8));
    unsigned char out[RequestQueue::row_size + 2];
    EXPECT_EQ(queue.take(out), 253);
    for (int i = 1; i < 255; ++i) {
        ASSERT_EQ(queue.take(out), 8);
        EXPECT_EQ(out[0], i);
    }
    EXPECT_EQ(queue.take(out), -1);
}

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
    EXPECT_EQ(queue.drop_sender(b), 0);
}

// Registers first to last, each as its number's low byte then 5A, as a device would send them.
bytes register_bytes(int first, int last) {
    bytes data;
    for (int r = first; r <= last; ++r) {
        data.push_back(static_cast<uint8_t>(r));
        data.push_back(0x5A);
    }
    return data;
}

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
    const register_span password{110, 25};
    const register_span none{};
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
    for (const auto& c : cases) {
        EXPECT_EQ(masked_hex_text(c.frame.data(), c.frame.size(), c.form, c.role, c.asked, c.secret),
                  c.expected)
            << c.what;
    }
}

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

using quillet_test::LinkTest;

class AnswerChecks : public LinkTest {};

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
    answer[1] = 238;
    dev->parse_holding_registers(image.data(), answer.data(), static_cast<int>(answer.size()));
    EXPECT_FALSE(dev->answer_ok);
    EXPECT_EQ(image[10], 0);
    EXPECT_TRUE(log_has("d: Error: Wrong number of bytes (in function parse_holding_registers).\n"));
}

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
    EXPECT_EQ(log_text(), "d: ERROR TRANSACTION ID=8EXPECTED ID=7");
}

TEST_F(AnswerChecks, ForwardedAnswerIsWrappedSentToTheRequesterAndTheReplySocketForgotten) {
    // The requester: a connection from a socket of the toolkit to a listener of the test.
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    socklen_t len = sizeof addr;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
    wxIPV4address peer;
    peer.Hostname("127.0.0.1");
    peer.Service(ntohs(addr.sin_port));
    wxSocketClient requester;
    ASSERT_TRUE(requester.Connect(peer, true));
    const int far_end = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(far_end, 0);

    auto* dev = make_device("d", 99, "", 1);
    dev->pending_request.transaction_id = 0x1234;
    dev->reply_socket = &requester;
    const bytes rtu = quillet_sim::with_crc({0x64, 0x10, 0x00, 0x05, 0x00});  // 7 bytes with CRC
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
    wxTEST_DIALOG(dev->read_holding_registers(1, 0, 124), wxExpectModal<wxMessageDialog>(wxID_OK));
    EXPECT_EQ(dev->pending_request.start_register, 5);
    EXPECT_EQ(dev->pending_request.transaction_id, 42);
    EXPECT_TRUE(dev->answer_ok);
    EXPECT_FALSE(dev->busy);
    EXPECT_EQ(log_text(), "d: ");
}

}  // namespace
