// The link engine against simulated slaves: a pty bus, a TCP converter and GSM modules.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <wx/msgdlg.h>
#include <wx/textctrl.h>
#include <wx/testing.h>

#include <cerrno>
#include <cstring>

#include "link/tcpport.h"
#include "link_fixture.h"
#include "platform/ctb/serport.h"
#include "sim/gsm_listener.h"
#include "support/sockets.h"

using quillet_sim::bytes;
using quillet_sim::modbus_slave;
using quillet_sim::with_crc;

namespace {

std::string hex(const bytes& b) {
    return std::string(hex_text(b.data(), b.size()).ToAscii());
}

class LinkEngine : public quillet_test::LinkTest {
  protected:
    std::shared_ptr<modbus_slave> slave(uint8_t unit) { return counting_slave(unit, 0x1000); }
};

TEST_F(LinkEngine, RtuAnswerOverPtyIsCollectedCheckedAndParsed) {
    auto s1 = slave(1);
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    dev->request_autopoll();
    EXPECT_TRUE(dev->busy);
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->saved == 1; }, 5000)) << log_text();

    const bytes request = with_crc({1, 3, 0, 0, 0, 4});
    bytes answer{1, 3, 8, 0x10, 0x00, 0x10, 0x01, 0x10, 0x02, 0x10, 0x03};
    answer = with_crc(answer);
    EXPECT_EQ(log_text(),
              "d: Request Autopoll Data (1/1)\n"
              "d: COM: TX " +
                  hex(request) +
                  "\n"
                  "d: COM: FRAME START DETECTED\n"
                  "d: COM: " +
                  hex(answer) + "\n");
    EXPECT_EQ(dev->image[0], 0x1000);
    EXPECT_EQ(dev->image[3], 0x1003);
    EXPECT_FALSE(dev->busy);
    EXPECT_EQ(dev->current_port->IsOpen(), 0);
    EXPECT_TRUE(dev->is_online());
    EXPECT_EQ(dev->pending_request.transaction_id, 1);
    EXPECT_EQ(dev->pending_request.expected_length, 11);
    EXPECT_EQ(display_updates, 1);
    EXPECT_EQ(forced_updates, 0);
}

TEST_F(LinkEngine, AnswersOfTwoDevicesArrivingTogetherStayApart) {
    auto s1 = slave(1);
    auto s2 = std::make_shared<modbus_slave>(2);
    for (uint16_t r = 0; r < 10; ++r) {
        s2->set_register(r, static_cast<uint16_t>(0x7000 + r));
    }
    quillet_sim::rtu_pty_bus bus1({s1});
    quillet_sim::rtu_pty_bus bus2({s2});
    auto* d1 = make_device("one", IF_COM, bus1.slave_path(), 1);
    auto* d2 = make_device("two", IF_COM, bus2.slave_path(), 2);
    d1->request_autopoll();
    d2->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return d1->saved == 1 && d2->saved == 1; }, 5000))
        << log_text();
    EXPECT_EQ(d1->image[3], 0x1003);
    EXPECT_EQ(d2->image[3], 0x7003);
    EXPECT_FALSE(log_has("INVALID CRC"));
}

TEST_F(LinkEngine, SilentSlaveTimesOutClosesThePortAndFreesTheDevice) {
    auto s1 = slave(1);
    s1->set_behaviour({0, true});
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    dev->online = true;
    dev->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000));
    EXPECT_TRUE(log_has("d: COM: Wait for data...\n"));
    EXPECT_LE(log_count("COM: Wait for data...\n"), 5u);
    EXPECT_TRUE(log_has("d: COM: ANSWER TIMEOUT\n"));
    EXPECT_FALSE(dev->is_online());
    EXPECT_FALSE(dev->answer_ok);
    EXPECT_EQ(dev->current_port->IsOpen(), 0);
    EXPECT_EQ(forced_updates, 1);

    // The port was given back: the next request opens it again and gets its answer.
    s1->set_behaviour({});
    dev->request_autopoll();
    EXPECT_TRUE(quillet_test::wait_until([&] { return dev->saved == 1; }, 5000)) << log_text();
}

