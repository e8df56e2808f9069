// The charge-controller parameter dialog opened through "Device Parameter" against the simulated
// controller: what a load shows, what a save sends and in which order, the battery-type change, the
// slave-address change, and what happens when the device does not acknowledge a write or cannot be
// read at all.
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/notebook.h>
#include <wx/spinctrl.h>
#include <wx/textctrl.h>
#include <wx/weakref.h>

#include "devices/c_number.h"
#include "tw_dialog_fixture.h"
#include "ui/comm_progress.h"

namespace tw_dialog_test {
namespace {

using P = ConfigTWParameter;

// One row of an expected-display table: a control's id and the exact text shown() must give for
// it.
struct shown_value {
    long id;
    std::string text;
};

// A missing control fails through ASSERT_NE, which returns from this helper and skips the rest of
// the table. Each mismatch names the control by its offset from ID_STATICTEXT43, the same offsets
// the id-order test uses.
void expect_shown(wxWindow* dialog, const std::vector<shown_value>& table) {
    for (const shown_value& row : table) {
        wxWindow* w = wxWindow::FindWindowById(row.id, dialog);
        ASSERT_NE(w, nullptr) << row.text;
        // shown() uses its default of two decimals here, so decimal spins are written as "2.40"
        // rather than "2.4" in the tables.
        EXPECT_EQ(row.text, shown(w)) << "control " << row.id - P::ID_STATICTEXT43 << " of the id order";
    }
}

// Every control of pages 1-10 filled from test_image(), as each control shows its register.
const std::vector<shown_value>& test_image_shown() {
    // A function-local static, built on the first call and then shared by reference among all
    // tests that compare a full load.
    static const std::vector<shown_value> table = {
        {P::ID_TEXTCTRL_FIRMWARE_REVISION, "10.2"},
        {P::ID_TEXTCTRL_HARDWARE_ID, "2.5"},
        {P::ID_TEXTCTRL_SN, "00 01 02 03 04 05 06 07 08 09 0A"},
        {P::ID_SPINCTRL2, "2024"},
        {P::ID_SPINCTRL3, "2"},
        {P::ID_SPINCTRL4, "29"},
        {P::ID_SPINCTRL5, "13"},
        {P::ID_SPINCTRL6, "45"},
        {P::ID_SPINCTRL7, "30"},
        {P::ID_SPINCTRL8, "-5"},
        {P::ID_CHECKBOX1, "ticked"},
        {P::ID_CHOICE11, "#3"},
        {P::ID_SPINCTRL9, "12"},
        {P::ID_SPINCTRL10, "250"},
        {P::ID_CHECKBOX2, "unticked"},
        {P::ID_CHECKBOX3, "ticked"},
        {P::ID_TEXTCTRL1, "internet.apn"},
        {P::ID_TEXTCTRL2, "user"},
        {P::ID_TEXTCTRL3, "secret"},
        {P::ID_TEXTCTRL4, "orvex.example.com"},
        {P::ID_SPINCTRL11, "9756"},
        {P::ID_SPINCTRL12, "30"},
        {P::ID_TEXTCTRL5, "+491701234567"},
        {P::ID_SPINCTRLS_SEND_LEVEL, "3"},
        {P::ID_CHECKBOX4, "unticked"},
        {P::ID_SPIN_CTRL_ABSORPTION_VOLTAGE, "2.40"},
        {P::ID_SPINCTRL15, "120"},
        {P::ID_SPIN_CTRL_ABSORPTION_EXIT_VOLTAGE, "2.30"},
        {P::ID_SPIN_CTRL_FLOAT_VOLTAGE, "2.25"},
        {P::ID_SPINCTRL18, "60"},
        {P::ID_SPIN_CTRL_FLOAT_EXIT_VOLTAGE, "2.15"},
        {P::ID_SPIN_CTRL_CUT_OFF_VOLTAGE, "1.85"},
        {P::ID_SPIN_CTRL_CUT_OFF_RECOVERY_VOLTAGE, "2.05"},
        {P::ID_SPINCTRL22, "15"},
        {P::ID_SPINCTRL27, "-4"},
        {P::ID_SPINCTRL23, "10"},
        {P::ID_CHECKBOX13, "ticked"},
        {P::ID_SPIN_CTRL_EQUALIZE_VOLTAGE, "2.50"},
        {P::ID_SPINCTRL25, "90"},
        {P::ID_SPINCTRL26, "7"},
        {P::ID_CHOICE1, "#2"},
        {P::ID_SPINCTRL13, "48"},
    };
    return table;
}

// The start and count of one function 3 (read holding registers) request, as taken from its raw
// bytes.
struct read_request {
    uint16_t start, count;
};

// Only requests at least 6 bytes long with function code 3 in byte 1 are kept; writes and short
// frames are skipped. The unit byte is ignored. Start and count are big-endian, for example bytes
// 01 F6 00 78 give start 502 and count 120.
std::vector<read_request> reads_in(const std::vector<bytes>& requests) {
    std::vector<read_request> reads;
    for (const bytes& r : requests) {
        if (r.size() >= 6 && r[1] == 3) {
            reads.push_back(
                {static_cast<uint16_t>(r[2] << 8 | r[3]), static_cast<uint16_t>(r[4] << 8 | r[5])});
        }
    }
    return reads;
}

// The four blocks of a save, the registers of `image`, then the nine command codes, all to `unit`.
void expect_save_writes(const std::vector<write_request>& writes, const TwRegisterImage& image,
                        uint8_t unit) {
    // Spans: 10 to 126, 127 to 243, 244 to 254 and 566 to 582, which are the ranges the failure
    // messages name. Block 3 covers register 245, which the nine codes then overwrite one after
    // another, ending with 6.
    const struct { uint16_t start, count; } blocks[] = {{10, 117}, {127, 117}, {244, 11}, {566, 17}};
    const uint16_t codes[] = {1, 4, 5, 7, 8, 23, 24, 25, 6};
    // Exactly thirteen writes, blocks first. The ASSERT returns before any index past the end is
    // used.
    ASSERT_EQ(4u + 9u, writes.size());
    for (size_t b = 0; b < 4; ++b) {
        SCOPED_TRACE(b + 1);
        EXPECT_EQ(unit, writes[b].unit);
        EXPECT_EQ(blocks[b].start, writes[b].start);
        // The count must match before values[k] is read for each k below it.
        ASSERT_EQ(blocks[b].count, writes[b].count);
        for (uint16_t k = 0; k < blocks[b].count; ++k) {
            // Each block must carry the image's value at every register it covers, so a save with
            // no edit sends back exactly what was read.
            ASSERT_EQ(image.reg[blocks[b].start + k], writes[b].values[k])
                << "register " << blocks[b].start + k;
        }
    }
    for (size_t c = 0; c < 9; ++c) {
        const write_request& w = writes[4 + c];
        EXPECT_EQ(unit, w.unit);
        // Each command code is a single-register write to register 245, sent in the order of
        // `codes`.
        EXPECT_EQ(245, w.start);
        ASSERT_EQ(1u, w.values.size());
        EXPECT_EQ(codes[c], w.values[0]) << "code " << c + 1;
    }
}

class TwDialog : public TwDialogTest {};

// The probe timer runs every 5 ms while the parameters load and latches progress_shown once any
// shown comm_progress window that is not being deleted appears among the top-level windows.
TEST_F(TwDialog, DeviceParameterReadsTheControllerBehindTheProgressWindowAndFillsThePages) {
    start_on_bus(test_image());
    clear_requests();
    bool progress_shown = false;
    wxTimer probe;
    probe.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows) {
            auto* p = dynamic_cast<comm_progress*>(w);
            progress_shown = progress_shown || (p && p->IsShown() && !p->IsBeingDeleted());
        }
    });
    probe.Start(5);
    wxTEST_DIALOG(
        open_parameters(), with_dialog([&](ConfigTWParameter* d) {
            // Stopped as soon as the dialog runs, so only the progress window of the load counts.
            probe.Stop();
            EXPECT_EQ("EDIT TW PARAMETER", d->GetTitle());
            EXPECT_TRUE(d->HasFlag(wxSTAY_ON_TOP));
            EXPECT_FALSE(d->HasFlag(wxRESIZE_BORDER));
            EXPECT_EQ(0, d->notebook->GetSelection());
            expect_shown(d, test_image_shown());
            // The port box shows the fixture's base_port as a plain decimal.
            EXPECT_EQ(c_format("%d", base_port), shown(control<wxTextCtrl>(d, P::ID_TEXTCTRL6)));
            // Firmware, hardware id, serial number and port are shown for reading only.
            for (long id : {P::ID_TEXTCTRL_FIRMWARE_REVISION, P::ID_TEXTCTRL_HARDWARE_ID, P::ID_TEXTCTRL_SN,
                            P::ID_TEXTCTRL6}) {
                EXPECT_FALSE(control<wxTextCtrl>(d, id)->IsEnabled());
            }
            EXPECT_TRUE(control<wxSpinCtrlDouble>(d, P::ID_SPIN_CTRL_EQUALIZE_VOLTAGE)->IsEnabled());
            EXPECT_TRUE(d->save_button->IsEnabled());
            click(d, P::ID_BUTTON1);
            EXPECT_FALSE(d->IsShown());
        }));
    EXPECT_TRUE(progress_shown);
    // The parameter read and the live-data read that follows it; Cancel writes nothing.
    const std::vector<read_request> reads = reads_in(requests());
    // The first three reads cover registers 0 to 254 without a gap: 0 + 123 = 123, then 123 + 123
    // = 246, then 246 + 9 = 255. They are followed by 502 to 621 and 390 to 501.
    ASSERT_EQ(5u, reads.size());
    const read_request expected[] = {{0, 123}, {123, 123}, {246, 9}, {502, 120}, {390, 112}};
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(expected[i].start, reads[i].start);
        EXPECT_EQ(expected[i].count, reads[i].count);
    }
    EXPECT_TRUE(writes_in(requests()).empty());
    // The main window's polling timer is running once the dialog has ended.
    EXPECT_TRUE(frame->poll_timer.IsRunning());
}

