// A charge controller read and written through each kind of link by a simulated controller.
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <thread>

#include "devices/tw_csv.h"
#include "devices/tw_device.h"
#include "model_fixture.h"
#include "sim/tw_sim.h"
#include "support/local_time.h"
#include "support/sockets.h"

using namespace device_test;
using quillet_sim::bytes;
using quillet_sim::make_tw_slave;
using quillet_sim::modbus_slave;

namespace {

class TwChain : public ModelTest {
  protected:
    TW_Device* make(const wxString& name, int kind, const wxString& port, int bus, int dest_port = 0) {
        return add(TW_Device::create(main, name, log.ctrl(), kind, port, "", bus, "", "127.0.0.1", dest_port,
                                     false));
    }

    // Builds the Modbus RTU read-holding-registers request (function 3) as the bus records it,
    // with no CRC and both fields big-endian; read_request(17, 502, 120) gives {17, 3, 0x01, 0xF6,
    // 0, 120}.
    static bytes read_request(uint8_t slave, uint16_t first, uint16_t count) {
        return {slave,
                3,
                static_cast<uint8_t>(first >> 8),
                static_cast<uint8_t>(first),
                static_cast<uint8_t>(count >> 8),
                static_cast<uint8_t>(count)};
    }

    // Every register the two chains read holds what the simulator serves.
    static void expect_polled_registers(const TW_Device& dev, const TwRegisterImage& served,
                                        bool parameters) {
        // Checks every register up to 621, so a read that lands at the wrong offset also shows up
        // as a nonzero register that should have stayed 0.
        for (int r = 0; r <= 621; ++r) {
            // The parameter reads 0+123, 123+123 and 246+9 cover registers 0..254; the live reads
            // 390+112 and 502+120 cover 390..501 and 502..621.
            const bool polled = (parameters && r <= 254) || (r >= 390 && r <= 621);
            ASSERT_EQ(dev.newest_record().reg[r], polled ? served.reg[r] : 0) << "register " << r;
        }
    }
};

}  // namespace

TEST_F(TwChain, ParameterChainOverSerialStoresOneRecord) {
    auto slave = make_tw_slave(17);
    quillet_sim::rtu_pty_bus bus({slave});
    TW_Device* dev = make("Nord", IF_COM, bus.slave_path(), 17);
    // Taken before the chain starts so the CSV record's timestamp can be checked against it.
    const std::time_t before = std::time(nullptr);
    dev->request_parameters();
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->get_record_count() == 1; }, 10000)) << log_text();

    // The three parameter reads come first; the live-data part then reads the block at 502 before
    // the block at 390.
    const std::vector<bytes> expected = {read_request(17, 0, 123), read_request(17, 123, 123),
                                         read_request(17, 246, 9), read_request(17, 502, 120),
                                         read_request(17, 390, 112)};
    EXPECT_EQ(bus.requests(), expected);
    expect_polled_registers(*dev, quillet_sim::tw_sample_image(), true);
    // A finished chain leaves no step recorded.
    EXPECT_EQ(dev->next_step, nullptr);
    EXPECT_TRUE(dev->is_online());
    EXPECT_EQ(g_current_device, dev);
    EXPECT_EQ(display_updates, 1);
    EXPECT_EQ(dev->get_u_bat_text(), "12.75");
    EXPECT_EQ(dev->get_device_id(), "73 33 26 69 80 77 11 3D 52 33 65");
    EXPECT_EQ(dev->get_event_count(), 2);
    EXPECT_EQ(dev->get_battery_type(), 5);

    // Step texts in chain order, each before its frame.
    const char* steps[] = {"Request Parameter (1/3)\n",     "Request Parameter (2/3)\n",
                           "Request Parameter (3/3)\n",     "Request Autopoll Data (1/2)\n",
                           "Request Autopoll Data (2/2)\n", "Data saved\n"};
    // Each search starts where the previous step was found, so the steps must appear in this order
    // and not just somewhere in the log.
    size_t at = 0;
    for (const char* step : steps) {
        at = log_text().find(std::string("Nord: ") + step, at);
        ASSERT_NE(at, std::string::npos) << step;
    }
    // One CSV line of the simulated controller's values carrying both events (slot 1 before slot 0);
    // 6.25 and 2.75 to one decimal go to the even digit, as printf rounds.
    expect_one_tw_record(
        read_file(folder.file("tw_Nord.csv")), before,
        "733326698077113D523365;2;12.75;6.2;2.8;3.5;18.5;-25;14.40;13.80;13.70;12.90;11.50;12.50;14.6;40;"
        "123.5;640;800;48.250000;9.500000;512.000000;250.5;120.2;980.0;450.0;123456.0;65432.0;1;1.5;2.5;"
        "3.5;4.5;31;1;0;0;0;0;0;0;0;0;0;3;2;100;1;7;3300;3301;3302;3303;3304;3305;3306;3307;3308;3309;"
        "3310;3311;3312;3313;3314;3315;14-02-13 23:59:58,7;14-02-14 08:30:05,12");
}

