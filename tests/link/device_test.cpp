// The device base: user commands, the online state and the service of waiting requests.
#include <wx/socket.h>

#include "link_fixture.h"
#include "sim/gsm_listener.h"

using quillet_sim::bytes;
using quillet_sim::modbus_slave;

namespace {

class DeviceBase : public quillet_test::LinkTest {};

// The test covers both transports in one body. On the RTU bus the typed hex gains a CRC before it
// goes out; on the TCP server link the same kind of text goes out byte for byte, with no CRC.
TEST_F(DeviceBase, UserCommandGoesOutWithCrcOnRtuAndUnchangedOnGsm) {
    auto s1 = std::make_shared<modbus_slave>(1);
    quillet_sim::rtu_pty_bus bus({s1});
    auto* com = make_device("c", IF_COM, bus.slave_path(), 1);
    // With ignore_next_answer set, the reply is not parsed. The checks at the end of this block
    // show that the flag was used up and that parsed stayed empty.
    com->ignore_next_answer = true;
    // The text mixes spaces and a tab between groups. The 6 parsed bytes get the CRC 84 0A
    // appended, so 8 bytes go out.
    EXPECT_EQ(com->send_hex_command("01 03 00 00\t00 01"), 1);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !com->busy; }, 5000));
    ASSERT_EQ(bus.request_count(), 1u);
    // The simulated bus records a request only as its 6 bytes without CRC. Equality here therefore
    // means the bus accepted the CRC the device added.
    EXPECT_EQ(bus.requests()[0], (bytes{1, 3, 0, 0, 0, 1}));  // the bus checked the appended CRC
    EXPECT_TRUE(log_has("c: COM: TX 01 03 00 00 00 01 84 0A\n"));
    EXPECT_FALSE(com->ignore_next_answer);
    EXPECT_TRUE(com->parsed.empty());

    // The port is offset from base_port so that it differs from the base_port + 6 server used in
    // the waiting-request test.
    const int gsm_port = base_port + 7;
    quillet_sim::gsm_listener listener(gsm_port);
    auto* gsm = make_device("g", IF_TCP_SERVER, "TCP SERVER", 255);
    auto s255 = std::make_shared<modbus_slave>(255);
    quillet_sim::gsm_module module({s255}, gsm_port, quillet_sim::gsm_id(9));
    const std::string id = quillet_sim::gsm_id_text(quillet_sim::gsm_id(9));
    // The module connects to the listener on its own and identifies itself by id. The device can
    // be attached only after the listener has seen that socket.
    ASSERT_TRUE(quillet_test::wait_until([&] { return listener.module_socket(id) != nullptr; }, 5000));
    listener.attach(id, gsm);
    // The command is a whole Modbus TCP frame: transaction 01 0B, protocol 0, length 6, unit FF,
    // then a function 3 read of 1 register from 0. The module records it as the 6-byte
    // unit-plus-PDU form.
    EXPECT_EQ(gsm->send_hex_command("01 0B 00 00 00 06 FF 03 00 00 00 01"), 1);
    // This log line ends in a carriage return, where the COM line above ends in a newline.
    EXPECT_TRUE(log_has("g: MODBUS SERVER: TX 01 0B 00 00 00 06 FF 03 00 00 00 01\r"));
    ASSERT_TRUE(quillet_test::wait_until([&] { return module.request_count() == 1; }, 5000));
    EXPECT_EQ(module.requests()[0], (bytes{0xFF, 3, 0, 0, 0, 1}));
    ASSERT_TRUE(quillet_test::wait_until([&] { return !gsm->busy; }, 5000));
    // The device is detached from the listener before the devices list is cleared.
    listener.forget(gsm);
    devices.clear();
}

// Going online counts no display update. The offline transition counts one forced update.
TEST_F(DeviceBase, GoingOfflineForcesADisplayRefresh) {
    auto* dev = make_device("d", IF_COM, "/dev/null", 1);
    dev->set_online(true);
    EXPECT_TRUE(dev->is_online());
    EXPECT_EQ(display_updates, 0);
    dev->set_online(false);
    EXPECT_FALSE(dev->is_online());
    EXPECT_EQ(forced_updates, 1);
    // No orvex_server_socket is set here, so going offline writes nothing to the log.
    EXPECT_EQ(log_text(), "");  // no Orvex Server link to close

    // A second offline call made with main_frame cleared adds no forced update.
    dev->main_frame = nullptr;
    dev->set_online(false);
    EXPECT_EQ(forced_updates, 1);
}

