// The menu commands driven from the menus against simulated devices: what the devices saw, what
// the log says, whether polling was stopped and restarted (or left alone), and what the window keeps.
#include <sys/socket.h>
#include <unistd.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/image.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/weakref.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

#include "commands_fixture.h"
#include "devices/celvo.h"
#include "devices/tw_device.h"
#include "mainwindow/menu_commands.h"
#include "sim/celvo_sim.h"
#include "sim/tw_sim.h"
#include "support/files.h"
#include "support/ports.h"
#include "support/sockets.h"
#include "ui/about_dialog.h"
#include "ui/setup_dialog.h"

namespace commands_test {
namespace {

using quillet_sim::bytes;
using Frame = tarnwellFrame;

// The text the Send user command box must open with; enter_command checks it on every use.
const char* const preset = "01 0B 00 00 00 06 FF 03 00 00 00 01";

// Answers "Send user command" with `text` (OK), or cancels it.
ExpectModalDo<wxTextEntryDialog> enter_command(const wxString& text, int answer = wxID_OK) {
    // text and answer are captured by value because the dialog is answered after this function has
    // returned.
    return ExpectModalDo<wxTextEntryDialog>([text, answer](wxTextEntryDialog* dlg) {
        EXPECT_EQ("Send user command", dlg->GetTitle());
        EXPECT_EQ(preset, dlg->GetValue());
        dlg->SetValue(text);
        return answer;
    });
}

// Runs the settings dialog: `edit` changes its fields, then OK is pressed.
ExpectModalDo<SetupDlg> settings_ok(std::function<void(SetupDlg*)> edit) {
    return ExpectModalDo<SetupDlg>([edit](SetupDlg* dlg) {
        edit(dlg);
        // Sending the OK button's click through the dialog's own handler runs the dialog's OK
        // handling, as a real click would.
        wxCommandEvent click(wxEVT_BUTTON, SetupDlg::ID_BUTTON_OK);
        click.SetEventObject(dlg->ok_button);
        dlg->GetEventHandler()->ProcessEvent(click);
        return wxID_CANCEL;  // a forced close ends the modal run with the cancel code
    });
}

// Counts frames whose second byte, the function code, is 0x10, the Modbus write of multiple
// registers. Frames shorter than two bytes are skipped, and each match adds the bool as 1.
size_t writes_in(const std::vector<bytes>& requests) {
    size_t n = 0;
    for (const bytes& r : requests) {
        n += r.size() > 1 && r[1] == 0x10;
    }
    return n;
}

bool contains(const std::vector<bytes>& requests, const bytes& wanted) {
    for (const bytes& r : requests) {
        if (r == wanted) {
            return true;
        }
    }
    return false;
}

// A plain client on 127.0.0.1; false when nothing listens there.
class tcp_client {
  public:
    // connect_loopback's result is kept as the descriptor; a negative value means no connection,
    // which connected() reports.
    explicit tcp_client(int port) : fd_(quillet_test::connect_loopback(port)) {}
    ~tcp_client() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    bool connected() const { return fd_ >= 0; }
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE, which
    // would end the test process.
    void send(const bytes& data) { ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL); }
    // Bytes that have arrived so far, without waiting.
    size_t pending() {
        uint8_t chunk[512];
        size_t total = 0;
        for (;;) {
            const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n <= 0) {
                return total;
            }
            total += static_cast<size_t>(n);
        }
    }

  private:
    const int fd_;
};

using quillet_test::port_holder;
using quillet_test::read_file;

// Adds to the fixture a single charge controller on a simulated bus, plus a check that polling
// runs on its normal repeating timer.
class MenuCommands : public CommandsTest {
  protected:
    // One charge controller "A" (unit 100) on a simulated RS485 bus.
    void start_with_controller(int interval_s = 10) {
        slave = quillet_sim::make_tw_slave(100);
        bus = std::make_unique<quillet_sim::rtu_pty_bus>(quillet_sim::slave_list{slave});
        start({{"A", DEVICE_TYPE_TW, IF_COM, bus->slave_path(), 100, ""}}, interval_s);
        // dynamic_cast yields null if device A is not a TW_Device, and the assert stops the test
        // there.
        controller = dynamic_cast<TW_Device*>(find_device("A"));
        ASSERT_NE(controller, nullptr);
    }