TEST_F(TwChain, LiveChainOverConverterAndGsm) {
    auto slave = make_tw_slave(3);
    quillet_sim::rtu_tcp_converter converter({slave});
    TW_Device* tcp = make("conv", IF_TCP_CLIENT, "TCP CLIENT", 3, converter.port());
    tcp->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return tcp->get_record_count() == 1; }, 10000)) << log_text();
    // The live chain alone sends just its two reads, in the same order as at the end of the
    // parameter chain.
    EXPECT_EQ(converter.requests(),
              (std::vector<bytes>{read_request(3, 502, 120), read_request(3, 390, 112)}));
    // Without the parameter reads, registers 0..254 must stay 0.
    expect_polled_registers(*tcp, quillet_sim::tw_sample_image(), false);

    auto far = make_tw_slave(9);
    TW_Device* gsm = make("gsm", IF_TCP_SERVER, "TCP SERVER", 9);
    attach_module({far}, 1, gsm);
    gsm->request_parameters();
    ASSERT_TRUE(quillet_test::wait_until([&] { return gsm->get_record_count() == 1; }, 10000)) << log_text();
    expect_polled_registers(*gsm, quillet_sim::tw_sample_image(), true);
    // Five requests are the three parameter reads plus the two live reads; the device numbers its
    // requests from 1, so its last transaction id is 5.
    EXPECT_EQ(modules[0]->request_count(), 5u);
    EXPECT_EQ(gsm->pending_request.transaction_id, 5);
}

TEST_F(TwChain, TimeoutAndWrongByteCountStoreNothing) {
    auto slave = make_tw_slave(1);
    int seen = 0;
    // Returning true makes the override's wire the whole answer; clearing it sends nothing. The
    // first request is answered normally, so the chain has already moved on one step.
    slave->set_override([&seen](const bytes&, bytes& wire) {
        if (++seen == 2) {
            wire.clear();  // the second step gets no answer
            return true;
        }
        return false;
    });
    quillet_sim::rtu_pty_bus bus({slave});
    TW_Device* dev = make("t", IF_COM, bus.slave_path(), 1);
    // Marks the device online first so the test can see the timeout take it offline.
    dev->online = true;
    dev->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("t: COM: ANSWER TIMEOUT\n"); }, 10000))
        << log_text();
    // The timeout message is logged before the device is idle again, so this waits for busy to
    // clear before checking state.
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000));
    EXPECT_EQ(dev->get_record_count(), 0);
    EXPECT_FALSE(dev->is_online());
    EXPECT_EQ(forced_updates, 1);
    // The recorded step survives the lost answer.
    EXPECT_EQ(dev->next_step, &TW_Device::save_data);

    // A wrong byte count in the last answer: the chain ends in save_data, which stores nothing.
    int reads = 0;
    // Counts only function 3 requests. The second read, the block at 390, gets a byte count of 222
    // where 112 registers need 2 × 112 = 224, and only two data bytes follow it.
    slave->set_override([&reads](const bytes& request, bytes& wire) {
        if (request[1] == 3 && ++reads == 2) {
            wire = quillet_sim::with_crc(
                bytes{1, 3, 222, 0, 0});  // announces 222 bytes, 112 registers were asked
            return true;
        }
        return false;
    });
    // The first read is answered normally and only the last one is spoiled.
    dev->request_autopoll();
    // next_step becoming null while idle marks the end of the chain, whether or not anything was
    // stored.
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->next_step == nullptr && !dev->busy; }, 10000))
        << log_text();
    EXPECT_TRUE(log_has("t: Error: Wrong number of bytes (in function parse_holding_registers).\n"));
    EXPECT_EQ(dev->get_record_count(), 0);
    EXPECT_FALSE(log_has("Data saved"));
}