TEST_F(LinkEngine, SecondRequestOfAChainTimesOutOnItsOwn) {
    auto s1 = slave(1);
    int seen = 0;
    s1->set_override([&seen](const bytes&, bytes& wire) {
        if (++seen == 1) {
            return false;  // normal answer to the first request
        }
        wire.clear();  // then silence
        return true;
    });
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
    dev->request_parameters();
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("ANSWER TIMEOUT"); }, 5000));
    EXPECT_EQ(bus.request_count(), 2u);
    EXPECT_EQ(log_count("COM: TX "), 2u);
    EXPECT_EQ(dev->saved, 0);
    EXPECT_FALSE(dev->busy);
}

TEST_F(LinkEngine, BrokenAnswersAreDroppedAndTheDeviceStaysUsable) {
    struct {
        const char* what;
        modbus_slave::behaviour behaviour;
        size_t wire_length;  // 0: the normal answer
        const char* text;
    } cases[] = {
        {"bad crc", {0, false, true}, 0, "d: COM: INVALID CRC, FRAME IGNORED\n"},
        {"over 255 bytes", {}, 300, "d: COM: FRAME TOO LONG, FRAME IGNORED\n"},
        {"more than the buffer", {}, 1500, "d: COM: FRAME TOO LONG, FRAME IGNORED\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        log->Clear();
        auto s1 = slave(1);
        s1->set_behaviour(c.behaviour);
        const size_t wire_length = c.wire_length;
        s1->set_override([wire_length](const bytes& request, bytes& wire) {
            if (wire_length == 0) {
                return false;
            }
            wire = with_crc(bytes(wire_length - 2, 0x55));
            return true;
        });
        quillet_sim::rtu_pty_bus bus({s1});
        if (wire_length > 1024) {
            // More than the receive buffer cannot come at 19200 baud before the answer times out; it
            // comes as one burst here, as a converter passes on what it gathered.
            bus.set_byte_time_us(0);
        }
        auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);
        dev->request_autopoll();
        ASSERT_TRUE(quillet_test::wait_until([&] { return log_has(c.text); }, 5000)) << log_text();
        EXPECT_TRUE(dev->parsed.empty());
        EXPECT_FALSE(dev->answer_ok);
        EXPECT_FALSE(dev->busy);
        EXPECT_EQ(dev->saved, 0);

        // A slave that babbles on holds the line until it stops.
        ASSERT_TRUE(quillet_test::wait_until([&] { return !bus.answering(); }, 5000));
        s1->set_behaviour({});
        s1->set_override(nullptr);
        dev->request_autopoll();
        EXPECT_TRUE(quillet_test::wait_until([&] { return dev->saved == 1; }, 5000)) << log_text();
        devices.clear();
    }
}

// Devices configured on one serial line share what it carries. A balancer's answer that the log cannot
// place (a stray byte before it) shows as it came while the line serves balancers only, and as stars
// while a charge controller is configured on the same line, also under another name of it.
TEST_F(LinkEngine, AFrameTheLogCannotPlaceIsHiddenWhileAChargeControllerSharesTheLine) {
    auto s1 = slave(1);
    const bytes answer = with_crc({1, 3, 4, 0x10, 0x00, 0x10, 0x01});
    s1->set_override([answer](const bytes&, bytes& wire) {
        wire = {0x00};
        wire.insert(wire.end(), answer.begin(), answer.end());
        return true;
    });
    quillet_sim::rtu_pty_bus bus({s1});
    auto* balancer = make_device("b", IF_COM, bus.slave_path(), 1);
    const auto read_once = [&] {
        log->Clear();
        balancer->read_holding_registers(1, 0, 2);
        return quillet_test::wait_until([&] { return log_has("b: COM: INVALID CRC") && !balancer->busy; },
                                        5000);
    };
    const std::string shown = "b: COM: 00 " + hex(answer) + "\n";
    const std::string hidden = "b: COM: ** ** ** ** ** ** ** ** ** **\n";

    ASSERT_TRUE(read_once()) << log_text();
    EXPECT_TRUE(log_has(shown)) << log_text();

    quillet_test::temp_folder folder("line");
    const std::string other_name = folder.path() + "/ttyRS485";
    ASSERT_EQ(::symlink(bus.slave_path().c_str(), other_name.c_str()), 0);
    auto* controller = make_device("c", IF_COM, other_name, 100);
    controller->secret_registers = {110, 25};
    ASSERT_TRUE(read_once()) << log_text();
    EXPECT_TRUE(log_has(hidden)) << log_text();

    controller->com_port = "/dev/null";
    ASSERT_TRUE(read_once()) << log_text();
    EXPECT_TRUE(log_has(shown)) << log_text();
}