// The served image is kept so the controller's registers can be compared with it after the save.
TEST_F(TwDialog, SaveWithoutAChangeWritesBackWhatWasReadThenTheCommandCodes) {
    const TwRegisterImage served = test_image();
    start_on_bus(served);
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      // Cleared inside the dialog, so the parameter read done while opening is not
                      // counted.
                      clear_requests();
                      click(d, P::ID_BUTTON2);
                      EXPECT_FALSE(d->IsShown());
                  }));
    const std::vector<bytes> seen = requests();
    expect_save_writes(writes_in(seen), served, 100);
    // Then the live-data read, not waited for by the dialog (the main window's wait covers it).
    const std::vector<read_request> reads = reads_in(seen);
    ASSERT_FALSE(reads.empty());
    // The first read after the save begins at 502, as in the start-up sequence.
    EXPECT_EQ(502, reads[0].start);
    // The controller holds what it held, and the last code in its command register.
    TwRegisterImage now = sim->registers();
    // 6 is the last of the nine codes. Register 245 is then set back to the served value so that
    // the loop can demand every register equal to what was served.
    EXPECT_EQ(6, now.reg[245]);
    now.reg[245] = served.reg[245];
    for (int r = 0; r < TwRegisterImage::register_count; ++r) {
        ASSERT_EQ(served.reg[r], now.reg[r]) << "register " << r;
    }
    // A save without a new address leaves the tool at unit 100.
    EXPECT_EQ(100, controller->bus_id);
}

