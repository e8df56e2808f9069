// A cell balancer read and written through each kind of link by a simulated balancer.
#include <ctime>
#include <thread>

#include "devices/celvo.h"
#include "devices/celvo_csv.h"
#include "model_fixture.h"
#include "mainwindow/mysql_tables.h"
#include "sim/celvo_sim.h"
#include "support/local_time.h"
#include "support/sockets.h"

using namespace device_test;
using quillet_sim::bytes;
using quillet_sim::make_celvo_slave;
using quillet_sim::modbus_slave;

namespace {

// Each device is added to the model fixture and linked to 127.0.0.1. For the TCP client link,
// dest_port is the converter's port.
class CelvoChain : public ModelTest {
  protected:
    Celvo* make(const wxString& name, int kind, const wxString& port, int bus, int dest_port = 0) {
        return add(
            Celvo::create(main, name, log.ctrl(), kind, port, "", bus, "", "127.0.0.1", dest_port, true));
    }
};

}  // namespace

TEST_F(CelvoChain, ParameterChainThenAutopollStoreOneRecordLineAndRow) {
    mysql_database db;
    if (db.available()) {
        create_mysql_tables(db.connection(), log.ctrl());
    }
    auto slave = make_celvo_slave(7);
    quillet_sim::rtu_pty_bus bus({slave});
    // The device reaches slave 7 through the pseudo-terminal of a simulated RTU bus.
    Celvo* dev = make("Cell 1", IF_COM, bus.slave_path(), 7);
    const std::time_t before = std::time(nullptr);
    dev->request_parameters();
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->get_record_count() == 1; }, 10000)) << log_text();
    // Each request is {id, function 3, start high, start low, count high, count low}. The first
    // reads 24 registers from 20 and the second reads 20 from 0, so together they cover the 44
    // registers compared below.
    EXPECT_EQ(bus.requests(), (std::vector<bytes>{{7, 3, 0, 20, 0, 24}, {7, 3, 0, 0, 0, 20}}));
    const CelvoRegisterImage served = quillet_sim::celvo_sample_image();
    for (int r = 0; r < 44; ++r) {
        ASSERT_EQ(dev->newest_record().reg[r], served.reg[r]) << r;
    }
    EXPECT_FALSE(log_has("Request"));  // the balancer's requests log no step text
    EXPECT_TRUE(log_has("Cell 1: Data saved\n"));
    EXPECT_TRUE(dev->is_online());
    EXPECT_EQ(dev->orvex_server_socket, nullptr);  // never linked to the Orvex Server, whatever its flag
    EXPECT_EQ(g_current_device, dev);
    EXPECT_EQ(display_updates, 1);
    EXPECT_EQ(dev->get_device_id(), "1234");
    EXPECT_EQ(dev->get_baud_rate(), 19200u);
    EXPECT_EQ(dev->get_u_text(), "3.30");
    EXPECT_EQ(dev->get_u_shutdown_text(), "ACTIVE");
    // The CSV holds the header and one line. The first field is a local time that must fall
    // between the request and now.
    const auto lines = split_crlf_lines(read_file(folder.file("celvo_Cell 1.csv")));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], celvo_header_line);
    const size_t first = lines[1].find(';');
    EXPECT_TRUE(quillet_test::is_local_time_within(lines[1].substr(0, first), before, std::time(nullptr)));
    // The voltages 3.3, 3.28 and 3.32 and the temperatures 25, 24 and 26 come from the sample
    // image, written with six decimals.
    EXPECT_EQ(lines[1].substr(first),
              ";3.300000;3.280000;3.320000;25.000000;24.000000;26.000000;12;0;0;0;1;0;3");

    // Online: one request of 20 registers from 0.
    bus.clear_requests();
    // Once parameters are known, an autopoll sends only the 20-register read from 0 and adds a
    // second record.
    dev->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->get_record_count() == 2; }, 10000)) << log_text();
    EXPECT_EQ(bus.requests(), (std::vector<bytes>{{7, 3, 0, 0, 0, 20}}));

    // The rest needs MySQL. Both records must show up as rows with the same id, voltage, shutdown
    // flag and delay counter.
    SKIP_WITHOUT_MYSQL(db);
    const auto rows = db.query("SELECT device_id, voltage, voltage_shutdown, delay_counter FROM celvo");
    EXPECT_EQ(rows,
              (std::vector<std::vector<std::string>>{{"1234", "3.3", "1", "3"}, {"1234", "3.3", "1", "3"}}));
}