// A balancer and a charge controller behind one converter, named "localhost" and "127.0.0.1": one line.
// A read of the controller's password registers sent on the balancer's link (a user's hex command, say)
// shows its answer's data as stars. It shows as it came once the controller is on another converter,
// and as stars again when the controller's converter is named in a way the program cannot tell without
// a name server.
TEST_F(LinkEngine, AConverterNamedTwoWaysIsOneLine) {
    auto s1 = slave(1);
    auto s100 = slave(100);
    const uint16_t password[6] = {0x715A, 0x2337, 0x6D4C, 0x3970, 0x5421, 0x6B65};
    for (int r = 0; r < 6; ++r) {
        s100->set_register(static_cast<uint16_t>(110 + r), password[r]);
    }
    quillet_sim::rtu_tcp_converter converter({s1, s100});
    devices.push_back(std::make_unique<quillet_sim::sim_device>(main, log, "b", IF_TCP_CLIENT, "TCP CLIENT",
                                                                1, "localhost", converter.port()));
    auto* balancer = devices.back().get();
    auto* controller = make_device("c", IF_TCP_CLIENT, "TCP CLIENT", 100, converter.port());
    controller->secret_registers = {110, 25};
    ASSERT_EQ(controller->dest_ip, "127.0.0.1");

    const bytes answer =
        with_crc({100, 3, 12, 0x71, 0x5A, 0x23, 0x37, 0x6D, 0x4C, 0x39, 0x70, 0x54, 0x21, 0x6B, 0x65});
    const std::string shown = "b: COM: " + hex(answer) + "\n";
    const std::string hidden = "b: COM: 64 03 0C ** ** ** ** ** ** ** ** ** ** ** ** " +
                               hex({answer[answer.size() - 2], answer.back()}) + "\n";
    const auto read_password = [&] {
        log->Clear();
        balancer->send_hex_command("64 03 00 6E 00 06");
        return quillet_test::wait_until([&] { return !balancer->busy && log_has("b: COM: 64 03 0C"); }, 5000);
    };
    const struct {
        const char* controller_at;
        bool same_line;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.0.0.2", false},
        {"converter-never-opened.invalid", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controller_at);
        controller->dest_ip = c.controller_at;
        ASSERT_TRUE(read_password()) << log_text();
        EXPECT_EQ(log_has(hidden), c.same_line) << log_text();
        EXPECT_EQ(log_has(shown), !c.same_line) << log_text();
        if (c.same_line) {
            for (const char* clear : {"71 5A", "5A 71", "23 37", "6D 4C", "6B 65"}) {
                EXPECT_FALSE(log_has(clear)) << log_text();
            }
        }
    }
}