// The GSM path must produce the same thirteen writes, in the same order, to unit 100.
TEST_F(TwDialog, SaveOverAGsmModuleSendsTheSameBlocksAndCodes) {
    const TwRegisterImage served = test_image();
    start_on_gsm(served);
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      expect_shown(d, test_image_shown());
                      clear_requests();
                      click(d, P::ID_BUTTON2);
                      EXPECT_FALSE(d->IsShown());
                  }));
    expect_save_writes(writes_in(requests()), served, 100);
}

TEST_F(TwDialog, ABatteryTypeIsWrittenAtOnceWithTheCellsTheDeviceReportedAndTheAdvancedPagesReread) {
    TwRegisterImage served = test_image();
    start_on_bus(served);
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      // The page shows 16 cells, not saved; the device still reports 12.
                      change(control<wxSpinCtrl>(d, P::ID_SPINCTRL9), 16);
                      // What the controller will report after the change: cell type 1, new voltages.
                      TwRegisterImage after = served;
                      // With register N at bytes 2N and 2N + 1, byte 20 is the low byte of
                      // register 10, word 24 is register 12 and the float at byte 30 fills
                      // registers 15 and 16.
                      put_byte(after, 20, 1);
                      put_float(after, 30, 3.55f);
                      put_word(after, 24, 200);
                      // Only the registers the three puts touched are copied into the simulator,
                      // so that the re-read after the type change returns them.
                      for (int reg : {10, 12, 15, 16}) {
                          sim->set_register(static_cast<uint16_t>(reg), after.reg[reg]);
                      }
                      clear_requests();
                      // Choosing a battery type writes at once, with no Save.
                      choose(control<wxChoice>(d, P::ID_CHOICE11), 7);
                      const std::vector<write_request> writes = writes_in(requests());
                      ASSERT_EQ(2u, writes.size());
                      EXPECT_EQ(33, writes[0].start);
                      ASSERT_EQ(1u, writes[0].values.size());
                      // 3079 is 0x0C07: high byte 12 for the cell count the device reported (not
                      // the 16 typed on the page), low byte 7 for the chosen type.
                      EXPECT_EQ(3079, writes[0].values[0]);  // 12 cells, type 7
                      EXPECT_EQ(245, writes[1].start);
                      // A command code of 6 follows the type write, as the last code of a full
                      // save does.
                      EXPECT_EQ(6, writes[1].values[0]);
                      // at(0) makes a missing read fail the test instead of indexing an empty
                      // vector.
                      EXPECT_EQ(0, reads_in(requests()).at(0).start);  // the parameters read again
                      // The advanced pages show the new values in the new cell type's ranges.
                      auto* absorption = control<wxSpinCtrlDouble>(d, P::ID_SPIN_CTRL_ABSORPTION_VOLTAGE);
                      EXPECT_EQ("3.55", shown(absorption));
                      // 2.50 to 3.80 is the absorption range for cell type 1, the type the
                      // simulator now reports in register 10.
                      EXPECT_DOUBLE_EQ(2.50, absorption->GetMin());
                      EXPECT_DOUBLE_EQ(3.80, absorption->GetMax());
                      EXPECT_EQ("200", shown(control<wxSpinCtrl>(d, P::ID_SPINCTRL15)));
                      // Not refilled: cells (within 4 to 16 now), the choice, the MPPT page.
                      EXPECT_EQ("16", shown(control<wxSpinCtrl>(d, P::ID_SPINCTRL9)));
                      // The cells spin accepts up to 16 after the change.
                      EXPECT_EQ(16, control<wxSpinCtrl>(d, P::ID_SPINCTRL9)->GetMax());
                      EXPECT_EQ("#7", shown(control<wxChoice>(d, P::ID_CHOICE11)));
                      EXPECT_TRUE(d->IsShown());
                      click(d, P::ID_BUTTON1);
                  }));
    // Cancel does not undo a battery type that was already written.
    EXPECT_EQ(3079, sim->registers().reg[33]);
}