    // After a command that stopped polling, the timer must be running again, repeating, at the
    // configured interval in milliseconds; for example, 10 s becomes 10000.
    void expect_polling_at(int interval_s) {
        EXPECT_TRUE(frame->poll_timer.IsRunning());
        EXPECT_FALSE(frame->poll_timer.IsOneShot());
        EXPECT_EQ(interval_s * 1000, frame->poll_timer.GetInterval());
    }

    std::shared_ptr<quillet_sim::modbus_slave> slave;
    std::unique_ptr<quillet_sim::rtu_pty_bus> bus;
    TW_Device* controller = nullptr;
};

TEST_F(MenuCommands, OutputCommandsWriteTheirCodesToTheSelectedController) {
    start_with_controller();
    select(controller);
    const struct {
        long id;
        int code;
    } items[] = {
        {Frame::ID_MENU_OUTPUT_USER, 14}, {Frame::ID_MENU_OUTPUT_ON, 12},   {Frame::ID_MENU_OUTPUT_OFF, 13},
        {Frame::ID_MENU_OUTPUT1_ON, 15},  {Frame::ID_MENU_OUTPUT1_OFF, 16}, {Frame::ID_MENU_OUTPUT2_ON, 17},
        {Frame::ID_MENU_OUTPUT2_OFF, 18}, {Frame::ID_MENU_OUTPUT3_ON, 19},  {Frame::ID_MENU_OUTPUT3_OFF, 20},
        {Frame::ID_MENU_OUTPUT4_ON, 21},  {Frame::ID_MENU_OUTPUT4_OFF, 22},
    };
    for (const auto& item : items) {
        SCOPED_TRACE(item.code);
        // Clearing the recorded requests and building a new watch for each item limits the counts
        // and flags to this item's command.
        bus->clear_requests();
        poll_watch watch(frame);
        menu(item.id);
        // One function 16 write of register 245 with the code, answered before the command returns.
        const bytes write = {100, 0x10, 0x00, 0xF5, 0x00, 0x01, 0x02, 0x00, static_cast<uint8_t>(item.code)};
        EXPECT_TRUE(contains(bus->requests(), write));
        EXPECT_EQ(1u, writes_in(bus->requests()));
        // The simulated slave stores the written code, so the register shows the write was carried
        // out and not only sent.
        EXPECT_EQ(item.code, slave->get_register(245));
        EXPECT_FALSE(controller->is_busy());
        EXPECT_TRUE(watch.waited);
        EXPECT_FALSE(watch.ran_during_wait);
        expect_polling_at(10);
    }
}

// None of the balancer, the interface node or the root is a charge controller, so an output
// command must not write, wait or touch the timer.
TEST_F(MenuCommands, OutputCommandsWithoutAControllerSendNothingAndLeavePollingAlone) {
    slave = quillet_sim::make_tw_slave(100);
    bus = std::make_unique<quillet_sim::rtu_pty_bus>(
        quillet_sim::slave_list{slave, quillet_sim::make_celvo_slave(101)});
    // A poll interval of 6000 s keeps periodic polls off the bus while requests are counted.
    start({{"A", DEVICE_TYPE_TW, IF_COM, bus->slave_path(), 100, ""},
           {"B", DEVICE_TYPE_CELVO, IF_COM, bus->slave_path(), 101, ""}},
          6000);
    device* balancer = find_device("B");
    ASSERT_NE(balancer, nullptr);
    // The interface node is the tree parent of the balancer's item.
    const wxTreeItemId interface_node = frame->device_tree->GetItemParent(balancer->get_tree_item());
    const struct {
        const char* what;
        std::function<void()> choose;
    } selections[] = {
        {"balancer", [&] { select(balancer); }},
        {"interface node", [&] { frame->device_tree->SelectItem(interface_node); }},
        {"root", [&] { frame->device_tree->SelectItem(g_root_item); }},
    };
    for (const auto& s : selections) {
        SCOPED_TRACE(s.what);
        s.choose();
        bus->clear_requests();
        poll_watch watch(frame);
        menu(Frame::ID_MENU_OUTPUT_ON);
        // Events run for 300 ms so that anything the command queued would reach the bus before the
        // count.
        quillet_test::run_events_for(300);
        EXPECT_EQ(0u, writes_in(bus->requests()));
        EXPECT_FALSE(watch.waited);
        expect_polling_at(6000);
    }
}