// Both queues hold a request while the device is busy. send_buffered must serve orvex_server_queue
// first and send the remote request only when the next answer arrives.
TEST_F(DeviceBase, WaitingOrvexRequestGoesBeforeTheRemoteOne) {
    auto s1 = std::make_shared<modbus_slave>(1);
    quillet_sim::rtu_pty_bus bus({s1});
    auto* dev = make_device("d", IF_COM, bus.slave_path(), 1);

    // A connected socket standing in for the Orvex Server link, and a remote client.
    wxIPV4address addr;
    addr.Hostname("127.0.0.1");
    addr.Service(static_cast<unsigned short>(base_port + 6));
    // A real loopback server gives the device a connected wxSocketClient to answer into.
    // orvex_peer is the accepted far end that the test reads from.
    wxSocketServer server(addr, wxSOCKET_REUSEADDR);
    auto* orvex = new wxSocketClient();
    orvex->Connect(addr, false);
    ASSERT_TRUE(orvex->WaitOnConnect(5));
    wxSocketBase* orvex_peer = nullptr;
    ASSERT_TRUE(
        quillet_test::wait_until([&] { return (orvex_peer = server.Accept(false)) != nullptr; }, 5000));
    dev->orvex_server_socket = orvex;

    auto* remote = new wxSocketClient();
    wxIPV4address remote_addr;
    remote_addr.Hostname("127.0.0.1");
    // get_remote_port returns text. wxAtoi turns it into the port on which the device accepts
    // remote clients.
    remote_addr.Service(static_cast<unsigned short>(wxAtoi(dev->get_remote_port())));
    remote->Connect(remote_addr, false);
    ASSERT_TRUE(remote->WaitOnConnect(5));
    ASSERT_TRUE(quillet_test::wait_until([&] { return log_has("NEW CONNECTION"); }, 5000));

    // busy keeps the device from sending the remote request when it arrives, so the request stays
    // in remote_queue.
    dev->busy = true;
    // Remote request: transaction 0x0022, length 6, unit 7, read of 1 register from 2. The orvex
    // request below has transaction 0x0011, unit 0, and reads 1 register from 1.
    const unsigned char remote_request[12] = {0, 0x22, 0, 0, 0, 6, 7, 3, 0, 2, 0, 1};
    remote->Write(remote_request, sizeof remote_request);
    ASSERT_TRUE(quillet_test::wait_until([&] { return dev->remote_queue.has_waiting(); }, 5000));
    const unsigned char orvex_request[12] = {0, 0x11, 0, 0, 0, 6, 0, 3, 0, 1, 0, 1};
    dev->orvex_server_queue.store(orvex_request, sizeof orvex_request);
    dev->busy = false;

    dev->send_buffered();
    EXPECT_TRUE(dev->busy);
    EXPECT_TRUE(log_has("d: ORVEX SERVER CLIENT: Sending buffered message\n"));
    EXPECT_FALSE(log_has("REMOTE MODBUS SERVER: Sending buffered message"));
    // reply_socket now points at the orvex socket, so the first answer goes there.
    EXPECT_EQ(dev->reply_socket, orvex);
    // The next answer sends the remote one; each answer reaches its own requester with its own id.
    ASSERT_TRUE(quillet_test::wait_until(
        [&] { return log_has("REMOTE MODBUS SERVER: Sending buffered message"); }, 5000));
    ASSERT_TRUE(quillet_test::wait_until([&] { return !dev->busy; }, 5000));
    ASSERT_EQ(bus.request_count(), 2u);
    EXPECT_EQ(bus.requests()[0], (bytes{1, 3, 0, 1, 0, 1}));  // unit 0 went to the bus id
    // The remote request's unit 7 also went to the bus as unit 1.
    EXPECT_EQ(bus.requests()[1], (bytes{1, 3, 0, 2, 0, 1}));
    // Each answer has 11 bytes: a 6-byte header, then unit, function, byte count and one 2-byte
    // register. Byte 1 is the low byte of the transaction id, 0x11 or 0x22.
    unsigned char answer[16] = {};
    // WAITALL makes Read block until all 11 bytes are in.
    orvex_peer->SetFlags(wxSOCKET_WAITALL);
    orvex_peer->Read(answer, 11);
    EXPECT_EQ(orvex_peer->LastCount(), 11u);
    EXPECT_EQ(answer[1], 0x11);
    remote->SetFlags(wxSOCKET_WAITALL);
    remote->Read(answer, 11);
    EXPECT_EQ(remote->LastCount(), 11u);
    EXPECT_EQ(answer[1], 0x22);

    remote->Destroy();
    orvex_peer->Destroy();
    devices.clear();  // releases the Orvex Server socket
}

}  // namespace