// Bytes already waiting when the port opens are dropped by the open; bytes that come after the
// open but before the request goes out (a converter passing on what its bus said meanwhile) must
// be dropped before the request is written, or they are taken for the start of the answer.
TEST_F(LinkEngine, StaleInputIsNotTakenForTheAnswer) {
    auto s1 = slave(1);
    quillet_sim::rtu_pty_bus bus({s1});
    quillet_sim::rtu_tcp_converter converter({s1});
    auto* hooked = new quillet_test::hooked_log(main);
    struct {
        const char* what;
        int kind;
        wxString port;
        quillet_sim::sim_transport* line;
    } cases[] = {
        {"serial", IF_COM, bus.slave_path(), &bus},
        {"converter", IF_TCP_CLIENT, "TCP CLIENT", &converter},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        devices.push_back(std::make_unique<quillet_sim::sim_device>(main, hooked, "d", c.kind, c.port, 1,
                                                                    "127.0.0.1", converter.port()));
        auto* dev = devices.back().get();

        // Before the open.
        if (c.kind == IF_COM) {
            c.line->send_raw(bytes(40, 0xA5));
            quillet_test::run_events_for(50);
        }
        dev->request_autopoll();
        ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000));
        EXPECT_EQ(dev->saved, 1) << std::string(hooked->GetValue().utf8_str());

        // After the open, as the request is being sent.
        const int connections = converter.connection_count();
        hooked->on_append = [&](const wxString& text) {
            if (!text.EndsWith("TX ")) {
                return;
            }
            if (c.kind == IF_TCP_CLIENT) {
                quillet_test::wait_until([&] { return converter.connection_count() > connections; }, 1000);
            }
            c.line->send_raw(bytes(40, 0xA5));
            ::usleep(30 * 1000);  // until they have arrived at the port
        };
        dev->request_autopoll();
        hooked->on_append = nullptr;
        ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000));
        EXPECT_EQ(dev->saved, 2) << std::string(hooked->GetValue().utf8_str());
        EXPECT_FALSE(hooked->GetValue().Contains("A5"));
        hooked->Clear();
        devices.clear();
    }
}

TEST_F(LinkEngine, WriteOf117RegistersGoesOutAs243Bytes) {
    auto s1 = slave(7);
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 7);
    std::vector<uint16_t> values(117);
    for (size_t i = 0; i < values.size(); ++i) {
        values[i] = static_cast<uint16_t>(0xAB00 + i);
    }
    dev->write_multiple_registers(7, 10, 117, values.data());
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000));
    ASSERT_EQ(bus.request_count(), 1u);
    EXPECT_EQ(bus.requests()[0].size(), 241u);  // 243 on the wire with the CRC the bus checked
    EXPECT_EQ(s1->get_register(10), 0xAB00);
    EXPECT_EQ(s1->get_register(126), 0xAB00 + 116);
    EXPECT_TRUE(log_has("OK\n"));
    EXPECT_TRUE(dev->answer_ok);
    EXPECT_EQ(dev->pending_request.expected_length, 6);
}

TEST_F(LinkEngine, RtuOverTcpConverterConnectsPerRequest) {
    auto s1 = slave(3);
    quillet_sim::rtu_tcp_converter converter({s1});
    ASSERT_GT(converter.port(), 0);
    auto* dev = make_device("c", IF_TCP_CLIENT, "TCP CLIENT", 3, converter.port());
    for (int i = 1; i <= 2; ++i) {
        dev->request_autopoll();
        ASSERT_TRUE(quillet_test::wait_until([&] { return dev->saved == i; }, 5000)) << log_text();
        EXPECT_EQ(dev->current_port->IsOpen(), 0);
    }
    EXPECT_TRUE(log_has("c: MODBUS CLIENT: TX " + hex(with_crc({3, 3, 0, 0, 0, 4})) + "\n"));
    EXPECT_EQ(converter.connection_count(), 2);
}

// A charge controller (unit 100) behind a converter, its APN password in registers 110-115 ("Zq7#Lm2$Rv9&",
// each register's low byte the earlier character) and its registers 0-5 holding 0x0A00 to 0x0A05.
class ConverterPassword : public quillet_test::LinkTest {
  protected:
    static constexpr const char* password = "Zq7#Lm2$Rv9&";

    void SetUp() override {
        quillet_test::LinkTest::SetUp();
        controller = std::make_shared<modbus_slave>(100);
        for (uint16_t r = 0; r < 6; ++r) {
            controller->set_register(r, static_cast<uint16_t>(0x0A00 + r));
            controller->set_register(static_cast<uint16_t>(110 + r),
                                     static_cast<uint16_t>(password[2 * r + 1] << 8 | password[2 * r]));
        }
    }