TEST_F(MenuCommands, UserCommandPresetGoesOutOnTheBusWithItsCrcAndTimesOut) {
    start_with_controller();
    select(controller);
    bus->clear_requests();
    frame->communication_log->Clear();
    poll_watch watch(frame);
    // wxTEST_DIALOG runs the menu command and answers the text entry box it opens with the preset
    // unchanged.
    wxTEST_DIALOG(menu(Frame::ID_MENU_SEND_USER_COMMAND), enter_command(preset));
    // The simulator records only frames whose CRC is right; no slave 1 answers.
    EXPECT_TRUE(contains(bus->requests(),
                         bytes{0x01, 0x0B, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x01}));
    // Unit 1 is no device the tool knows on a line that reaches a charge controller: the log shows the
    // frame's unit id, function and CRC, its data as stars.
    const bytes sent =
        quillet_sim::with_crc({0x01, 0x0B, 0x00, 0x00, 0x00, 0x06, 0xFF, 0x03, 0x00, 0x00, 0x00, 0x01});
    // with_crc appends the CRC after the twelve entered bytes, so sent[12] and sent[13] are the
    // two bytes the log line must end with.
    EXPECT_TRUE(log_has("A: COM: TX 01 0B ** ** ** ** ** ** ** ** ** ** " +
                        quillet_sim::hex_groups({sent[12], sent[13]}) + "\n"))
        << log();
    EXPECT_TRUE(log_has("A: COM: ANSWER TIMEOUT"));
    EXPECT_TRUE(watch.waited);
    EXPECT_FALSE(watch.ran_during_wait);
    expect_polling_at(10);
    // The timed-out command leaves nothing behind that would swallow the next poll's answer.
    EXPECT_FALSE(controller->ignore_next_answer);
    // With polling suspended, the only traffic is request_parameters. The record count rising by
    // one shows its answer was parsed, not discarded as a leftover of the user command.
    const int records = controller->get_record_count();
    frame->SuspendPolling();
    controller->request_parameters();
    ASSERT_TRUE(quillet_test::wait_until([&] { return !controller->is_busy(); }, 10000));
    EXPECT_EQ(records + 1, controller->get_record_count());
    // ResumePolling pairs with the SuspendPolling above, so the test ends with polling running.
    frame->ResumePolling();
}

TEST_F(MenuCommands, UserCommandAnswerIsLoggedNotParsedAndNeverReachesAnOldRemoteClient) {
    start_with_controller(6000);
    select(controller);
    // A remote client whose request timed out earlier.
    tcp_client client(std::atoi(controller->get_remote_port().mb_str()));
    ASSERT_TRUE(client.connected());
    {
        // A silent slave makes the client's request time out. The timeout count taken before
        // sending lets the wait spot the new timeout, and the default behaviour is restored
        // afterwards.
        quillet_sim::modbus_slave::behaviour silent;
        silent.silent = true;
        slave->set_behaviour(silent);
        const size_t timeouts = log_count("COM: ANSWER TIMEOUT");
        client.send({0x12, 0x34, 0x00, 0x00, 0x00, 0x06, 0x01, 0x03, 0x00, 0x00, 0x00, 0x01});
        ASSERT_TRUE(
            quillet_test::wait_until([&] { return log_count("COM: ANSWER TIMEOUT") > timeouts; }, 10000));
        slave->set_behaviour({});
    }
    const int records = controller->get_record_count();
    // The answer carries a value the device has not stored: parsing it would show.
    const uint16_t register0 = controller->image.word(0);
    // XOR with the nonzero 0x5A5A always changes the word, so parsing the answer would have to
    // change image.word(0).
    slave->set_register(0, static_cast<uint16_t>(register0 ^ 0x5A5A));
    bus->clear_requests();
    frame->communication_log->Clear();
    // 0x64 is 100, the controller's unit, so this read reaches the simulated slave and gets an
    // answer.
    wxTEST_DIALOG(menu(Frame::ID_MENU_SEND_USER_COMMAND), enter_command("64 03 00 00 00 02"));
    EXPECT_TRUE(contains(bus->requests(), bytes{0x64, 0x03, 0x00, 0x00, 0x00, 0x02}));
    // An answer to two registers carries four data bytes, and that count follows the unit and
    // function in the logged prefix.
    EXPECT_TRUE(log_has("A: COM: 64 03 04 "));
    EXPECT_EQ(records, controller->get_record_count());
    EXPECT_EQ(register0, controller->image.word(0));
    EXPECT_FALSE(controller->ignore_next_answer);
    // After 200 ms of events, any answer forwarded to the old client would be waiting on its
    // socket, yet pending reads none.
    quillet_test::run_events_for(200);
    EXPECT_EQ(0u, client.pending());
}