TEST_F(TwChain, ModbusTcpAnswerHeaderChecks) {
    auto slave = make_tw_slave(9);
    TW_Device* dev = make("hdr", IF_TCP_SERVER, "TCP SERVER", 9);
    attach_module({slave}, 2, dev);
    // Each case spoils a correct MBAP frame (bytes 0-1 transaction id, 2-3 protocol id, 4-5
    // length, 6 unit id) and names the one error expected. The first two cases spoil two fields at
    // once, so only the field checked first is reported: protocol before unit id, and unit id
    // before transaction.
    struct header_case {
        const char* what;
        std::function<void(bytes&)> spoil;
        const char* message;
    } cases[] = {
        {"protocol and unit id", [](bytes& w) { w[3] = 1, w[6] = 5; },
         "hdr: MODBUS ERROR: PROTOCOL ID ERROR\n"},
        {"unit id and transaction", [](bytes& w) { w[6] = 5, w[1] ^= 0x40; },
         "hdr: MODBUS ERROR: BUS ID ERROR\n"},
        {"transaction id", [](bytes& w) { w[1] ^= 0x40; },
         "hdr: MODBUS ERROR: WRONG TRANSACTION IDENTIFIER "},
        {"length field", [](bytes& w) { w[5] = static_cast<uint8_t>(w[5] - 2); },
         "hdr: MODBUS ERROR: UNEXPECTED BYTE COUNT\n"},
    };
    // Follows the device's own request count. Every case stops after the chain's first request, so
    // each case uses exactly one id.
    uint16_t transaction = 0;
    for (const header_case& c : cases) {
        log.clear();
        const uint16_t tid = ++transaction;  // the device counts its own requests from 1
        auto spoil = c.spoil;
        modbus_slave* raw = slave.get();
        // Wraps the slave's normal answer in an MBAP header with the expected transaction id,
        // protocol 0 and a length equal to the answer's size, then spoils it.
        slave->set_override([raw, spoil, tid](const bytes& pdu, bytes& wire) {
            const bytes answer = raw->answer(pdu);
            wire = {static_cast<uint8_t>(tid >> 8),           static_cast<uint8_t>(tid),          0, 0,
                    static_cast<uint8_t>(answer.size() >> 8), static_cast<uint8_t>(answer.size())};
            wire.insert(wire.end(), answer.begin(), answer.end());
            spoil(wire);
            return true;
        });
        dev->request_autopoll();
        ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 10000)) << c.what;
        EXPECT_TRUE(log_has(c.message)) << c.what << "\n" << log_text();
        // Exactly one error per case: once one header check fails, the others do not run.
        EXPECT_EQ(log_count("MODBUS ERROR"), 1u) << c.what << "\n" << log_text();
        EXPECT_EQ(dev->get_record_count(), 0);
        EXPECT_FALSE(dev->answer_ok);
        // The chain stops where it is.
        EXPECT_EQ(dev->next_step, &TW_Device::request_autopoll_part2) << c.what;
    }
    // The module's own answers pass every check: the chain completes.
    slave->set_override(nullptr);
    dev->request_autopoll();
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->get_record_count() == 1; }, 10000)) << log_text();
}