    // Reads registers first to first + count - 1 and waits until the link is free again.
    bool read(quillet_sim::sim_device* dev, uint16_t first, uint16_t count) {
        dev->read_holding_registers(100, first, count);
        return quillet_test::wait_until([&] { return !dev->busy; }, 5000);
    }

    // Any two bytes of the password next to each other, in the order they travel or in the order of
    // the text, and any two characters of it.
    void expect_no_password() {
        const std::string text(password);
        bytes wire;
        for (size_t i = 0; i < text.size(); i += 2) {
            wire.push_back(static_cast<uint8_t>(text[i + 1]));
            wire.push_back(static_cast<uint8_t>(text[i]));
        }
        const std::string logged = log_text();
        for (const bytes& order : {wire, bytes(text.begin(), text.end())}) {
            for (size_t i = 0; i + 1 < order.size(); ++i) {
                const std::string pair = quillet_sim::hex_groups({order[i], order[i + 1]});
                EXPECT_EQ(logged.find(pair), std::string::npos) << pair << " in\n" << logged;
            }
        }
        for (size_t i = 0; i + 1 < text.size(); ++i) {
            EXPECT_EQ(logged.find(text.substr(i, 2)), std::string::npos) << text.substr(i, 2);
        }
    }

    std::shared_ptr<modbus_slave> controller;
};

// The converter hands each answer over with the next request: its controller answered after the link
// had given up. The device reads 110-115 and times out, reads 110-115 again (and gets the first read's
// answer), then reads 0-5 and gets the second one's: the password, which the log must not show as
// registers 0-5.
TEST_F(ConverterPassword, AnAnswerOneRequestBehindNeverShowsThePasswordAsOtherRegisters) {
    modbus_slave* slave = controller.get();
    bytes held;  // the answer the converter has not handed over yet
    controller->set_override([slave, &held](const bytes& request, bytes& wire) {
        wire = held;
        held = with_crc(slave->answer(request));
        return true;
    });
    quillet_sim::rtu_tcp_converter converter({controller});
    ASSERT_GT(converter.port(), 0);
    auto* dev = make_device("c", IF_TCP_CLIENT, "TCP CLIENT", 100, converter.port());
    dev->secret_registers = {110, 25};

    ASSERT_TRUE(read(dev, 110, 6)) << log_text();
    EXPECT_TRUE(log_has("c: COM: ANSWER TIMEOUT\n")) << log_text();
    ASSERT_TRUE(read(dev, 110, 6)) << log_text();
    ASSERT_TRUE(read(dev, 0, 6)) << log_text();
    ASSERT_EQ(converter.request_count(), 3u);
    const bytes late =
        with_crc({100, 3, 12, 0x71, 0x5A, 0x23, 0x37, 0x6D, 0x4C, 0x24, 0x32, 0x76, 0x52, 0x26, 0x39});
    const std::string hidden = "c: COM: 64 03 0C ** ** ** ** ** ** ** ** ** ** ** ** " +
                               quillet_sim::hex_groups({late[15], late[16]}) + "\n";
    EXPECT_EQ(log_count(hidden), 2u) << log_text();
    expect_no_password();
}

// A controller that did not answer two reads of 110-115 is back: a read of another count (0-3) is placed
// at once and shows its registers, and then so is a read of 0-5, the count that got no answer.
TEST_F(ConverterPassword, ADeviceThatComesBackIsPlacedAgainByARequestOfAnotherShape) {
    quillet_sim::rtu_tcp_converter converter({controller});
    ASSERT_GT(converter.port(), 0);
    auto* dev = make_device("c", IF_TCP_CLIENT, "TCP CLIENT", 100, converter.port());
    dev->secret_registers = {110, 25};
    controller->set_behaviour({0, true});
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(read(dev, 110, 6)) << log_text();
    }
    EXPECT_EQ(log_count("c: COM: ANSWER TIMEOUT\n"), 2u) << log_text();
    controller->set_behaviour({});
    ASSERT_TRUE(read(dev, 0, 4)) << log_text();
    EXPECT_TRUE(log_has("c: COM: " + hex(with_crc({100, 3, 8, 0x0A, 0, 0x0A, 1, 0x0A, 2, 0x0A, 3})) + "\n"))
        << log_text();
    ASSERT_TRUE(read(dev, 0, 6)) << log_text();
    EXPECT_TRUE(log_has(
        "c: COM: " + hex(with_crc({100, 3, 12, 0x0A, 0, 0x0A, 1, 0x0A, 2, 0x0A, 3, 0x0A, 4, 0x0A, 5})) +
        "\n"))
        << log_text();
}