// Two remote clients read the controller through its port back to back, each request with an id of its
// own. A command waits for the request in flight alone and goes out after it; the clients' requests
// wait meanwhile and each client gets every answer, the one to its request.
TEST_F(MenuCommands, CommandsGoOutAfterTheRequestInFlightWhileRemoteClientsKeepTheControllerBusy) {
    start_with_controller();
    select(controller);
    // Reads ten registers straight from the slave, starting at `first`; these are the values
    // handed to each client along with its start register of 0 or 20.
    const auto values_from = [this](uint16_t first) {
        std::vector<uint16_t> values;
        for (uint16_t r = first; r < first + 10; ++r) {
            values.push_back(slave->get_register(r));
        }
        return values;
    };
    const int port = std::atoi(controller->get_remote_port().mb_str());
    quillet_test::insistent_client first(port, 0, 10, 20000, values_from(0));
    quillet_test::insistent_client second(port, 20, 10, 20000, values_from(20));
    ASSERT_TRUE(first.connected() && second.connected());
    const struct {
        const char* what;
        std::function<void()> run;
        bytes request;
    } commands[] = {
        {"output on",
         [this] { menu(Frame::ID_MENU_OUTPUT_ON); },
         {100, 0x10, 0x00, 0xF5, 0x00, 0x01, 0x02, 0x00, 12}},
        {"user command",
         [this] {
             wxTEST_DIALOG(menu(Frame::ID_MENU_SEND_USER_COMMAND), enter_command("64 03 00 64 00 02"));
         },
         {100, 0x03, 0x00, 0x64, 0x00, 0x02}},
    };
    for (const auto& command : commands) {
        SCOPED_TRACE(command.what);
        // Both clients must have had answers and the controller must be busy, so that a client
        // request is on the line when the command starts.
        ASSERT_TRUE(quillet_test::wait_until(
            [&] { return first.answers() >= 2 && second.answers() >= 2 && controller->is_busy(); }, 10000));
        // The request in flight may reach the line only after this count.
        const size_t in_flight_at = bus->request_count();
        command.run();
        const std::vector<bytes> seen = bus->requests();
        const auto at = std::find(seen.begin(), seen.end(), command.request);
        ASSERT_NE(at, seen.end()) << log();
        // The command's frame may follow only the one request in flight. With in_flight_at at 40,
        // that request can take index 40, so the command must sit at index 41 or lower.
        EXPECT_LE(static_cast<size_t>(at - seen.begin()), in_flight_at + 1) << log();
        const int first_then = first.answers();
        const int second_then = second.answers();
        // A lost answer would stop its client for good: each waits for its answer before asking again.
        EXPECT_TRUE(quillet_test::wait_until(
            [&] { return first.answers() >= first_then + 3 && second.answers() >= second_then + 3; }, 10000))
            << log();
        // Polling is back on its 10 s timer after each command, even though the controller was
        // busy when the command ran.
        expect_polling_at(10);
    }
    // The output command wrote code 12 to register 245.
    EXPECT_EQ(12, slave->get_register(245));
    EXPECT_EQ(first.wrong_answers(), 0);
    EXPECT_EQ(second.wrong_answers(), 0);
    controller->stop_remote_service();  // the clients' connections close and they stop
    EXPECT_TRUE(quillet_test::wait_until([&] { return first.done() && second.done(); }, 5000));
}