// The only write is the refused one to register 33, with no command code after it. The choice goes
// back to the type the device holds.
TEST_F(TwDialog, ABatteryTypeTheDeviceRefusesSendsNoCodeAndTheChoiceShowsTheDevicesType) {
    start_on_bus(test_image());
    wxString refused;
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      sim->refuse_write(33, 2);
                      clear_requests();
                      choose(control<wxChoice>(d, P::ID_CHOICE11), 7);
                      const std::vector<write_request> writes = writes_in(requests());
                      ASSERT_EQ(1u, writes.size());
                      EXPECT_EQ(33, writes[0].start);
                      EXPECT_EQ("#3", shown(control<wxChoice>(d, P::ID_CHOICE11)));
                      click(d, P::ID_BUTTON1);
                  }),
                  expect_message(refused));
    EXPECT_NE(refused.Find("battery type (register 33)"), wxNOT_FOUND) << refused;
    // 0x0C03 is 12 cells with type 3, the value served before the refused write, matching the "#3"
    // the choice returns to.
    EXPECT_EQ(0x0C03, sim->registers().reg[33]);
}

// The served image names slave address 50 in register 38 while the controller still answers at 100:
// block 1 writes the 50 and the controller takes it.
TwRegisterImage moving_to_50() {
    // Byte 76 is the low byte of register 38, the slave address that block 1 carries.
    TwRegisterImage image = test_image();
    put_byte(image, 76, 50);
    return image;
}