// A port that cannot be opened is a failed request: the log names the port and the system's reason,
// and the device goes offline as after an answer timeout (its display is refreshed at once).
TEST_F(LinkEngine, PortsThatCannotOpenAreLoggedWithTheirReasonAndTheDeviceGoesOffline) {
    const int closed_port = quillet_test::free_port_block(1);
    quillet_sim::rtu_pty_bus taken_bus({std::make_shared<modbus_slave>(1)});
    ctb::SerialPort holder;  // another program has the port
    ASSERT_EQ(holder.Open(taken_bus.slave_path().c_str(), 19200, "8E1"), 0);
    const std::string closed = "127.0.0.1:" + std::to_string(closed_port);
    struct {
        int kind;
        std::string port;
        std::string text;
        bool goes_offline;
    } cases[] = {
        {IF_COM, "/dev/quillet-no-such-port",
         std::string("d: COM: ERROR OPENING COM CHANNEL /dev/quillet-no-such-port: ") +
             std::strerror(ENOENT) + "\n",
         true},
        {IF_COM, taken_bus.slave_path(),
         "d: COM: ERROR OPENING COM CHANNEL " + taken_bus.slave_path() + ": " + std::strerror(EBUSY) + "\n",
         true},
        {IF_COM, "/dev/null",
         std::string("d: COM: ERROR OPENING COM CHANNEL /dev/null: ") + std::strerror(ENOTTY) + "\n", true},
        {IF_TCP_CLIENT, "TCP CLIENT",
         "d: MODBUS CLIENT: ERROR OPENING COM CHANNEL " + closed + ": " + std::strerror(ECONNREFUSED) + "\n",
         true},
        // No module attached is no port failure: the device keeps its state until a module comes.
        {IF_TCP_SERVER, "TCP SERVER", "d: MODBUS SERVER: COMMUNICATION CHANNEL NOT OPEN...\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.port);
        log->Clear();
        auto* dev = make_device("d", c.kind, wxString::FromUTF8(c.port.c_str()), 1, closed_port);
        dev->set_online(true);
        const int forced_before = forced_updates;
        unsigned char frame[8] = {1, 3, 0, 0, 0, 1};
        EXPECT_FALSE(dev->send_frame(frame, 6, dev));
        EXPECT_EQ(log_text(), c.text);
        EXPECT_FALSE(dev->busy);
        EXPECT_EQ(dev->is_online(), !c.goes_offline);
        EXPECT_EQ(forced_updates, forced_before + (c.goes_offline ? 1 : 0));
        devices.clear();
    }
}

TEST_F(LinkEngine, SetInterfaceReplacesThePort) {
    auto* dev = make_device("d", IF_TCP_CLIENT, "TCP CLIENT", 1);
    ASSERT_NE(dev->tcp_port, nullptr);
    EXPECT_STREQ(dev->current_port->ClassName(), "ctb::TcpPort");
    dev->set_interface(IF_COM);
    EXPECT_EQ(dev->tcp_port, nullptr);
    ASSERT_NE(dev->serial_port, nullptr);
    EXPECT_EQ(dev->current_port, dev->serial_port.get());
    dev->set_interface(IF_TCP_SERVER);
    EXPECT_EQ(dev->serial_port, nullptr);
    EXPECT_EQ(dev->tcp_port, nullptr);
    EXPECT_EQ(dev->current_port, nullptr);
}

TEST_F(LinkEngine, SendEnteredAgainWhileTheConverterOpensIsRefused) {
    quillet_test::stalled_listener stalled;
    auto* dev = make_device("d", IF_TCP_CLIENT, "TCP CLIENT", 1, stalled.port());
    bool nested_result = true;
    bool busy_meanwhile = false;
    wxTimer nested;
    nested.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        busy_meanwhile = dev->is_busy();
        unsigned char other[8] = {9, 3, 0, 0, 0, 1};
        nested_result = dev->send_frame(other, 6, dev);
    });
    nested.StartOnce(100);
    unsigned char frame[8] = {1, 3, 0, 0, 0, 1};
    const wxLongLong start = wxGetLocalTimeMillis();
    EXPECT_FALSE(dev->send_frame(frame, 6, dev));
    EXPECT_GE((wxGetLocalTimeMillis() - start).GetValue(), 150);  // the nested call really came in between
    EXPECT_TRUE(busy_meanwhile);
    EXPECT_FALSE(nested_result);
    EXPECT_FALSE(dev->busy);
    EXPECT_EQ(log_count("ERROR OPENING COM CHANNEL"), 1u);
}

