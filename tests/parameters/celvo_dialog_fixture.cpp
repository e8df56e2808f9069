/*
 * Shared helpers for the balancer dialog tests. start wraps the simulated slaves in a pty bus or a
 * TCP converter and writes an ini with one device named Cell. It then opens the frame, waits for
 * startup and an idle device, and clears the recorded requests. open_parameters then raises the
 * dialog, whose modal run on_dialog or save_after handles. The request builders give frames with
 * no checksum, the form the tests compare the recorded requests against.
 */
#include "celvo_dialog_fixture.h"

#include <wx/button.h>
#include <wx/spinbutt.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include <fstream>
#include <string>

namespace celvo_dialog_test {

const char* bus_name(bus_kind kind) {
    return kind == bus_kind::pty ? "pty" : "converter";
}

// The plain image of 48 words, among them baud 19200 in registers 24 and 25, parity 101 (EVEN),
// one stop bit, address 7, current voltage 850 and default voltage 845 in register 43.
CelvoRegisterImage balancer_registers() {
    CelvoRegisterImage r;
    const uint16_t words[48] = {
        3,   1234, 0,   0,   0,   0,   0,    825,   425, 0,     1,   3,   12, 0, 0,  0,
        830, 820,  430, 420, 1,   5,   4660, 22136, 0,   19200, 101, 1,   7,  3, 77, 850,
        900, 700,  880, 860, 720, 740, 111,  222,   600, 550,   30,  845, 0,  0, 0,  0,
    };
    for (int i = 0; i < 48; ++i) {
        r.reg[i] = words[i];
    }
    return r;
}

// Unit, function 16, start, count and byte count, then each word high byte first. The count's high
// byte is always 0 and the byte count takes one byte, so at most 127 words fit. block_16_43's 28
// words give a byte count of 56 and 63 bytes in all.
bytes write_request(uint8_t unit, uint16_t start, const std::vector<uint16_t>& words) {
    bytes out{unit,
              0x10,
              static_cast<uint8_t>(start >> 8),
              static_cast<uint8_t>(start & 0xFF),
              0,
              static_cast<uint8_t>(words.size()),
              static_cast<uint8_t>(2 * words.size())};
    for (uint16_t w : words) {
        out.push_back(static_cast<uint8_t>(w >> 8));
        out.push_back(static_cast<uint8_t>(w & 0xFF));
    }
    return out;
}

// Start and count go high byte first; read_request(7, 20, 24) gives 07 03 00 14 00 18.
bytes read_request(uint8_t unit, uint16_t start, uint16_t count) {
    return {unit,
            0x03,
            static_cast<uint8_t>(start >> 8),
            static_cast<uint8_t>(start & 0xFF),
            static_cast<uint8_t>(count >> 8),
            static_cast<uint8_t>(count & 0xFF)};
}

std::vector<uint16_t> block_16_43(const CelvoRegisterImage& r) {
    // reg + 44 is one past register 43, so the block holds 28 words.
    return std::vector<uint16_t>(r.reg + 16, r.reg + 44);
}

// Takes the image by value, so the caller's copy is untouched. It writes the command into register
// 30 and copies register 43 into 31, as the dialog's save does.
bytes parameter_write(CelvoRegisterImage r, uint16_t command, uint8_t unit) {
    r.reg[30] = command;
    r.reg[31] = r.reg[43];
    return write_request(unit, 16, block_16_43(r));
}

// In the caption|message form that box records.
const char* const read_error_box =
    "Message|MODBUS COMMUNICATION ERROR, WRITE PARAMETER DISABLED! PLEASE CHECK IF CONNECTION IS LOST";

std::string text(const wxString& s) {
    return std::string(s.utf8_str());
}

std::string choice_text(wxChoice* choice) {
    // No selection, as for a word no item stands for, reads as "-".
    return choice->GetSelection() == wxNOT_FOUND ? "-" : text(choice->GetStringSelection());
}

ExpectModalDo<config_celvo_parameter> on_dialog(std::function<void(config_celvo_parameter*)> act) {
    // Shows the dialog and runs pending events before act; whatever act does, the modal run
    // reports wxID_CANCEL.
    return ExpectModalDo<config_celvo_parameter>([act](config_celvo_parameter* dlg) {
        dlg->Show();
        quillet_test::settle_events();
        act(dlg);
        return wxID_CANCEL;
    });
}

ExpectModalDo<wxMessageDialog> box(std::vector<std::string>& seen, int answer) {
    // seen is held by reference and must outlive the modal run.
    return ExpectModalDo<wxMessageDialog>([&seen, answer](wxMessageDialog* b) {
        seen.push_back(std::string(b->GetCaption().utf8_str()) + "|" +
                       std::string(b->GetMessage().utf8_str()));
        return answer;
    });
}

namespace {

// Walks all descendants depth first. Labels are joined by newlines, and masked ends as the flag of
// the last text control met.
void collect(wxWindow* window, std::string& labels, bool& masked) {
    for (wxWindow* child : window->GetChildren()) {
        if (auto* text = dynamic_cast<wxStaticText*>(child)) {
            labels += (labels.empty() ? "" : "\n") + std::string(text->GetLabel().utf8_str());
        } else if (auto* entry = dynamic_cast<wxTextCtrl*>(child)) {
            masked = entry->HasFlag(wxTE_PASSWORD);
        }
        collect(child, labels, masked);
    }
}

}  // namespace

ExpectModalDo<wxTextEntryDialog> password(const std::string& entry, password_seen& seen, int answer) {
    return ExpectModalDo<wxTextEntryDialog>([entry, &seen, answer](wxTextEntryDialog* dlg) {
        seen.title = std::string(dlg->GetTitle().utf8_str());
        seen.message.clear();
        collect(dlg, seen.message, seen.masked);
        ++seen.times;
        // The entry must be empty each time the box appears.
        EXPECT_EQ("", dlg->GetValue());
        dlg->SetValue(wxString::FromUTF8(entry.c_str()));
        return answer;
    });
}

void click(config_celvo_parameter* dlg, long id) {
    wxWindow* button = dlg->FindWindow(id);
    // A failed ASSERT returns only from click; the calling test goes on.
    ASSERT_NE(button, nullptr);
    wxCommandEvent event(wxEVT_BUTTON, static_cast<int>(id));
    event.SetEventObject(button);
    // ProcessEvent runs the handler at once, so its effects are in place when click returns.
    button->GetEventHandler()->ProcessEvent(event);
}

void spin_to(config_celvo_parameter* dlg, long id, int position) {
    auto* spin = dynamic_cast<wxSpinButton*>(dlg->FindWindow(id));
    ASSERT_NE(spin, nullptr);
    spin->SetValue(position);
    wxSpinEvent event(wxEVT_SPIN, static_cast<int>(id));
    // The event carries what the spin holds after SetValue, so the handler gets the value GetValue
    // reports.
    event.SetPosition(spin->GetValue());
    event.SetEventObject(spin);
    spin->GetEventHandler()->ProcessEvent(event);
}

void CelvoDialogTest::start(bus_kind kind, const quillet_sim::slave_list& slaves, int unit,
                            const std::string& extra_ini) {
    // The first slave is the one tests read and set registers on.
    slave = slaves.front();
    quillet_test::ini_device d;
    d.name = "Cell";
    d.type = DEVICE_TYPE_CELVO;
    d.bus_id = unit;
    if (kind == bus_kind::pty) {
        auto pty = std::make_unique<quillet_sim::rtu_pty_bus>(slaves);
        d.interface_kind = IF_COM;
        d.com_port = pty->slave_path();
        bus = std::move(pty);
    } else {
        auto converter = std::make_unique<quillet_sim::rtu_tcp_converter>(slaves);
        d.interface_kind = IF_TCP_CLIENT;
        d.com_port = "TCP CLIENT";
        d.dest_ip = "127.0.0.1";
        d.dest_port = converter->port();
        bus = std::move(converter);
    }
    quillet_test::ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.interval = "6000";  // no poll while a test runs
    ini.devices = {d};
    write_ini(ini);
    // Appended after write_ini, so the extra lines come last in the file.
    if (!extra_ini.empty()) {
        std::ofstream(ini_path(), std::ios::app) << extra_ini;
    }
    open_frame();
    ASSERT_TRUE(quillet_test::wait_until([&] { return frame->startup_done; }, 20000));
    cell = dynamic_cast<Celvo*>(find_device("Cell"));
    ASSERT_NE(cell, nullptr);
    ASSERT_TRUE(quillet_test::wait_until([&] { return !cell->is_busy(); }, 10000));
    // Drops the startup traffic, once the device is idle, so each test sees only its own requests.
    bus->clear_requests();
}

void CelvoDialogTest::open_parameters() {
    select(cell);
    menu(tarnwellFrame::ID_MENU_DEVICE_PARAMETER);
}

ExpectModalDo<config_celvo_parameter> CelvoDialogTest::save_after(
    std::function<void(config_celvo_parameter*)> edit, bool& closed) {
    return on_dialog([this, edit, &closed](config_celvo_parameter* dlg) {
        // Cleared once the dialog has loaded, so only what Save sends is compared.
        bus->clear_requests();
        edit(dlg);
        click(dlg, config_celvo_parameter::ID_BUTTON_SAVE);
        closed = !dlg->IsShown();
    });
}

size_t CelvoDialogTest::writes() const {
    size_t n = 0;
    for (const bytes& r : requests()) {
        // Counts function 16 requests; the size check keeps r[1] within the frame.
        n += r.size() > 1 && r[1] == 0x10;
    }
    return n;
}

}  // namespace celvo_dialog_test