TEST_F(MenuCommands, UserCommandCancelledEmptyOrMalformedSendsNothing) {
    start_with_controller(6000);
    select(controller);
    wxString long_frame;
    // 254 groups of "00 " give a frame one byte longer than the 253 bytes the end of this test
    // sends.
    for (int i = 0; i < 254; ++i) {
        long_frame << "00 ";
    }
    const struct {
        wxString text;
        int answer;
        const char* message;  // expected in the "Message" box; null: no box
    } cases[] = {
        {preset, wxID_CANCEL, nullptr},
        {"", wxID_OK, nullptr},
        {"64 03 zz", wxID_OK, "\"zz\" is not a hex byte"},
        {"64 03 1ff", wxID_OK, "\"1ff\""},
        {"64 -3", wxID_OK, "\"-3\""},
        {wxString::FromUTF8("64 03 00 00 00 0\xc3\xbc"), wxID_OK, "not a hex byte"},
        {long_frame, wxID_OK, "254 bytes"},
    };
    // A null message means no box is expected; otherwise the message is a part of the box text,
    // such as the rejected token or the length. A cancel, empty text and text that fails to parse
    // must all leave the bus, the log and polling untouched.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.Left(30).utf8_str().data());
        bus->clear_requests();
        // The log's length before the command; an unchanged length afterwards shows that nothing
        // was logged.
        const size_t log_length = log().size();
        poll_watch watch(frame);
        wxString seen;
        if (c.message) {
            // The expectations are met in order: first the text entry, then the message box that
            // reports the error.
            wxTEST_DIALOG(menu(Frame::ID_MENU_SEND_USER_COMMAND), enter_command(c.text, c.answer),
                          expect_message(seen));
            EXPECT_NE(wxNOT_FOUND, seen.Find(c.message)) << seen;
        } else {
            wxTEST_DIALOG(menu(Frame::ID_MENU_SEND_USER_COMMAND), enter_command(c.text, c.answer));
        }
        quillet_test::run_events_for(300);
        EXPECT_EQ(0u, bus->request_count());
        EXPECT_EQ(log_length, log().size());
        EXPECT_FALSE(controller->ignore_next_answer);
        EXPECT_FALSE(watch.waited);
        expect_polling_at(6000);
    }

    // The longest frame the bus link carries still goes out whole.
    long_frame = "01 0B";
    // "01 0B" plus 251 more bytes makes 253, which the bus must then record whole.
    for (int i = 0; i < 251; ++i) {
        long_frame << " 00";
    }
    wxTEST_DIALOG(menu(Frame::ID_MENU_SEND_USER_COMMAND), enter_command(long_frame));
    ASSERT_EQ(1u, bus->request_count());
    // As the preset test shows, the simulator records frames without their CRC, so 253 is exactly
    // the number of entered bytes.
    EXPECT_EQ(253u, bus->requests()[0].size());
}

TEST_F(MenuCommands, UserCommandWithNothingSelectedAsksNothing) {
    start_with_controller(6000);
    frame->device_tree->SelectItem(g_root_item);
    // The hook has no expectations, so any modal dialog the command opened would be reported as
    // unexpected.
    wxTestingModalHook no_dialog;
    menu(Frame::ID_MENU_SEND_USER_COMMAND);
    no_dialog.CheckUnmetExpectations();
    EXPECT_FALSE(controller->ignore_next_answer);
}

// A device on the TCP server interface is reached through a simulated GSM module, which connects
// to the server port and identifies itself by id.
TEST_F(MenuCommands, UserCommandOnAGsmLinkGoesOutUnchanged) {
    const bytes id = quillet_sim::gsm_id(7);
    start({{"G", DEVICE_TYPE_TW, IF_TCP_SERVER, "TCP SERVER", 100, quillet_sim::gsm_id_text(id)}}, 6000);
    TW_Device* gsm_device = dynamic_cast<TW_Device*>(find_device("G"));
    ASSERT_NE(gsm_device, nullptr);
    quillet_sim::gsm_module module({quillet_sim::make_tw_slave(100)}, gsm_port, id);
    // Waiting until the module's socket is attached, the device is idle and no wait for idle is
    // running keeps start-up traffic apart from the command.
    ASSERT_TRUE(quillet_test::wait_until(
        [&] { return gsm_device->get_gsm_socket() && !gsm_device->is_busy() && !g_waiting_for_idle; },
        20000));
    select(gsm_device);
    module.clear_requests();
    frame->communication_log->Clear();
    const int records = gsm_device->get_record_count();
    // The entered text already holds the six-byte header, and the log shows the frame exactly as
    // typed.
    wxTEST_DIALOG(menu(Frame::ID_MENU_SEND_USER_COMMAND),
                  enter_command("00 07 00 00 00 06 64 03 00 00 00 02"));
    // The module records what follows the header: the six bytes, no CRC added.
    ASSERT_EQ(1u, module.request_count());
    EXPECT_EQ((bytes{0x64, 0x03, 0x00, 0x00, 0x00, 0x02}), module.requests()[0]);
    EXPECT_TRUE(log_has("G: MODBUS SERVER: TX 00 07 00 00 00 06 64 03 00 00 00 02\r"));
    EXPECT_TRUE(log_has("MODBUS SERVER RX: 00 07 00 00 00 07 64 03 04 "));
    // The record count is unchanged, so the answer was only logged.
    EXPECT_EQ(records, gsm_device->get_record_count());
    EXPECT_FALSE(gsm_device->ignore_next_answer);
    expect_polling_at(6000);
}