TEST_F(TwChain, WritesGoOutAsFunction16Frames) {
    auto slave = make_tw_slave(100);
    quillet_sim::rtu_pty_bus bus({slave});
    TW_Device* dev = make("w", IF_COM, bus.slave_path(), 100);
    // Each write must finish before the next one starts, since calls made while the device is busy
    // send nothing (checked at the end).
    auto idle = [&] { return quillet_test::wait_until([&] { return !dev->busy; }, 10000); };

    dev->write_command(12);
    ASSERT_TRUE(idle());
    // Function 16 frame: register 245 (0x00F5), one register, two data bytes, value 12.
    ASSERT_EQ(bus.requests().back(), (bytes{100, 16, 0, 245, 0, 1, 2, 0, 12}));
    EXPECT_TRUE(log_has("OK\n"));
    EXPECT_TRUE(dev->answer_ok);

    // The high byte is set in the device's image beforehand. Writing battery type 3 turns 0x0C05
    // into 0x0C03, so only the low byte is replaced.
    dev->image.reg[tw_reg::battery_type] = 0x0C05;
    dev->write_battery_type(3);
    ASSERT_TRUE(idle());
    EXPECT_EQ(slave->get_register(tw_reg::battery_type), 0x0C03);

    // Each register gets the value 40000 + r, so a block written from the wrong start or with the
    // wrong length shows up as a mismatch.
    TwRegisterImage params = quillet_sim::tw_sample_image();
    for (int r = 0; r < TwRegisterImage::register_count; ++r) {
        params.reg[r] = static_cast<uint16_t>(40000 + r);
    }
    dev->write_parameter_block1(params);
    ASSERT_TRUE(idle());
    dev->write_parameter_block2();
    ASSERT_TRUE(idle());
    dev->write_parameter_block3();
    ASSERT_TRUE(idle());
    dev->write_parameter_block4();
    ASSERT_TRUE(idle());
    const TwRegisterImage now = quillet_sim::tw_slave_image(*slave);
    // Registers 10..254 and 566..582 must take the new values, while their neighbours 9, 565 and
    // 583 keep the sample values.
    for (int r = 10; r <= 254; ++r) {
        ASSERT_EQ(now.reg[r], params.reg[r]) << r;
    }
    for (int r = 566; r <= 582; ++r) {
        ASSERT_EQ(now.reg[r], params.reg[r]) << r;
    }
    EXPECT_EQ(now.reg[9], quillet_sim::tw_sample_image().reg[9]);
    EXPECT_EQ(now.reg[565], quillet_sim::tw_sample_image().reg[565]);
    EXPECT_EQ(now.reg[583], quillet_sim::tw_sample_image().reg[583]);
    const auto requests = bus.requests();
    // Six requests: the command, the battery type and the four parameter blocks.
    ASSERT_EQ(requests.size(), 6u);
    // 7 bytes of header (slave, function, start, count, byte count) plus 2 × 117 data bytes, so
    // block 1 covers registers 10..126.
    EXPECT_EQ(requests[2].size(), 7u + 2 * 117);  // block 1: 117 registers from 10
    EXPECT_EQ(requests[2][3], 10);
    // Block 3 starts at 244 with 11 registers, which reaches 254. Block 4 starts at 566 with 17
    // registers, which reaches 582.
    EXPECT_EQ(requests[4][3], 244);
    EXPECT_EQ(requests[4][5], 11);
    EXPECT_EQ(requests[5][2] << 8 | requests[5][3], 566);
    EXPECT_EQ(requests[5][5], 17);

    // Busy: nothing goes out and the parameter image stays.
    slave->set_behaviour({300});
    dev->write_command(13);
    ASSERT_TRUE(dev->busy);
    // While the device is busy, none of these calls may touch write_image or send anything.
    const TwRegisterImage before = dev->write_image;
    dev->write_parameter_block1(TwRegisterImage{});
    dev->write_command(14);
    dev->write_battery_type(1);
    EXPECT_EQ(std::memcmp(&before, &dev->write_image, sizeof before), 0);
    ASSERT_TRUE(idle());
    // Only write_command(13) reached the bus: 6 + 1 = 7.
    EXPECT_EQ(bus.request_count(), 7u);
}