TEST_F(TwDialog, ANewAddressOnTheBusIsFollowedAfterBlockOneAndKeptWhenTheUserSaysYes) {
    // Address 50 is passed to the bus as well, so the simulated controller can be reached there
    // once block 1 has moved it.
    start_on_bus(moving_to_50(), {50});
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      clear_requests();
                      click(d, P::ID_BUTTON2);
                  }),
                  answer_address_question(wxID_YES));
    const std::vector<write_request> writes = writes_in(requests());
    // Block 1 still goes to unit 100. All twelve later writes go to 50, because the tool follows
    // the new address right after block 1 is acknowledged.
    ASSERT_EQ(13u, writes.size());
    EXPECT_EQ(100, writes[0].unit);
    for (size_t i = 1; i < writes.size(); ++i) {
        EXPECT_EQ(50, writes[i].unit) << i;
    }
    EXPECT_EQ(50, controller->bus_id);
    EXPECT_EQ(50, sim->address());
}

TEST_F(TwDialog, ANewAddressOnTheBusIsUndoneInTheToolWhenTheUserSaysNo) {
    start_on_bus(moving_to_50(), {50});
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) { click(d, P::ID_BUTTON2); }),
                  answer_address_question(wxID_NO));
    // Answering No returns the tool's record of the address to 100.
    EXPECT_EQ(100, controller->bus_id);
}

// No question is passed to wxTEST_DIALOG, so a slave-address box appearing here would fail the
// test.
TEST_F(TwDialog, ANewAddressThroughAGsmModuleChangesNothingInTheToolAndAsksNothing) {
    start_on_gsm(moving_to_50());
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      clear_requests();
                      click(d, P::ID_BUTTON2);
                      EXPECT_FALSE(d->IsShown());
                  }));
    const std::vector<write_request> writes = writes_in(requests());
    ASSERT_EQ(13u, writes.size());
    for (const write_request& w : writes) {
        EXPECT_EQ(100, w.unit);
    }
    EXPECT_EQ(100, controller->bus_id);
}

// A save that the controller stops answering: nothing after the failed write goes out, the user is
// told which write failed, and the dialog stays open for another try.
TEST_F(TwDialog, ASaveStopsAtTheFirstWriteTheDeviceDoesNotAnswer) {
    const TwRegisterImage served = test_image();
    start_on_bus(served);
    wxString told;
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      clear_requests();
                      // The simulator answers two more requests and then goes silent, so block 3
                      // (start 244) is sent as the third write and gets no reply. No live-data
                      // read follows a failed save.
                      sim->answer_requests(2);  // blocks 1 and 2, then silence
                      click(d, P::ID_BUTTON2);
                      const std::vector<write_request> writes = writes_in(requests());
                      ASSERT_EQ(3u, writes.size());
                      EXPECT_EQ(244, writes[2].start);
                      EXPECT_TRUE(reads_in(requests()).empty());
                      EXPECT_TRUE(d->IsShown());
                      EXPECT_TRUE(d->save_button->IsEnabled());
                      // Answering again: the next Save goes through and closes the dialog.
                      sim->answer_requests(-1);
                      clear_requests();
                      click(d, P::ID_BUTTON2);
                      // The retry sends the full save from block 1 onward, thirteen writes in all.
                      EXPECT_EQ(13u, writes_in(requests()).size());
                      EXPECT_FALSE(d->IsShown());
                  }),
                  expect_message(told));
    // The message names block 3 by its range: 244 to 244 + 11 - 1 = 254.
    EXPECT_NE(told.Find("register block 3 (registers 244 to 254)"), wxNOT_FOUND) << told;
    EXPECT_NE(told.Find("may hold part of the new settings"), wxNOT_FOUND) << told;
}