// Confirming unchanged settings recreates the listening server, shown by exactly one new listening
// line, while module G keeps its connection and socket. H, with its own id, connects only
// afterwards and is taken by the new server.
TEST_F(MenuCommands, SettingsConfirmedUnchangedRecreateTheServerAndKeepModules) {
    const bytes id_g = quillet_sim::gsm_id(3);
    const bytes id_h = quillet_sim::gsm_id(4);
    start({{"G", DEVICE_TYPE_TW, IF_TCP_SERVER, "TCP SERVER", 100, quillet_sim::gsm_id_text(id_g)},
           {"H", DEVICE_TYPE_TW, IF_TCP_SERVER, "TCP SERVER", 100, quillet_sim::gsm_id_text(id_h)}});
    device* g = find_device("G");
    device* h = find_device("H");
    quillet_sim::gsm_module module_g({quillet_sim::make_tw_slave(100)}, gsm_port, id_g);
    ASSERT_TRUE(quillet_test::wait_until(
        [&] { return g->get_gsm_socket() && !g->is_busy() && !g_waiting_for_idle; }, 20000));
    // The socket pointer is kept so that, after the settings run, the test can show the device
    // still uses the same connection.
    wxSocketBase* socket_g = g->get_gsm_socket();
    const std::string listening = "Server listening on Port: " + std::to_string(gsm_port);
    frame->communication_log->Clear();
    // A copy of the settings, so the password can be compared after the dialog.
    const MySqlSettings mysql_before = frame->mysql_settings;

    // The dialog is confirmed without edits; the check inside only reads the port field.
    wxTEST_DIALOG(menu(Frame::ID_MENU_SETTINGS), settings_ok([&](SetupDlg* dlg) {
                      // The five-digit test port is shown whole in the four-character field.
                      EXPECT_EQ(std::to_string(gsm_port), dlg->server_port_text->GetValue().ToStdString());
                  }));
    EXPECT_EQ(1u, log_count(listening + " (go to settings menu to change)\n"));
    EXPECT_EQ(std::to_string(gsm_port), frame->server_port.ToStdString());
    EXPECT_EQ(10, frame->poll_interval);
    EXPECT_EQ(mysql_before.password, frame->mysql_settings.password);
    expect_polling_at(10);

    // The module already attached stays attached and is still served.
    EXPECT_TRUE(module_g.connected());
    EXPECT_EQ(socket_g, g->get_gsm_socket());
    // Polling is suspended so that the requests the module records come from request_parameters
    // alone.
    frame->SuspendPolling();
    module_g.clear_requests();
    g->request_parameters();
    ASSERT_TRUE(quillet_test::wait_until([&] { return !g->is_busy(); }, 20000));
    EXPECT_GT(module_g.request_count(), 0u);
    EXPECT_FALSE(log_has("SOCKET LOST"));
    frame->ResumePolling();

    // A module that connects now is taken by the new socket.
    quillet_sim::gsm_module module_h({quillet_sim::make_tw_slave(100)}, gsm_port, id_h);
    EXPECT_TRUE(quillet_test::wait_until([&] { return h->get_gsm_socket() != nullptr; }, 20000));
}