// GSM links: the test plays the main window with a listener on 127.0.0.1.
class GsmLink : public LinkEngine {
  protected:
    void SetUp() override {
        LinkEngine::SetUp();
        gsm_port = base_port + 7;
        listener = std::make_unique<quillet_sim::gsm_listener>(gsm_port);
        ASSERT_TRUE(listener->ok());
    }
    void TearDown() override {
        for (auto& d : devices) {
            listener->forget(d.get());
        }
        devices.clear();
        modules.clear();
        listener.reset();
        LinkEngine::TearDown();
    }
    quillet_sim::gsm_module& connect_module(quillet_sim::slave_list slaves, uint8_t seed, device* owner) {
        modules.push_back(
            std::make_unique<quillet_sim::gsm_module>(slaves, gsm_port, quillet_sim::gsm_id(seed)));
        const std::string id = quillet_sim::gsm_id_text(quillet_sim::gsm_id(seed));
        EXPECT_TRUE(quillet_test::wait_until([&] { return listener->module_socket(id) != nullptr; }, 5000));
        EXPECT_TRUE(listener->attach(id, owner));
        return *modules.back();
    }
    int gsm_port = 0;
    std::unique_ptr<quillet_sim::gsm_listener> listener;
    std::vector<std::unique_ptr<quillet_sim::gsm_module>> modules;
};

TEST_F(GsmLink, ModbusTcpRequestsGoOutUnchangedAndAnswersComeBackThroughTheMainWindow) {
    auto s5 = slave(5);
    auto* dev = make_device("g", IF_TCP_SERVER, "TCP SERVER", 5);
    EXPECT_EQ(dev->answer_timeout_ms(), 20000);  // the program's, without options
    auto& module = connect_module({s5}, 1, dev);
    dev->request_autopoll();
    EXPECT_EQ(dev->answer_timer->GetInterval(), 20000);
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->saved == 1; }, 5000)) << log_text();
    EXPECT_TRUE(log_has("g: MODBUS SERVER: TX 00 01 00 00 00 06 05 03 00 00 00 04\r"));
    EXPECT_EQ(dev->image[2], 0x1002);
    EXPECT_EQ(module.requests()[0], (bytes{5, 3, 0, 0, 0, 4}));

    // Function 16 in Modbus TCP form: length field 2n + 7.
    const uint16_t values[3] = {1, 2, 3};
    dev->write_multiple_registers(5, 20, 3, values);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000));
    EXPECT_TRUE(log_has("g: MODBUS SERVER: TX 00 02 00 00 00 0D 05 10 00 14 00 03 06 00 01 00 02 00 03\r"));
    EXPECT_EQ(s5->get_register(22), 3);

    // The transaction counter wraps after 65535.
    dev->transaction_counter = 65535;
    dev->request_autopoll();
    EXPECT_EQ(dev->pending_request.transaction_id, 0);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000));
    EXPECT_TRUE(log_has("TX 00 00 00 00 00 06 05 03"));
}