// The same device runs through an RTU-to-TCP converter and through a module attached to the server
// side. A malformed answer on either link must leave the record count unchanged.
TEST_F(CelvoChain, ConverterAndGsmLinksAndAWrongLength) {
    auto near = make_celvo_slave(4);
    quillet_sim::rtu_tcp_converter converter({near});
    Celvo* tcp = make("conv", IF_TCP_CLIENT, "TCP CLIENT", 4, converter.port());
    tcp->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return tcp->get_record_count() == 1; }, 10000)) << log_text();

    // An answer whose byte count does not match: reported, nothing stored, chain ends in save_data.
    near->set_behaviour({0, false, false, -2});
    tcp->request_autopoll();
    // A finished chain shows as no next step and not busy, even when it ended on an error.
    ASSERT_TRUE(quillet_test::wait_until([&] { return tcp->next_step == nullptr && !tcp->busy; }, 10000));
    EXPECT_TRUE(log_has("conv: Error: Wrong number of bytes (in function parse_holding_registers).\n"));
    EXPECT_EQ(tcp->get_record_count(), 1);

    auto far = make_celvo_slave(5);
    Celvo* gsm = make("gsm", IF_TCP_SERVER, "TCP SERVER", 5);
    attach_module({far}, 3, gsm);
    gsm->request_parameters();
    ASSERT_TRUE(quillet_test::wait_until([&] { return gsm->get_record_count() == 1; }, 10000)) << log_text();
    EXPECT_EQ(gsm->get_firmware_text(), "1.5");
    EXPECT_EQ(gsm->get_slave_address_text(), "7");

    // Function 3 answer too short for its byte count on the GSM link.
    far->set_behaviour({0, false, false, 2});
    gsm->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return gsm->next_step == nullptr && !gsm->busy; }, 10000));
    // A short answer may be caught by the Modbus frame check or by the register parser, so either
    // message passes.
    EXPECT_TRUE(log_has("gsm: MODBUS ERROR: UNEXPECTED BYTE COUNT\n") ||
                log_has("gsm: Error: Wrong number of bytes"))
        << log_text();
    EXPECT_EQ(gsm->get_record_count(), 1);
}

TEST_F(CelvoChain, ModbusTcpChecksUseTheBalancersTexts) {
    auto far = make_celvo_slave(44);
    Celvo* dev = make("b", IF_TCP_SERVER, "TCP SERVER", 300);  // sent as slave 44, compared as 300
    attach_module({far}, 4, dev);
    dev->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("b: MODBUS ERROR: BUS ID ERROR\n"); }, 10000))
        << log_text();
    // 300 does not fit in the one-byte unit id. The first byte sent is 44, which is 300 minus 256,
    // while the answer is compared against 300 and refused.
    EXPECT_EQ(modules[0]->requests()[0][0], 44);
    EXPECT_EQ(dev->get_record_count(), 0);

    dev->bus_id = 44;
    modbus_slave* raw = far.get();
    // The override keeps the slave's real answer and replaces only the MBAP header.
    far->set_override([raw](const bytes& pdu, bytes& wire) {
        const bytes answer = raw->answer(pdu);
        wire = {0, 2, 0, 1, 0, static_cast<uint8_t>(answer.size())};  // protocol id 1
        wire.insert(wire.end(), answer.begin(), answer.end());
        return true;
    });
    dev->request_autopoll();
    ASSERT_TRUE(
        quillet_test::wait_until([&] { return log_has("b: MODBUS ERROR: Protkoll ID Error\n"); }, 10000))
        << log_text();
    EXPECT_EQ(dev->next_step, &Celvo::save_data);  // the chain stops where it is

    // A function code other than 3 and 16 is logged as a character and the chain goes on.
    far->set_override([](const bytes&, bytes& wire) {
        wire = {0, 3, 0, 0, 0, 43, 44, 4};  // passes the header checks, 43 bytes from the unit id on
        // Zeros pad the frame so that the length field's 43 bytes follow the 6-byte header. That
        // puts unit 44 and function 4 first.
        wire.resize(6 + 43, 0);
        return true;
    });
    dev->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->next_step == nullptr && !dev->busy; }, 10000))
        << log_text();
    EXPECT_TRUE(
        log_has("b: MODBUS ERROR: Unknown function code in received modbus frame. Function code: \x04\n"))
        << log_text();
}

