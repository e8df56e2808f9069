// The balancer parameter dialog opened from "Device Parameter" against a simulated balancer, on a pty
// and behind the TCP converter: the load and the plain save (the requests the balancer saw), the
// serial-number gate and the access-code setting.
#include <sys/stat.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "celvo_dialog_fixture.h"
#include "sim/celvo_sim.h"
#include "support/files.h"

namespace celvo_dialog_test {
namespace {

using Dlg = config_celvo_parameter;

// Text of the box that every refused code raises, as "caption|text", which is the form the box
// answer records; each refusal case below expects exactly this one box.
const char* const wrong_code = "Message|Invalid password! Device will be locked after 3 attempts!";
// Message the password dialog must carry; the right-code test compares the recorded message with
// it as a whole string.
const char* const password_message =
    "The serial number has been changed.\nThe serial number may be changed only by Orvex. Please enter your "
    "password.";

// The two reads of the dialog's load.
std::vector<bytes> load_reads(uint8_t unit = 7) {
    // Start 20 with count 24 covers registers 20-43, so the load reads the upper block first and
    // registers 0-19 second; a vector comparison holds the bus to that order.
    return {read_request(unit, 20, 24), read_request(unit, 0, 20)};
}

// Takes `a` by value, so callers can pass a braced list or a fresh load_reads() and get the joined
// copy back.
std::vector<bytes> concat(std::vector<bytes> a, const std::vector<bytes>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Runs every TEST_P below once for each bus kind, so the pty and the TCP converter must produce
// byte-identical requests.
class CelvoDialogOnBus : public CelvoDialogTest, public ::testing::WithParamInterface<bus_kind> {};

// ---- load, texts and the plain save ----

TEST_P(CelvoDialogOnBus, LoadShowsTheRecordAndSaveWritesRegisters16To43BackAsRead) {
    const CelvoRegisterImage registers = balancer_registers();
    start(GetParam(), {quillet_sim::make_celvo_slave(7, registers)});
    // Counted before the dialog opens, so the final check counts only the records that the load
    // and Save's live read add.
    const int records = cell->get_record_count();
    std::vector<std::string> boxes;
    bool closed = false;
    wxTEST_DIALOG(open_parameters(), on_dialog([&](Dlg* dlg) {
                      EXPECT_EQ(load_reads(), requests());
                      EXPECT_EQ("Celvo Parameter", text(dlg->GetTitle()));
                      EXPECT_TRUE(dlg->HasFlag(wxSTAY_ON_TOP));
                      EXPECT_TRUE(dlg->save_button->IsEnabled());
                      EXPECT_EQ(0, dlg->notebook->GetSelection());
                      EXPECT_EQ("3", text(dlg->hardware_id_text->GetValue()));
                      EXPECT_EQ("1.5", text(dlg->firmware_text->GetValue()));
                      EXPECT_EQ("1234", text(dlg->serial_number_text->GetValue()));
                      EXPECT_EQ(std::to_string(base_port), text(dlg->remote_port_text->GetValue()));
                      EXPECT_FALSE(dlg->reset_min_max_check->GetValue());
                      EXPECT_EQ("19200  (Default)", choice_text(dlg->baud_rate_choice));
                      EXPECT_EQ("EVEN (Default)", choice_text(dlg->parity_choice));
                      EXPECT_EQ("1 Stopbit (Default)", choice_text(dlg->stop_bits_choice));
                      EXPECT_EQ(7, dlg->slave_address_spin->GetValue());
                      EXPECT_EQ("3.380 Volt", text(dlg->default_balancer_voltage.box->GetValue()));
                      EXPECT_EQ("3.400 Volt", text(dlg->current_balancer_voltage.box->GetValue()));
                      EXPECT_FALSE(dlg->current_balancer_voltage.box->IsEnabled());
                      EXPECT_EQ("3.600 Volt", text(dlg->ovp_alarm.box->GetValue()));
                      EXPECT_EQ("2.800 Volt", text(dlg->lvp_alarm.box->GetValue()));
                      EXPECT_EQ("3.520 Volt", text(dlg->ovp_start.box->GetValue()));
                      EXPECT_EQ("3.440 Volt", text(dlg->ovp_stop.box->GetValue()));
                      EXPECT_EQ("2.880 Volt", text(dlg->lvp_start.box->GetValue()));
                      EXPECT_EQ("2.960 Volt", text(dlg->lvp_stop.box->GetValue()));
                      EXPECT_EQ("30", text(dlg->lvp_delay.box->GetValue()));
                      EXPECT_EQ("60.0 C", text(dlg->shutdown_start_temp.box->GetValue()));
                      EXPECT_EQ("50.0 C", text(dlg->shutdown_stop_temp.box->GetValue()));
                      // The spin holds the raw register value: 845 at 0.004 V per step gives the
                      // "3.380 Volt" text above.
                      EXPECT_EQ(845, dlg->default_balancer_voltage.spin->GetValue());
                      // The spin holds raw 550, and 550 × 0.2 − 60 = 50.0 gives the "50.0 C" text.
                      EXPECT_EQ(550, dlg->shutdown_stop_temp.spin->GetValue());
                      // Typed over, and still not written: register 0 is never written, 20 and 21 go back as
                      // read.
                      dlg->hardware_id_text->SetValue("77");
                      dlg->firmware_text->SetValue("9.9");
                      click(dlg, Dlg::ID_BUTTON_SAVE);
                      // Read inside the answer while the modal run is still active; false here
                      // means Save closed the dialog by itself.
                      closed = !dlg->IsShown();
                  }));
    EXPECT_TRUE(closed);
    // Save sends one write, the 16-43 block as read, then a live read of registers 0-19; the typed
    // hardware id and firmware never reach the bus.
    EXPECT_EQ(concat(load_reads(), {parameter_write(registers), read_request(7, 0, 20)}), requests());
    // Register 30 receives command 1 and register 31 receives register 43's default voltage (845),
    // whatever the balancer held in them before.
    EXPECT_EQ(1, slave->get_register(30));
    EXPECT_EQ(845, slave->get_register(31));
    // The serial number is untouched because its text was not edited, so no serial-number write
    // went out.
    EXPECT_EQ(1234, slave->get_register(1));
    EXPECT_EQ(records + 2, cell->get_record_count());  // the load's record and the live read's
    EXPECT_EQ(7, cell->bus_id);
}

// ---- the serial-number gate ----

TEST_P(CelvoDialogOnBus, RightAccessCodeWritesTheBlockThenTheSerialNumberThenTheCommit) {
    const CelvoRegisterImage registers = balancer_registers();
    // Taken from the settings file as written ("$HOME" is no variable there) and written back so.
    const std::string code = "Zq7$HOME-secret";
    start(GetParam(), {quillet_sim::make_celvo_slave(7, registers)}, 7,
          "[CELVO]\nSN_ACCESS_CODE=" + code + "\n");
    std::vector<std::string> boxes;
    password_seen seen;
    bool closed = false;
    // wxTEST_DIALOG expects the modals in the order they open: the parameter dialog, then the
    // password entry that Save raises, then the box announcing the new number.
    wxTEST_DIALOG(open_parameters(),
                  save_after([](Dlg* dlg) { dlg->serial_number_text->SetValue("4321"); }, closed),
                  password(code, seen), box(boxes));
    EXPECT_TRUE(closed);
    EXPECT_EQ("Enter Password", seen.title);
    EXPECT_EQ(password_message, seen.message);
    EXPECT_TRUE(seen.masked);
    EXPECT_EQ(std::vector<std::string>{"Message|Neue SN: 4321 wird gesetzt"}, boxes);
    // Write order: the parameter block, the number alone into register 1, the block again with
    // register 30 set to the commit code, and finally the live read.
    const std::vector<bytes> expected = {parameter_write(registers), write_request(7, 1, {4321}),
                                         parameter_write(registers, commit_code), read_request(7, 0, 20)};
    EXPECT_EQ(expected, requests());
    EXPECT_EQ(4321, slave->get_register(1));
    // The device's id follows the number that was written.
    EXPECT_EQ("4321", text(cell->get_device_id()));
    // The code is never written to the log.
    EXPECT_FALSE(log_has(code));
    // Stopping first lets the window write its settings, so the file shows what the window saves,
    // not only what start() was given.
    stop();
    const std::string ini = quillet_test::read_file(ini_path());
    EXPECT_NE(std::string::npos, ini.find("[CELVO]\nSN_ACCESS_CODE=" + code + "\n")) << ini;
}

INSTANTIATE_TEST_SUITE_P(Bus, CelvoDialogOnBus, ::testing::Values(bus_kind::pty, bus_kind::converter),
                         [](const ::testing::TestParamInfo<bus_kind>& info) { return bus_name(info.param); });

TEST_F(CelvoDialogTest, WrongCodeCancelOrEmptyEntryWritesEverythingButTheSerialNumber) {
    const CelvoRegisterImage registers = balancer_registers();
    start(bus_kind::pty, {quillet_sim::make_celvo_slave(7, registers)});
    // Four refusals: a different code, the right code with a trailing blank (the match must be
    // whole), Cancel even after the right code, and an empty entry.
    const struct {
        const char* what;
        std::string entry;
        int answer;
    } cases[] = {
        {"wrong code", "6382", wxID_OK},
        {"code with a blank", "6381 ", wxID_OK},
        {"right code, then Cancel", "6381", wxID_CANCEL},
        {"empty entry", "", wxID_OK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> boxes;
        password_seen seen;
        bool closed = false;
        wxTEST_DIALOG(open_parameters(),
                      save_after([](Dlg* dlg) { dlg->serial_number_text->SetValue("4321"); }, closed),
                      password(c.entry, seen, c.answer), box(boxes));
        EXPECT_TRUE(closed);
        // Each save asks for the code once; a refusal does not ask a second time.
        EXPECT_EQ(1, seen.times);
        EXPECT_EQ(std::vector<std::string>{wrong_code}, boxes);
        // The parameter block still goes out and the live read follows it, but neither the
        // serial-number write nor the commit does.
        EXPECT_EQ((std::vector<bytes>{parameter_write(registers), read_request(7, 0, 20)}), requests());
        EXPECT_EQ(1234, slave->get_register(1));
    }
}

// Without an SN_ACCESS_CODE line in the settings, 6381 is accepted, and stopping the window adds
// that line to the file.
TEST_F(CelvoDialogTest, AccessCodeDefaultsTo6381AndIsWrittenBackToTheSettingsFile) {
    const CelvoRegisterImage registers = balancer_registers();
    start(bus_kind::pty, {quillet_sim::make_celvo_slave(7, registers)});
    std::vector<std::string> boxes;
    password_seen seen;
    wxTEST_DIALOG(open_parameters(), on_dialog([&](Dlg* dlg) {
                      dlg->serial_number_text->SetValue("999");
                      click(dlg, Dlg::ID_BUTTON_SAVE);
                  }),
                  password("6381", seen), box(boxes));
    EXPECT_EQ(std::vector<std::string>{"Message|Neue SN: 999 wird gesetzt"}, boxes);
    EXPECT_EQ(999, slave->get_register(1));
    stop();
    const std::string ini = quillet_test::read_file(ini_path());
    EXPECT_NE(std::string::npos, ini.find("[CELVO]\nSN_ACCESS_CODE=6381\n")) << ini;
    // The file now holds the access code; the mode check below requires that only the owner's read
    // and write bits are set.
    struct stat st {};
    ASSERT_EQ(0, ::stat(ini_path().c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777u);
}

TEST_F(CelvoDialogTest, SerialNumberTextsAskForTheCodeOnlyWhenTheNumberChanges) {
    const CelvoRegisterImage registers = balancer_registers();
    start(bus_kind::pty, {quillet_sim::make_celvo_slave(7, registers)});
    // Only the parsed number is compared with the read 1234, so blanks, leading zeros and trailing
    // text count as unchanged. A changed number lands in register 1 modulo 65536: 70000 − 65536 =
    // 4464, and −1 becomes 65535. 66770 asks although its register value is 1234 again. No digits,
    // or a value beyond 32 bits, is refused.
    const struct {
        const char* typed;
        bool asked;           // the password dialog comes
        int written;          // the serial number written, -1: none
        const char* refusal;  // the text holds no number: this box, nothing written, dialog open
    } cases[] = {
        {"1234", false, -1, nullptr},
        {" 01234", false, -1, nullptr},
        {"1234 abc", false, -1, nullptr},
        {"4321xyz", true, 4321, nullptr},
        {"-1", true, 65535, nullptr},
        {"70000", true, 4464, nullptr},
        {"66770", true, 1234, nullptr},  // 1234 + 65536: a changed number, the same register value
        {"abc", false, -1, "Message|The serial number must be a number. Nothing was written."},
        {"", false, -1, "Message|The serial number must be a number. Nothing was written."},
        {"99999999999", false, -1, "Message|The serial number must be a number. Nothing was written."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // Earlier cases write register 1, so each case starts again from 1234.
        slave->set_register(1, 1234);
        std::vector<std::string> boxes;
        password_seen seen;
        bool closed = false;
        auto run = [&](Dlg* dlg) {
            // Drops the load's two reads, so requests() holds only what Save sends.
            bus->clear_requests();
            dlg->serial_number_text->SetValue(c.typed);
            click(dlg, Dlg::ID_BUTTON_SAVE);
            closed = !dlg->IsShown();
            // A refusal leaves the dialog open with Save usable; Cancel ends the modal run so the
            // next case can open a new one.
            if (c.refusal) {
                EXPECT_TRUE(dlg->save_button->IsEnabled());
                click(dlg, Dlg::ID_BUTTON_CANCEL);
            }
        };
        // The three branches differ only in the modals they expect, because wxTEST_DIALOG must be
        // given exactly the ones that are raised.
        if (c.asked) {
            wxTEST_DIALOG(open_parameters(), on_dialog(run), password("6381", seen), box(boxes));
            EXPECT_EQ(
                std::vector<std::string>{"Message|Neue SN: " + std::to_string(c.written) + " wird gesetzt"},
                boxes);
        } else if (c.refusal) {
            wxTEST_DIALOG(open_parameters(), on_dialog(run), box(boxes));
            EXPECT_EQ(std::vector<std::string>{c.refusal}, boxes);
        } else {
            wxTEST_DIALOG(open_parameters(), on_dialog(run));
            EXPECT_TRUE(boxes.empty());
        }
        if (c.refusal) {
            // A refused text is rejected before anything goes out on the bus.
            EXPECT_TRUE(requests().empty());
            continue;
        }
        EXPECT_TRUE(closed);
        std::vector<bytes> expected = {parameter_write(registers)};
        if (c.written >= 0) {
            expected.push_back(write_request(7, 1, {static_cast<uint16_t>(c.written)}));
            expected.push_back(parameter_write(registers, commit_code));
        }
        expected.push_back(read_request(7, 0, 20));
        EXPECT_EQ(expected, requests());
        EXPECT_EQ(c.written >= 0 ? c.written : 1234, slave->get_register(1));
    }
}

}  // namespace
}  // namespace celvo_dialog_test