TEST_F(TwChain, AnswersForARemoteClientAreForwardedNotParsed) {
    auto slave = make_tw_slave(100);
    quillet_sim::rtu_pty_bus bus({slave});
    TW_Device* dev = make("fw", IF_COM, bus.slave_path(), 100);
    // The device listens for remote Modbus TCP clients on this port.
    const int port = std::atoi(dev->get_remote_port().mb_str());

    // A Modbus TCP client on its own thread: read 2 registers from 502 with unit id 1.
    bytes reply;
    std::thread client([&] {
        // MBAP header with transaction 0x1234, length 6 and unit id 1, then a read of 2 registers
        // from 0x01F6 = 502; 13 bytes are expected back.
        reply = quillet_test::exchange_once(port, {0x12, 0x34, 0, 0, 0, 6, 1, 3, 0x01, 0xF6, 0, 2}, 13);
    });
    // The forwarded request reaching the bus and the device becoming idle mean the reply has gone
    // back to the client.
    ASSERT_TRUE(quillet_test::wait_until([&] { return bus.request_count() == 1 && !dev->busy; }, 10000))
        << log_text();
    client.join();
    EXPECT_EQ(bus.requests()[0], (bytes{100, 3, 0x01, 0xF6, 0, 2}));  // unit id replaced by the bus id
    const TwRegisterImage served = quillet_sim::tw_sample_image();
    ASSERT_EQ(reply.size(), 13u) << log_text();
    // Same transaction id. The length 7 counts the unit id, function, byte count and four data
    // bytes, and the unit id is now the bus id 100.
    EXPECT_EQ(reply, (bytes{0x12, 0x34, 0, 0, 0, 7, 100, 3, 4, static_cast<uint8_t>(served.reg[502] >> 8),
                            static_cast<uint8_t>(served.reg[502]), static_cast<uint8_t>(served.reg[503] >> 8),
                            static_cast<uint8_t>(served.reg[503])}));
    EXPECT_TRUE(log_has("fw: ADD MBAP HEADER AND FORWARD DATA: "));
    EXPECT_EQ(dev->image.reg[502], 0);  // not parsed into the device's own image
    EXPECT_EQ(dev->get_record_count(), 0);
}

namespace {

// The same controller behind each kind of link.
class TwLinks : public TwChain {
  protected:
    // One controller with bus id 3 is shared by the pty bus, the RTU-to-TCP converter and the
    // module behind the gsm device, so all three links serve the same registers.
    void SetUp() override {
        TwChain::SetUp();
        slave = quillet_sim::make_tw_slave(3);
        bus = std::make_unique<quillet_sim::rtu_pty_bus>(quillet_sim::slave_list{slave});
        converter = std::make_unique<quillet_sim::rtu_tcp_converter>(quillet_sim::slave_list{slave});
        rtu = {make("pty", IF_COM, bus->slave_path(), 3),
               make("conv", IF_TCP_CLIENT, "TCP CLIENT", 3, converter->port())};
        gsm = make("gsm", IF_TCP_SERVER, "TCP SERVER", 3);
        attach_module({slave}, 1, gsm);
    }
    // Runs the live-data chain as far as it goes: until the device has stayed idle for 300 ms (a
    // chain's next request follows its answer at once).
    void poll(TW_Device* dev) {
        dev->request_autopoll();
        // Reset on every check that finds the device busy, so the wait ends only after 300 ms in
        // which the device was never seen busy.
        auto idle_since = std::chrono::steady_clock::now();
        ASSERT_TRUE(quillet_test::wait_until(
            [&] {
                const auto now = std::chrono::steady_clock::now();
                if (dev->busy) {
                    idle_since = now;
                }
                return now - idle_since > std::chrono::milliseconds(300);
            },
            10000))
            << log_text();
    }
    static std::string name_of(TW_Device* dev) { return std::string(dev->get_name().utf8_str()); }
    // Once the controller answers properly again, every link stores its record.
    void expect_records_again() {
        // Default behaviour, which clears the exception or foreign address set by the test.
        slave->set_behaviour({});
        for (TW_Device* dev : {rtu[0], rtu[1], gsm}) {
            dev->request_autopoll();
            EXPECT_TRUE(quillet_test::wait_until([&] { return dev->get_record_count() == 1; }, 10000))
                << name_of(dev) << "\n"
                << log_text();
        }
    }