TEST_F(MenuCommands, SettingsChangedApplyPortAndIntervalAtOnceAndKeepMySqlForTheNextStart) {
    start_with_controller();
    const int new_port = quillet_test::free_port_block(1);
    ASSERT_GT(new_port, 0);
    frame->communication_log->Clear();
    const char* password = "pw-Secret-42";
    // The edits cover every field the checks below read back: port, interval and all MySQL
    // settings.
    wxTEST_DIALOG(menu(Frame::ID_MENU_SETTINGS), settings_ok([&](SetupDlg* dlg) {
                      dlg->server_port_text->ChangeValue(std::to_string(new_port));
                      dlg->interval_spin->SetValue(20);
                      dlg->mysql_enable_check->SetValue(true);
                      dlg->mysql_host_text->ChangeValue("db.example");
                      dlg->mysql_port_text->ChangeValue("3310");
                      dlg->mysql_user_text->ChangeValue("logger");
                      dlg->mysql_password_text->ChangeValue(password);
                      dlg->mysql_db_text->ChangeValue("records");
                  }));
    // Port and interval take effect at once: the window holds them and the poll timer runs at 20
    // s.
    EXPECT_EQ(std::to_string(new_port), frame->server_port.ToStdString());
    EXPECT_EQ(20, frame->poll_interval);
    expect_polling_at(20);
    EXPECT_TRUE(frame->mysql_settings.enabled);
    EXPECT_EQ("db.example", frame->mysql_settings.host);
    EXPECT_EQ("3310", frame->mysql_settings.port);
    EXPECT_EQ("logger", frame->mysql_settings.user);
    EXPECT_EQ(password, frame->mysql_settings.password);
    EXPECT_EQ("records", frame->mysql_settings.database);

    EXPECT_TRUE(log_has("Server listening on Port: " + std::to_string(new_port)));
    // The new port accepts a connection and the old one no longer does, so the server has moved.
    EXPECT_TRUE(tcp_client(new_port).connected());
    EXPECT_FALSE(tcp_client(gsm_port).connected());
    // MySQL waits for the next start; the password shows nowhere.
    EXPECT_EQ(nullptr, g_mysql_connection);
    EXPECT_FALSE(log_has("MySQL"));
    EXPECT_FALSE(log_has(password));

    // What the window holds is what the shut-down writes.
    stop();
    const std::string ini = read_file(ini_path());
    EXPECT_NE(std::string::npos, ini.find("PORT=" + std::to_string(new_port)));
    EXPECT_NE(std::string::npos, ini.find("INTERVALL=20"));
    EXPECT_NE(std::string::npos, ini.find("HOST=db.example"));
}

TEST_F(MenuCommands, SettingsCancelledChangeNothing) {
    start_with_controller();
    wxSocketServer* server = frame->socket_server;
    const std::string log_before = log();
    wxTEST_DIALOG(menu(Frame::ID_MENU_SETTINGS), ExpectModalDo<SetupDlg>([](SetupDlg* dlg) {
                      // Edits made before Cancel must not reach the window.
                      dlg->server_port_text->ChangeValue("1");
                      dlg->interval_spin->SetValue(99);
                      wxCommandEvent click(wxEVT_BUTTON, SetupDlg::ID_BUTTON_CANCEL);
                      dlg->GetEventHandler()->ProcessEvent(click);
                      return wxID_CANCEL;
                  }));
    EXPECT_EQ(std::to_string(gsm_port), frame->server_port.ToStdString());
    EXPECT_EQ(10, frame->poll_interval);
    // The same server pointer and an identical log show that nothing was recreated or logged.
    EXPECT_EQ(server, frame->socket_server);
    EXPECT_EQ(log_before, log());
    expect_polling_at(10);
}

TEST_F(MenuCommands, SettingsWithAPortInUseLogTheFailureAndPollingGoesOn) {
    start_with_controller();
    const int taken = quillet_test::free_port_block(1);
    // Holding the port open makes the new server's listen fail.
    port_holder holder(taken);
    ASSERT_TRUE(holder.ok());
    frame->communication_log->Clear();
    wxTEST_DIALOG(menu(Frame::ID_MENU_SETTINGS), settings_ok([&](SetupDlg* dlg) {
                      dlg->server_port_text->ChangeValue(std::to_string(taken));
                  }));
    EXPECT_TRUE(log_has("Could not listen at the specified port !\n\n"));
    // The window keeps the entered port even though listening on it failed, and polling stays on
    // its 10 s timer.
    EXPECT_EQ(std::to_string(taken), frame->server_port.ToStdString());
    expect_polling_at(10);
}