TEST_F(TwDialog, ARefusedWriteStopsTheSaveBeforeTheCommandCodes) {
    start_on_bus(test_image());
    const struct {
        uint16_t refused;
        size_t writes_sent;
        const char* named;
    } cases[] = {
        {566, 4, "register block 4 (registers 566 to 582)"},
        {245, 5, "command code 1 (register 245)"},
    };
    // Each case opens the dialog afresh under the same fixture, with its own `told`.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        wxString told;
        wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                          clear_requests();
                          sim->refuse_write(c.refused, 4);
                          click(d, P::ID_BUTTON2);
                          // 4 means blocks 1 to 3 went through and block 4 was refused; 5 means
                          // all four blocks went through and the first code was refused.
                          EXPECT_EQ(c.writes_sent, writes_in(requests()).size());
                          EXPECT_TRUE(d->IsShown());
                          click(d, P::ID_BUTTON1);
                      }),
                      expect_message(told));
        EXPECT_NE(told.Find(c.named), wxNOT_FOUND) << told;
    }
}

TEST_F(TwDialog, ANewAddressIsTakenOverOnlyWhenItsBlockWasAcknowledged) {
    start_on_bus(moving_to_50(), {50});
    // Block 1 refused: the controller keeps 100, the tool too, and no question is asked.
    wxString told;
    // Only block 1 is sent. No address question is expected here, so one appearing would fail the
    // test.
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      sim->refuse_write(10, 4);
                      clear_requests();
                      click(d, P::ID_BUTTON2);
                      EXPECT_EQ(1u, writes_in(requests()).size());
                      click(d, P::ID_BUTTON1);
                  }),
                  expect_message(told));
    EXPECT_NE(told.Find("register block 1"), wxNOT_FOUND) << told;
    EXPECT_EQ(100, controller->bus_id);
    EXPECT_EQ(100, sim->address());

    // Block 1 taken, block 2 unanswered at the new address: the tool moved with the controller and
    // the user is asked.
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      // Only block 1 is answered, at unit 100. Block 2 then goes to unit 50 and is
                      // not answered, giving two writes in all.
                      sim->answer_requests(1);
                      clear_requests();
                      click(d, P::ID_BUTTON2);
                      EXPECT_EQ(2u, writes_in(requests()).size());
                      click(d, P::ID_BUTTON1);
                  }),
                  expect_message(told), answer_address_question(wxID_YES));
    EXPECT_NE(told.Find("register block 2"), wxNOT_FOUND) << told;
    EXPECT_EQ(50, controller->bus_id);
    EXPECT_EQ(50, sim->address());
}

TEST_F(TwDialog, AnUnreachableControllerShowsItsLastRecordWithSaveDisabled) {
    start_on_bus(test_image());
    ASSERT_GT(controller->get_record_count(), 0);
    // From here on the simulator answers no request.
    sim->answer_requests(0);
    wxString told;
    // The error box appears before the dialog runs and two more boxes appear inside it. All three
    // write to `told`, so the final check sees the last one.
    wxTEST_DIALOG(open_parameters(), expect_message(told), with_dialog([&](ConfigTWParameter* d) {
                      EXPECT_FALSE(d->save_button->IsEnabled());
                      // The fields are filled from the last stored record when the controller
                      // cannot be read.
                      expect_shown(d, test_image_shown());
                      // The battery type still goes out at once (and is not answered here).
                      clear_requests();
                      choose(control<wxChoice>(d, P::ID_CHOICE11), 4);
                      // The battery type is still sent while Save stays disabled.
                      EXPECT_EQ(1u, writes_in(requests()).size());
                      EXPECT_FALSE(d->save_button->IsEnabled());
                      click(d, P::ID_BUTTON1);
                  }),
                  expect_message(told), expect_message(told));
    EXPECT_EQ("MODBUS COMMUNICATION ERROR, WRITE PARAMETER DISABLED! PLEASE CHECK IF CONNECTION IS LOST",
              told);
}