TEST_F(GsmLink, SilentModuleTimesOutWithTheShortenedLimit) {
    auto s5 = slave(5);
    s5->set_behaviour({0, true});
    auto* dev = make_device("g", IF_TCP_SERVER, "TCP SERVER", 5, 0, link_options{300});
    connect_module({s5}, 1, dev);
    dev->request_autopoll();
    EXPECT_TRUE(dev->busy);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000));
    EXPECT_TRUE(log_has("g: COM: ANSWER TIMEOUT\n"));
    EXPECT_EQ(forced_updates, 1);
}

TEST_F(GsmLink, DeviceBehindAGatewaySendsOnTheGatewaysSocket) {
    auto s5 = slave(5);
    auto s9 = slave(9);
    auto* gw = make_device("G", IF_TCP_SERVER, "TCP SERVER", 5);
    auto* sub = make_device("B", IF_TCP_SERVER, "TCP SERVER", 9);
    sub->set_gateway_name("G");
    s9->set_behaviour({300});  // time to look at both while the answer is on its way
    connect_module({s5, s9}, 2, gw);

    unsigned char frame[8] = {1, 3, 0, 0, 0, 1};
    EXPECT_FALSE(sub->send_frame(frame, 6, sub));  // gateway not known yet
    EXPECT_TRUE(log_has("B: MODBUS SERVER: GATEWAY COMMUNICATION CHANNEL NOT OPEN...\n"));

    sub->set_gateway(gw);
    sub->request_autopoll();
    EXPECT_TRUE(gw->busy);
    EXPECT_TRUE(sub->busy);
    EXPECT_TRUE(sub->is_busy());
    EXPECT_TRUE(gw->answer_timer->IsRunning());
    EXPECT_TRUE(sub->answer_timer->IsRunning());
    EXPECT_TRUE(
        log_has("B: MODBUS SERVER: TX VIA GATEWAY GATEWAY: G: MODBUS SERVER: TX 00 01 00 00 00 06 09 03"));
    ASSERT_TRUE(quillet_test::wait_until([&] { return sub->saved == 1; }, 5000)) << log_text();
    EXPECT_FALSE(gw->busy);
    EXPECT_FALSE(sub->busy);
    EXPECT_EQ(sub->image[1], 0x1001);
    EXPECT_EQ(gw->saved, 0);

    // A gateway that is busy makes the device behind it busy although its own flag is clear.
    gw->busy = true;
    EXPECT_TRUE(sub->is_busy());
    gw->busy = false;
}

TEST_F(GsmLink, OwnGatewayAndGatewayLoopsAreFollowedOneLevelOnly) {
    auto s5 = slave(5);
    auto* a = make_device("A", IF_TCP_SERVER, "TCP SERVER", 5);
    auto* b = make_device("B", IF_TCP_SERVER, "TCP SERVER", 5);
    // Its own gateway: refused, its own busy flag counts.
    a->set_gateway_name("A");
    a->set_gateway(a);
    a->busy = true;
    EXPECT_TRUE(a->is_busy());
    a->busy = false;
    EXPECT_FALSE(a->is_busy());
    unsigned char frame[12] = {0, 1, 0, 0, 0, 6, 5, 3, 0, 0, 0, 1};
    EXPECT_FALSE(a->send_frame(frame, 12, a));
    EXPECT_TRUE(log_has("A: MODBUS SERVER: GATEWAY COMMUNICATION CHANNEL NOT OPEN...\n"));

    // A loop: each names the other; B's request goes out on A's module socket and stops there.
    a->set_gateway_name("B");
    a->set_gateway(b);
    b->set_gateway_name("A");
    b->set_gateway(a);
    connect_module({s5}, 3, a);
    EXPECT_FALSE(a->is_busy());
    EXPECT_TRUE(b->send_frame(frame, 12, b));
    EXPECT_TRUE(a->busy);
    EXPECT_TRUE(b->is_busy());
    EXPECT_TRUE(a->is_busy());  // B's own flag, without looking further
    b->busy = false;
    EXPECT_FALSE(a->is_busy());
}

}  // namespace
