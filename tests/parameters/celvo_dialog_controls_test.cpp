// The balancer dialog's controls against a simulated balancer: a table of registers and the texts,
// items and positions they give; the spin handlers; the choices, the reset box and clamped setpoints
// in the write; Cancel and the close box; the four pages as pictures.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <map>
#include <set>

#include "celvo_dialog_fixture.h"
#include "sim/celvo_sim.h"
#include "support/files.h"
#include "support/screenshot.h"

namespace celvo_dialog_test {
namespace {

using Dlg = config_celvo_parameter;

// Every value box of the "Setpoints" page by its row.
std::map<std::string, std::string> setpoint_boxes(Dlg* dlg) {
    // Keys are the row names the tests use. "current" has a box but no spin, so it appears here
    // and not in the spins map of the table test. Comparing this whole map after each step is what
    // shows that a spin handler left every other box alone.
    return {{"default", text(dlg->default_balancer_voltage.box->GetValue())},
            {"current", text(dlg->current_balancer_voltage.box->GetValue())},
            {"ovp alarm", text(dlg->ovp_alarm.box->GetValue())},
            {"lvp alarm", text(dlg->lvp_alarm.box->GetValue())},
            {"ovp start", text(dlg->ovp_start.box->GetValue())},
            {"ovp stop", text(dlg->ovp_stop.box->GetValue())},
            {"lvp start", text(dlg->lvp_start.box->GetValue())},
            {"lvp stop", text(dlg->lvp_stop.box->GetValue())},
            {"lvp delay", text(dlg->lvp_delay.box->GetValue())},
            {"shutdown start", text(dlg->shutdown_start_temp.box->GetValue())},
            {"shutdown stop", text(dlg->shutdown_stop_temp.box->GetValue())}};
}

// Each case starts from the plain image and lays its own registers over it. As the table pairs
// them, 24 and 25 are the high and low word of the baud rate (1 and 11264 give 65536 + 11264 =
// 76800), 26 is the parity (110 NONE, 111 ODD, 101 EVEN), 27 the stop bits, 28 the address, 20 and
// 21 the firmware as major.minor (2 and 10 give "2.10"), 0 the hardware id and 1 the serial
// number.
TEST_F(CelvoDialogTest, RegistersGiveTheTextsItemsAndPositionsOfTheTable) {
    start(bus_kind::pty, {quillet_sim::make_celvo_slave(7, balancer_registers())});
    struct shown {
        std::string hardware_id, firmware, sn, baud, parity, stop_bits;
        int address;
        std::map<std::string, std::string> boxes;  // only the rows the case sets
        // A word outside a spin's range shows in the box as read but puts the spin at its end:
        // register 32 at 2000 shows "8.000 Volt" with the spin at 1023.
        std::map<std::string, int> positions;
    };
    const struct {
        const char* what;
        std::vector<std::pair<int, uint16_t>> registers;
        // Voltages count 0.004 V a step (1023 gives 4.092, 300 gives 1.200). Temperatures count
        // 0.2 C a step up from -60 C (0 gives -60.0, 301 gives 0.2 with a space where the sign
        // goes).
        shown expected;
    } cases[] = {
        {"76800, NONE, 2 stop bits, the ends of the ranges",
         {{0, 65535},
          {1, 65535},
          {20, 2},
          {21, 10},
          {24, 1},
          {25, 11264},
          {26, 110},
          {27, 2},
          {28, 254},
          {43, 0},
          {31, 1023},
          {32, 2000},
          {33, 1},
          {40, 0},
          {41, 301},
          {42, 65535}},
         {"65535",
          "2.10",
          "65535",
          "76800",
          "NONE",
          "2 Stopbit",
          254,
          {{"default", "0.000 Volt"},
           {"current", "4.092 Volt"},
           {"ovp alarm", "8.000 Volt"},
           {"lvp alarm", "0.004 Volt"},
           {"shutdown start", "-60.0 C"},
           {"shutdown stop", " 0.2 C"},
           {"lvp delay", "65535"}},
          {{"default", 0},
           {"ovp alarm", 1023},
           {"lvp alarm", 1},
           {"shutdown start", 0},
           {"shutdown stop", 301},
           {"lvp delay", 65535}}}},
        {"115200, ODD, address 1",
         {{0, 0},
          {1, 0},
          {20, 0},
          {21, 0},
          {24, 1},
          {25, 49664},
          {26, 111},
          {27, 1},
          {28, 1},
          {34, 1023},
          {35, 1024},
          {36, 299},
          {37, 300}},
         {"0",
          "0.0",
          "0",
          "115200",
          "ODD",
          "1 Stopbit (Default)",
          1,
          {{"ovp start", "4.092 Volt"},
           {"ovp stop", "4.096 Volt"},
           {"lvp start", "1.196 Volt"},
           {"lvp stop", "1.200 Volt"}},
          {{"ovp start", 1023}, {"ovp stop", 1023}, {"lvp start", 299}, {"lvp stop", 300}}}},
        {"9600",
         {{24, 0}, {25, 9600}, {26, 101}, {28, 100}},
         {"3", "1.5", "1234", "9600", "EVEN (Default)", "1 Stopbit (Default)", 100, {}, {}}},
        {"14400",
         {{25, 14400}},
         {"3", "1.5", "1234", "14400", "EVEN (Default)", "1 Stopbit (Default)", 7, {}, {}}},
        {"28800",
         {{25, 28800}},
         {"3", "1.5", "1234", "28800", "EVEN (Default)", "1 Stopbit (Default)", 7, {}, {}}},
        {"38400",
         {{25, 38400}},
         {"3", "1.5", "1234", "38400", "EVEN (Default)", "1 Stopbit (Default)", 7, {}, {}}},
        {"57600",
         {{25, 57600}},
         {"3", "1.5", "1234", "57600", "EVEN (Default)", "1 Stopbit (Default)", 7, {}, {}}},
        {"values no item stands for",
         {{24, 0}, {25, 12345}, {26, 'N'}, {27, 3}, {28, 300}},
         {"3", "1.5", "1234", "-", "-", "-", 254, {}, {}}},
        {"baud rate high word alone, zeros",
         {{24, 1}, {25, 0}, {26, 0}, {27, 0}, {28, 0}},
         {"3", "1.5", "1234", "-", "-", "-", 1, {}, {}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Every register is reset first, because a case sets only some of them and the slave keeps
        // the words of the case before.
        const CelvoRegisterImage plain = balancer_registers();
        for (int r = 0; r < CelvoRegisterImage::register_count; ++r) {
            slave->set_register(static_cast<uint16_t>(r), plain.reg[r]);
        }
        // In the last two cases a baud, parity or stop-bit word that matches no item leaves its
        // choice with no selection, read as "-". The address spin is held in its range instead:
        // 300 gives 254 and 0 gives 1.
        for (const auto& r : c.registers) {
            slave->set_register(static_cast<uint16_t>(r.first), r.second);
        }
        // on_dialog shows the dialog and runs pending events before the checks look at it. Each
        // case ends with Cancel, so no write reaches the slave between cases.
        wxTEST_DIALOG(open_parameters(), on_dialog([&](Dlg* dlg) {
                          const shown& e = c.expected;
                          // Save stays enabled in every case, including the words that no item
                          // stands for.
                          EXPECT_TRUE(dlg->save_button->IsEnabled());
                          EXPECT_EQ(e.hardware_id, text(dlg->hardware_id_text->GetValue()));
                          EXPECT_EQ(e.firmware, text(dlg->firmware_text->GetValue()));
                          EXPECT_EQ(e.sn, text(dlg->serial_number_text->GetValue()));
                          EXPECT_EQ(e.baud, choice_text(dlg->baud_rate_choice));
                          EXPECT_EQ(e.parity, choice_text(dlg->parity_choice));
                          EXPECT_EQ(e.stop_bits, choice_text(dlg->stop_bits_choice));
                          EXPECT_EQ(e.address, dlg->slave_address_spin->GetValue());
                          const auto boxes = setpoint_boxes(dlg);
                          for (const auto& b : e.boxes) {
                              EXPECT_EQ(b.second, boxes.at(b.first)) << b.first;
                          }
                          // Only the spin buttons carry a position; "current" has none and is
                          // missing here.
                          const std::map<std::string, wxSpinButton*> spins = {
                              {"default", dlg->default_balancer_voltage.spin},
                              {"ovp alarm", dlg->ovp_alarm.spin},
                              {"lvp alarm", dlg->lvp_alarm.spin},
                              {"ovp start", dlg->ovp_start.spin},
                              {"ovp stop", dlg->ovp_stop.spin},
                              {"lvp start", dlg->lvp_start.spin},
                              {"lvp stop", dlg->lvp_stop.spin},
                              {"lvp delay", dlg->lvp_delay.spin},
                              {"shutdown start", dlg->shutdown_start_temp.spin},
                              {"shutdown stop", dlg->shutdown_stop_temp.spin}};
                          for (const auto& p : e.positions) {
                              EXPECT_EQ(p.second, spins.at(p.first)->GetValue()) << p.first;
                          }
                          // The check after the click shows that the Cancel handler itself hides
                          // the dialog; the wxID_CANCEL from on_dialog only comes after the lambda
                          // returns.
                          click(dlg, Dlg::ID_BUTTON_CANCEL);
                          EXPECT_FALSE(dlg->IsShown());
                      }));
    }
}

// Steps each spin button in turn and compares all eleven boxes after each step, so a handler that
// rewrote another row fails right there. Save then writes positions, not texts: the lvp alarm step
// asks for 1500, the spin holds its top of 1023, the box shows 4.092 V and register 33 is written
// as 1023.
TEST_F(CelvoDialogTest, SpinButtonsRewriteOnlyTheirOwnValueBoxAndSaveWritesTheirPositions) {
    CelvoRegisterImage registers = balancer_registers();
    start(bus_kind::pty, {quillet_sim::make_celvo_slave(7, registers)});
    const struct {
        const char* row;
        long id;
        int position;  // stepped to
        const char* shown;
        int reg;  // written with the position the spin holds
        int written;
    } steps[] = {
        {"default", Dlg::ID_SPINBUTTON_DFAULT_BALANCER_VOLTAGE, 1000, "4.000 Volt", 43, 1000},
        {"ovp alarm", Dlg::ID_SPINBUTTON_OVP_ALARM_VOLTAGE, 1, "0.004 Volt", 32, 1},
        {"lvp alarm", Dlg::ID_SPINBUTTON_LVP_ALARM_VOLTAGE, 1500, "4.092 Volt", 33, 1023},  // held at its top
        {"ovp start", Dlg::ID_SPINBUTTON_OVP_START_VOLTAGE, 900, "3.600 Volt", 34, 900},
        {"ovp stop", Dlg::ID_SPINBUTTON_OVP_STOP_VOLTAGE, 0, "0.000 Volt", 35, 0},
        {"lvp start", Dlg::ID_SPINBUTTON_LVP_START_VOLTAGE, 750, "3.000 Volt", 36, 750},
        {"lvp stop", Dlg::ID_SPINBUTTON_LVP_STOP_VOLTAGE, 751, "3.004 Volt", 37, 751},
        {"lvp delay", Dlg::ID_SPINBUTTON_LVP_DELAY_TIME, 65535, "65535", 42, 65535},
        {"shutdown start", Dlg::ID_SPINBUTTON_TEMP_SHUTDOWN_START, 400, "20.0 C", 40, 400},
        {"shutdown stop", Dlg::ID_SPINBUTTON_TEMP_SHUTDOWN_STOP, 299, "-0.2 C", 41, 299},
    };
    bool closed = false;
    wxTEST_DIALOG(open_parameters(), on_dialog([&](Dlg* dlg) {
                      // Cleared inside the dialog, so the read made while it loaded is not among
                      // the requests compared at the end.
                      bus->clear_requests();
                      std::map<std::string, std::string> expected = setpoint_boxes(dlg);
                      // 850 from the plain image at 0.004 V a step.
                      EXPECT_EQ("3.400 Volt", expected["current"]);
                      for (const auto& s : steps) {
                          SCOPED_TRACE(s.row);
                          spin_to(dlg, s.id, s.position);
                          expected[s.row] = s.shown;
                          EXPECT_EQ(expected, setpoint_boxes(dlg));
                      }
                      click(dlg, Dlg::ID_BUTTON_SAVE);
                      closed = !dlg->IsShown();
                  }));
    EXPECT_TRUE(closed);
    // The expected write is the plain image with each stepped register replaced, plus the two
    // words every save sets.
    for (const auto& s : steps) {
        registers.reg[s.reg] = static_cast<uint16_t>(s.written);
    }
    registers.reg[30] = 1;
    registers.reg[31] = 1000;  // the current balancer voltage takes the default one
    // One function 16 write of registers 16 to 43 (28 words), then a read of registers 0 to 19;
    // nothing else goes out.
    EXPECT_EQ((std::vector<bytes>{write_request(7, 16, block_16_43(registers)), read_request(7, 0, 20)}),
              requests());
}

// Each case edits a choice, the reset box or nothing, then saves and compares the write with the
// slave's image from before the dialog opened, changed only in registers 30 and 31 and in the
// case's list. Baud item 6 gives 1 and 11264 (76800), item 7 gives 1 and 49664 (115200), item 0
// gives 0 and 9600. Parity item 2 gives 111 and item 0 gives 110; stop-bit item 1 gives 2.
// Register 35 at 2000 shows 8.000 V but goes back as 1023, the spin's top.
TEST_F(CelvoDialogTest, ChoicesResetBoxAndAClampedSetpointGoIntoTheWrite) {
    CelvoRegisterImage registers = balancer_registers();
    start(bus_kind::pty, {quillet_sim::make_celvo_slave(7, registers)});
    const struct {
        const char* what;
        std::function<void(Dlg*)> edit;
        std::vector<std::pair<int, uint16_t>> device;   // registers the balancer holds before the load
        std::vector<std::pair<int, uint16_t>> written;  // registers 16-43 that differ from the balancer's
    } cases[] = {
        {"reset box",
         [](Dlg* d) { d->reset_min_max_check->SetValue(true); },
         {},
         {{16, 0}, {17, 1023}, {18, 0}, {19, 1023}}},
        {"76800", [](Dlg* d) { d->baud_rate_choice->SetSelection(6); }, {}, {{24, 1}, {25, 11264}}},
        {"115200", [](Dlg* d) { d->baud_rate_choice->SetSelection(7); }, {}, {{24, 1}, {25, 49664}}},
        {"9600, ODD, 2 stop bits",
         [](Dlg* d) {
             // Indices of items in the choices, not the values they stand for.
             d->baud_rate_choice->SetSelection(0);
             d->parity_choice->SetSelection(2);
             d->stop_bits_choice->SetSelection(1);
         },
         {},
         {{24, 0}, {25, 9600}, {26, 111}, {27, 2}}},
        {"NONE", [](Dlg* d) { d->parity_choice->SetSelection(0); }, {}, {{26, 110}}},
        {"values no item stands for go back as read",
         [](Dlg*) {},
         {{24, 3}, {25, 4}, {26, 'x'}, {27, 5}},
         {}},
        {"a setpoint beyond the spin's range goes back as its top",
         [](Dlg* d) { EXPECT_EQ("8.000 Volt", text(d->ovp_stop.box->GetValue())); },
         {{35, 2000}},
         {{35, 1023}}},
        {"reset box, then untick",
         [](Dlg* d) {
             // Ticking writes 0, 1023, 0, 1023 into registers 16 to 19; unticking again before
             // Save writes them as the balancer holds them.
             d->reset_min_max_check->SetValue(true);
             d->reset_min_max_check->SetValue(false);
         },
         {},
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Placed on the slave before the dialog opens, so its load reads them.
        for (const auto& r : c.device) {
            slave->set_register(static_cast<uint16_t>(r.first), r.second);
        }
        // Taken from the slave, not from the plain image, so whatever the slave holds at this
        // point is part of the expectation.
        CelvoRegisterImage before = quillet_sim::celvo_slave_image(*slave);
        bool closed = false;
        wxTEST_DIALOG(open_parameters(), save_after(
                                             [&](Dlg* dlg) {
                                                 // The reset box starts unticked on every open, even
                                                 // after a save made with it ticked.
                                                 EXPECT_FALSE(dlg->reset_min_max_check->GetValue());
                                                 c.edit(dlg);
                                             },
                                             closed));
        EXPECT_TRUE(closed);
        CelvoRegisterImage expected = before;
        // Every save sets register 30 to 1 and copies register 43 into register 31, whatever the
        // edit.
        expected.reg[30] = 1;
        expected.reg[31] = expected.reg[43];
        for (const auto& r : c.written) {
            expected.reg[r.first] = r.second;
        }
        EXPECT_EQ((std::vector<bytes>{write_request(7, 16, block_16_43(expected)), read_request(7, 0, 20)}),
                  requests());
        // Back to the plain settings, so the next case starts from them.
        for (int r = 24; r <= 27; ++r) {
            // Only registers 24 to 27 are restored; others, such as 16 to 19 or 35, keep what the
            // slave holds, and the next case reads that into `before`.
            slave->set_register(static_cast<uint16_t>(r), balancer_registers().reg[r]);
        }
    }
}

// Both ways of closing are tried after editing the serial number, the address, the reset box and a
// spin. Only the load read (24 registers from 20) and a read of registers 0 to 19 go out. The
// device keeps bus id 7 though the spin said 9, and register 1 keeps 1234 though the text said
// 4321.
TEST_F(CelvoDialogTest, CancelAndTheCloseBoxWriteNothingAndReadNothingMore) {
    start(bus_kind::pty, {quillet_sim::make_celvo_slave(7, balancer_registers())});
    const struct {
        const char* what;
        std::function<void(Dlg*)> end;
    } ways[] = {
        {"Cancel", [](Dlg* d) { click(d, Dlg::ID_BUTTON_CANCEL); }},
        {"close box", [](Dlg* d) { d->Close(); }},
    };
    for (const auto& w : ways) {
        SCOPED_TRACE(w.what);
        // Cleared before opening, so the load read is part of what is compared.
        bus->clear_requests();
        const int records = cell->get_record_count();
        bool closed = false;
        wxTEST_DIALOG(open_parameters(), on_dialog([&](Dlg* dlg) {
                          dlg->serial_number_text->SetValue("4321");
                          dlg->slave_address_spin->SetValue(9);
                          dlg->reset_min_max_check->SetValue(true);
                          spin_to(dlg, Dlg::ID_SPINBUTTON_OVP_ALARM_VOLTAGE, 3);
                          w.end(dlg);
                          closed = !dlg->IsShown();
                      }));
        EXPECT_TRUE(closed);
        // Gives any request sent after closing 300 ms to appear before the list is compared.
        quillet_test::run_events_for(300);
        EXPECT_EQ((std::vector<bytes>{read_request(7, 20, 24), read_request(7, 0, 20)}), requests());
        // Exactly one record more than before the dialog opened.
        EXPECT_EQ(records + 1, cell->get_record_count());
        EXPECT_EQ(7, cell->bus_id);
        EXPECT_EQ(1234, slave->get_register(1));
    }
}

// True when `w` lies within the client area of `top`.
bool inside(wxWindow* w, wxWindow* top) {
    // The client area in screen coordinates. Contains on a rectangle holds only when the whole
    // control lies inside, so a control crossed by the dialog's edge fails.
    const wxRect area(top->ClientToScreen(wxPoint(0, 0)), top->GetClientSize());
    return area.Contains(w->GetScreenRect());
}

// True when `w` is drawn smaller than the toolkit needs to show all of it (a spin button missing one
// of its two step buttons, a choice without its arrow).
bool cut_off(wxWindow* w) {
    const wxSize best = w->GetBestSize();
    return w->GetSize().x < best.x || w->GetSize().y < best.y;
}

// Runs over the TCP converter. For each page it selects the page, lets it lay out, checks that its
// listed controls are shown, lie inside the dialog and are no smaller than their best size, then
// saves a PNG named by page number and name. The set holds file contents, so four entries mean no
// two pages gave the same picture.
TEST_F(CelvoDialogTest, ScreenshotsOfTheFourPages) {
    start(bus_kind::converter, {quillet_sim::make_celvo_slave(7, balancer_registers())});
    const std::string folder = quillet_test::screenshot_folder();
    const char* const names[] = {"information", "min_max", "interface", "setpoints"};
    std::set<std::string> pictures;
    wxTEST_DIALOG(
        open_parameters(), on_dialog([&](Dlg* dlg) {
            ASSERT_EQ(4u, dlg->notebook->GetPageCount());
            // Lets the dialog finish its pending events before the first page is checked.
            quillet_test::run_events_for(150);
            const char* const titles[] = {"Information", "Min / Max Values", "Interface", "Setpoints"};
            // The controls each page must show, whole, inside the dialog.
            const std::vector<std::vector<wxWindow*>> controls = {
                {dlg->hardware_id_text, dlg->firmware_text, dlg->serial_number_text, dlg->remote_port_text,
                 dlg->remote_port_label},
                {dlg->reset_min_max_check},
                {dlg->baud_rate_choice, dlg->parity_choice, dlg->stop_bits_choice, dlg->slave_address_spin},
                {dlg->default_balancer_voltage.spin, dlg->current_balancer_voltage.box,
                 dlg->shutdown_stop_temp.box, dlg->shutdown_stop_temp.spin, dlg->lvp_delay.label}};
            for (size_t k = 0; k < 4; ++k) {
                SCOPED_TRACE(titles[k]);
                EXPECT_EQ(titles[k], text(dlg->notebook->GetPageText(k)));
                dlg->notebook->SetSelection(k);
                // Each newly selected page gets 150 ms of events before its controls are measured.
                quillet_test::run_events_for(150);
                for (wxWindow* w : controls[k]) {
                    EXPECT_TRUE(w->IsShownOnScreen()) << text(w->GetName());
                    EXPECT_TRUE(inside(w, dlg)) << text(w->GetName());
                    EXPECT_FALSE(cut_off(w))
                        << text(w->GetName()) << " " << w->GetSize().x << "x" << w->GetSize().y << " best "
                        << w->GetBestSize().x << "x" << w->GetBestSize().y;
                }
                const std::string path =
                    folder + "/celvo_parameter_" + std::to_string(k + 1) + "_" + names[k] + ".png";
                ASSERT_TRUE(quillet_test::save_window_png(dlg, path));
                // Besides being saved, the picture must show the dialog's controls.
                EXPECT_TRUE(quillet_test::shows_its_controls(quillet_test::load_picture(path), dlg));
                pictures.insert(quillet_test::read_file(path));
            }
            click(dlg, Dlg::ID_BUTTON_CANCEL);
        }));
    EXPECT_EQ(4u, pictures.size());  // four different pictures
}

}  // namespace
}  // namespace celvo_dialog_test