TEST_F(MenuCommands, AutoPollStatusFollowsTheCheckMarkOfTheSelectedDevice) {
    // A 1 s interval makes the controller due several times during the 2.5 s watch.
    start_with_controller(1);
    select(controller);
    wxMenuItem* item = frame->auto_poll_item;

    // The command reads the item's check mark, so the mark is set first, as a click would have
    // toggled it.
    item->Check(false);
    menu(Frame::ID_MENU_AUTO_POLL_STATUS);
    EXPECT_FALSE(controller->get_active());
    // A poll already under way may still finish, so the requests are cleared only once the
    // controller is idle.
    ASSERT_TRUE(quillet_test::wait_until([&] { return !controller->is_busy(); }, 10000));
    bus->clear_requests();
    quillet_test::run_events_for(2500);  // two ticks and more pass it over
    EXPECT_EQ(0u, bus->request_count());

    item->Check(true);
    menu(Frame::ID_MENU_AUTO_POLL_STATUS);
    EXPECT_TRUE(controller->get_active());
    EXPECT_TRUE(quillet_test::wait_until([&] { return bus->request_count() > 0; }, 5000));

    // Without a device selected the command changes nothing.
    frame->device_tree->SelectItem(g_root_item);
    item->Check(false);
    menu(Frame::ID_MENU_AUTO_POLL_STATUS);
    EXPECT_TRUE(controller->get_active());

    // The flag is not kept: after a restart the device is polled again.
    select(controller);
    item->Check(false);
    menu(Frame::ID_MENU_AUTO_POLL_STATUS);
    ASSERT_FALSE(controller->get_active());
    // stop() ends the window, and the new frame starts from the same options and settings file.
    stop();
    frame = new tarnwellFrame(nullptr, -1, options);
    frame->Show();
    ASSERT_TRUE(quillet_test::wait_until([&] { return frame->startup_done; }, 20000));
    ASSERT_NE(nullptr, find_device("A"));
    EXPECT_TRUE(find_device("A")->get_active());
    // The settings file has no ACTIVE entry, so the inactive flag cannot survive a restart.
    EXPECT_EQ(std::string::npos, read_file(ini_path()).find("ACTIVE"));
}

TEST_F(MenuCommands, QuitClosesTheWindowAndWritesTheSettings) {
    start_with_controller();
    // Setting the interval directly shows that quitting writes the window's current values, not
    // the ones it started with.
    frame->poll_interval = 33;
    // The weak reference turns null when the frame is destroyed, which is what the wait checks
    // for.
    wxWeakRef<Frame> alive(frame);
    menu(Frame::ID_MENU_QUIT);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !alive; }, 10000));
    // frame is cleared so that the fixture does not use the destroyed window.
    frame = nullptr;
    // Closing the window empties the global device list.
    EXPECT_TRUE(g_device_list.empty());
    const std::string ini = read_file(ini_path());
    EXPECT_NE(std::string::npos, ini.find("INTERVALL=33"));
    EXPECT_NE(std::string::npos, ini.find("NAME=A"));
}

TEST_F(MenuCommands, AboutShowsTheProgramsBoxOverTheMainWindow) {
    // The PNG handler is added only when none is registered, so running this more than once in a
    // process registers it once.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    // No devices are needed for the about box.
    start({});
    wxWindow* parent = nullptr;
    wxString title;
    wxString version;
    wxTEST_DIALOG(menu(Frame::ID_MENU_ABOUT), ExpectModalDo<AboutBoxDialog>([&](AboutBoxDialog* dlg) {
                      parent = dlg->GetParent();
                      title = dlg->GetTitle();
                      version = dlg->m_VersionStaticText->GetLabel();
                      return wxID_OK;
                  }));
    EXPECT_EQ(frame, parent);
    EXPECT_EQ("About Orvex Quillet MB", title);
    EXPECT_EQ("1.0.7.0", version);
}

TEST(ExeDirectory, IsTheFolderOfTheRunningProgramWithItsSlash) {
    // String-literal concatenation joins QUILLET_BINARY_DIR and "/", so the expected text ends in
    // a slash.
    EXPECT_EQ(wxString(QUILLET_BINARY_DIR "/"), GetExeDirectory());
}

}  // namespace
}  // namespace commands_test