TEST_F(TwDialog, AControllerWithoutAnyRecordLeavesTheControlsAsBuiltAndAllowsNoWrite) {
    // Silent from the start: the start-up read fails and no log file holds a record.
    start_on_bus(test_image(), {}, 0);
    ASSERT_EQ(0, controller->get_record_count());
    wxString told;
    wxTEST_DIALOG(open_parameters(), expect_message(told), with_dialog([&](ConfigTWParameter* d) {
                      EXPECT_FALSE(d->save_button->IsEnabled());
                      EXPECT_FALSE(control<wxChoice>(d, P::ID_CHOICE11)->IsEnabled());
                      // These are the values the controls have before any fill: an empty serial,
                      // month 1, no choice selected, 10.00 and 5.
                      expect_shown(d, {{P::ID_TEXTCTRL_SN, ""},
                                       {P::ID_SPINCTRL3, "1"},
                                       {P::ID_CHOICE11, "none"},
                                       {P::ID_CHOICE1, "none"},
                                       {P::ID_SPIN_CTRL_ABSORPTION_VOLTAGE, "10.00"},
                                       {P::ID_SPINCTRL15, "5"}});
                      click(d, P::ID_BUTTON1);
                  }));
    EXPECT_EQ("MODBUS COMMUNICATION ERROR, WRITE PARAMETER DISABLED! PLEASE CHECK IF CONNECTION IS LOST",
              told);
    // The whole test, opening included, sends no write.
    EXPECT_TRUE(writes_in(requests()).empty());
}

TEST_F(TwDialog, CancelAfterEditingWritesNothing) {
    start_on_bus(test_image());
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      change(control<wxSpinCtrl>(d, P::ID_SPINCTRL10), 400);
                      tick(control<wxCheckBox>(d, P::ID_CHECKBOX2), true);
                      clear_requests();
                      click(d, P::ID_BUTTON1);
                      EXPECT_FALSE(d->IsShown());
                  }));
    // Events get time to run after the dialog has closed, so a write sent later would still be
    // caught.
    quillet_test::run_events_for(300);
    EXPECT_TRUE(writes_in(requests()).empty());
}

// Closing the main window (its close box, or SIGTERM) while the dialog waits for the controller is
// carried out after the dialog has ended, never under it.
TEST_F(TwDialog, ClosingTheMainWindowDuringTheDialogsWaitsHappensAfterTheDialog) {
    start_on_bus(test_image());
    quillet_sim::modbus_slave::behaviour slow;
    // A 150 ms reply delay keeps the controller busy across several of the 50 ms closer ticks,
    // both during the load and during the save.
    slow.delay_ms = 150;
    for (const auto& slave : sim->slaves()) {
        slave->set_behaviour(slow);
    }
    // The weak reference becomes null once the main window is destroyed, which the closer and the
    // final wait rely on.
    wxWeakRef<tarnwellFrame> alive(frame);
    bool saving = false;
    int closes_in_load = 0, closes_in_save = 0;
    wxTimer closer;
    closer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        // Close requests are made only while the controller is busy, that is while the dialog is
        // waiting for it.
        if (!alive || !controller->is_busy()) {
            return;
        }
        if (!saving) {
            ++closes_in_load;
            frame->Close();  // the close box
        } else {
            ++closes_in_save;
            frame->CloseWhenIdle();  // what SIGTERM does
        }
    });
    closer.Start(50);
    bool alive_in_dialog = false;
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      // The window still exists when the dialog body runs, so the close requested
                      // during the load was deferred.
                      alive_in_dialog = alive;
                      expect_shown(d, test_image_shown());
                      saving = true;
                      click(d, P::ID_BUTTON2);
                      EXPECT_FALSE(d->IsShown());
                  }));
    closer.Stop();
    EXPECT_TRUE(alive_in_dialog);
    EXPECT_GT(closes_in_load, 0);
    EXPECT_GT(closes_in_save, 0);
    // All thirteen writes still go out even though closing was requested during the save.
    EXPECT_EQ(13u, writes_in(requests()).size());
    // The deferred close must then actually destroy the window.
    ASSERT_TRUE(quillet_test::wait_until([&] { return !alive; }, 10000));
    // Cleared because the window it points at no longer exists.
    frame = nullptr;
}

}  // namespace
}  // namespace tw_dialog_test