    std::shared_ptr<modbus_slave> slave;
    std::unique_ptr<quillet_sim::rtu_pty_bus> bus;
    std::unique_ptr<quillet_sim::rtu_tcp_converter> converter;
    std::vector<TW_Device*> rtu;
    TW_Device* gsm = nullptr;
};

}  // namespace

TEST_F(TwLinks, ExceptionAnswersStoreNothingOnEveryLink) {
    modbus_slave::behaviour refuse;
    refuse.exception = 2;  // illegal data address
    slave->set_behaviour(refuse);
    // RTU: function code 0x83 is no answer the model knows; it says so and the chain goes on to its
    // end, where nothing is stored.
    for (TW_Device* dev : rtu) {
        SCOPED_TRACE(name_of(dev));
        poll(dev);
        // An exception answer carries function 3 | 0x80 = 0x83. Each of the live chain's two reads
        // gets one, hence two messages per link.
        EXPECT_EQ(log_count(name_of(dev) +
                            ": MODBUS ERROR: Unknown function code in received modbus frame. Function code: "
                            "\xC2\x83\n"),
                  2u)
            << log_text();
        // Over RTU the unknown answer does not stop the chain; it runs to its end.
        EXPECT_EQ(dev->next_step, nullptr);
        EXPECT_EQ(dev->get_record_count(), 0);
        // Exception answers do not count as the device being online.
        EXPECT_FALSE(dev->is_online());
    }
    // Modbus TCP: three bytes behind the header are not the answer to a read; the chain stops there.
    poll(gsm);
    EXPECT_TRUE(log_has("gsm: MODBUS ERROR: UNEXPECTED BYTE COUNT\n")) << log_text();
    // Over Modbus TCP the first answer is refused and the chain stays at its second step.
    EXPECT_EQ(gsm->next_step, &TW_Device::request_autopoll_part2);
    EXPECT_EQ(gsm->get_record_count(), 0);
    EXPECT_FALSE(log_has("Data saved"));
    // The refused answers leave no state that blocks later polls.
    expect_records_again();
}

TEST_F(TwLinks, AnAnswerFromAnotherSlaveAddressIsRefusedOnEveryLink) {
    modbus_slave::behaviour other;
    // The answer carries address 4 instead of 3.
    other.answer_as = 4;  // another controller on the same bus answers
    slave->set_behaviour(other);
    for (TW_Device* dev : {rtu[0], rtu[1], gsm}) {
        SCOPED_TRACE(name_of(dev));
        poll(dev);
        EXPECT_EQ(log_count(name_of(dev) + ": MODBUS ERROR: BUS ID ERROR\n"), 1u) << log_text();
        // Every link refuses the first answer, so each chain stops at its second step.
        EXPECT_EQ(dev->next_step, &TW_Device::request_autopoll_part2);
        EXPECT_EQ(dev->get_record_count(), 0);
        // Register 546 lies in the block at 502, the first one read, so a nonzero value would mean
        // the foreign answer had been parsed.
        EXPECT_EQ(dev->image.reg[546], 0);  // nothing of that answer was taken
    }
    expect_records_again();
}