TEST_F(CelvoChain, WritesGoOutAsFunction16Frames) {
    auto slave = make_celvo_slave(9);
    quillet_sim::rtu_pty_bus bus({slave});
    Celvo* dev = make("w", IF_COM, bus.slave_path(), 9);
    CelvoRegisterImage params = quillet_sim::celvo_sample_image();
    // Registers 0 to 47 get the values 500 to 547, so each written value tells where it came from.
    for (int r = 0; r < 48; ++r) {
        params.reg[r] = static_cast<uint16_t>(500 + r);
    }
    dev->write_parameters(params);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 10000));
    dev->write_serial_number(params);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 10000));
    const auto requests = bus.requests();
    ASSERT_EQ(requests.size(), 2u);
    // There are 7 header bytes: id, 16, start, count and byte count. They are followed by 2 bytes
    // for each of the 28 registers from 16 to 43.
    EXPECT_EQ(requests[0].size(), 7u + 2 * 28);
    EXPECT_EQ((bytes(requests[0].begin(), requests[0].begin() + 7)), (bytes{9, 16, 0, 16, 0, 28, 56}));
    // The serial number goes out as one register at address 1. Its value is 0x01F5, which is 501
    // from params.reg[1].
    EXPECT_EQ(requests[1], (bytes{9, 16, 0, 1, 0, 1, 2, 0x01, 0xF5}));
    const CelvoRegisterImage now = quillet_sim::celvo_slave_image(*slave);
    for (int r = 16; r <= 43; ++r) {
        EXPECT_EQ(now.reg[r], params.reg[r]) << r;
    }
    EXPECT_EQ(now.reg[1], 501);
    // Register 15 lies outside both writes, so it keeps the sample value.
    EXPECT_EQ(now.reg[15], quillet_sim::celvo_sample_image().reg[15]);
    EXPECT_EQ(log_count("OK\n"), 2u);
    EXPECT_EQ(dev->get_record_count(), 0);  // writes change neither image nor history

    slave->set_behaviour({300});
    dev->write_serial_number(params);
    // The device is still busy when the second write is asked for. The request count then shows
    // that only one of the two writes reached the bus.
    ASSERT_TRUE(dev->busy);
    dev->write_parameters(params);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 10000));
    EXPECT_EQ(bus.request_count(), 3u);
}

TEST_F(CelvoChain, RemoteClientsAnswerPassesThroughOnAGsmLink) {
    auto far = make_celvo_slave(6);
    Celvo* dev = make("pass", IF_TCP_SERVER, "TCP SERVER", 6);
    attach_module({far}, 5, dev);
    // The device reports its listening port as text, so it is parsed to connect the client.
    const int port = std::atoi(dev->get_remote_port().mb_str());
    bytes reply;
    // The client sends a Modbus TCP request with transaction 0x0A0B, length 6, unit 6, and a read
    // of one register from 7, then waits for 11 bytes back.
    std::thread client([&] {
        reply = quillet_test::exchange_once(port, {0x0A, 0x0B, 0, 0, 0, 6, 6, 3, 0, 7, 0, 1}, 11);
    });
    ASSERT_TRUE(
        quillet_test::wait_until([&] { return modules[0]->request_count() == 1 && !dev->busy; }, 10000))
        << log_text();
    client.join();
    // On a GSM link request and answer pass unchanged: the client's transaction id and unit id.
    EXPECT_EQ(reply, (bytes{0x0A, 0x0B, 0, 0, 0, 5, 6, 3, 2, 0x03, 0x39})) << log_text();
    EXPECT_TRUE(log_has("pass: FORWARDING DATA: 0A 0B 00 00 00 05 06 03 02 03 39\n")) << log_text();
    // A forwarded answer is not stored as a record.
    EXPECT_EQ(dev->get_record_count(), 0);
}
