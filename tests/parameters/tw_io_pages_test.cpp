// The output, input, lighting and local-bus pages in the dialog: what a load shows and enables, the
// enable rules of every output and input mode, the refusal of reversed input levels, the reduction
// minutes' steps, stored values beyond a control's range, and the controller's new slave address.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/spinctrl.h>

#include "devices/c_number.h"
#include "tw_dialog_fixture.h"

namespace tw_dialog_test {
namespace {

using P = ConfigTWParameter;

// One expected row: the control's id, the text the fixture's shown() gives for it, and whether it
// is enabled. The tables below write a choice as "#n" for its selected index, a box as "ticked" or
// "unticked", and a spin control as its number.
struct control_state {
    long id;
    std::string value;
    bool enabled;
};

// Looks up each row's id below the dialog and checks text and enabled state. A missing id stops
// the remaining rows, because ASSERT_NE returns from this function.
void expect_states(wxWindow* dialog, const std::vector<control_state>& table) {
    for (const control_state& row : table) {
        wxWindow* w = wxWindow::FindWindowById(row.id, dialog);
        ASSERT_NE(w, nullptr);
        // Failures name the control by its distance from ID_STATICTEXT43, so the message stays
        // readable without the raw window id.
        EXPECT_EQ(row.value, shown(w, 1)) << "control " << row.id - P::ID_STATICTEXT43 << " of the id order";
        EXPECT_EQ(row.enabled, w->IsEnabled())
            << "control " << row.id - P::ID_STATICTEXT43 << " of the id order";
    }
}

// The four controls an output's mode enables, in the order inverted, on, off, hold time.
struct output_ids {
    // Listed as the mode choice followed by the four controls that mode enables, in the same order
    // as the columns of the outputs table in the mode test.
    long mode, inverted, on, off, hold;
};
// Maps an output number to its ids. 1 to 3 get their own; any other k, 0 or 5 included, falls
// through to Out 4.
output_ids output(int k) {
    switch (k) {
        case 1:
            return {P::ID_CHOICE2, P::ID_CHECKBOX5, P::ID_SPIN_CTRL_OUTPUT1_ON_VOLTAGE,
                    P::ID_SPIN_CTRL_OUTPUT1_OFF_VOLTAGE, P::ID_SPINCTRL_OUTPUT1_HOLD_TIME};
        case 2:
            return {P::ID_CHOICE3, P::ID_CHECKBOX6, P::ID_SPIN_CTRL_OUTPUT2_ON_VOLTAGE,
                    P::ID_SPIN_CTRL_OUTPUT2_OFF_VOLTAGE, P::ID_SPINCTRL_OUTPUT2_HOLD_TIME};
        case 3:
            return {P::ID_CHOICE4, P::ID_CHECKBOX7, P::ID_SPIN_CTRL_OUTPUT3_ON_VOLTAGE,
                    P::ID_SPIN_CTRL_OUTPUT3_OFF_VOLTAGE, P::ID_SPINCTRL_OUTPUT3_HOLD_TIME};
        default:
            return {P::ID_CHOICE5, P::ID_CHECKBOX8, P::ID_SPIN_CTRL_OUTPUT4_ON_VOLTAGE,
                    P::ID_SPIN_CTRL_OUTPUT4_OFF_VOLTAGE, P::ID_SPINCTRL_OUTPUT4_HOLD_TIME};
    }
}

// The input counterpart: mode choice, inverted box, high level, low level and minimum current. For
// In 3 the high level control is ID_CUSTOM9.
struct input_ids {
    long mode, inverted, high, low, current;
};
// Any k outside 1 to 3 yields In 4's ids.
input_ids input(int k) {
    switch (k) {
        case 1:
            return {P::ID_CHOICE6, P::ID_CHECKBOX9, P::ID_SPIN_CTRL_IN1_HIGH_LEVEL,
                    P::ID_SPINCTRL_IN1_LOW_LEVEL, P::ID_SPINCTRL_IN1_MIN_CURRENT};
        case 2:
            return {P::ID_CHOICE7, P::ID_CHECKBOX10, P::ID_SPIN_CTRL_IN2_HIGH_LEVEL,
                    P::ID_SPIN_CTRL_IN2_LOW_LEVEL, P::ID_SPINCTRL_IN2_MIN_CURRENT};
        case 3:
            return {P::ID_CHOICE8, P::ID_CHECKBOX11, P::ID_CUSTOM9, P::ID_SPIN_CTRL_IN3_LOW_LEVEL,
                    P::ID_SPINCTRL_IN3_MIN_CURRENT};
        default:
            return {P::ID_CHOICE9, P::ID_CHECKBOX12, P::ID_SPIN_CTRL_IN4_HIGH_LEVEL,
                    P::ID_SPIN_CTRL_IN4_LOW_LEVEL, P::ID_SPINCTRL_IN4_MIN_CURRENT};
    }
}

// Finds the control within the dialog and reports its IsEnabled state.
bool enabled(wxWindow* d, long id) {
    return wxWindow::FindWindowById(id, d)->IsEnabled();
}

class TwIoPages : public TwDialogTest {};

// Loads the fixture's unchanged image, then checks every control on the output, input, lighting
// and local-bus pages against one table.
TEST_F(TwIoPages, ALoadShowsAndEnablesTheControlsAsTheTablesSay) {
    start_on_bus(test_image());
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      // Rows run page by page. Each output's and input's enabled flags match the
                      // mode rules exercised in the next test. For example, Out 2 in mode 2 ("#2")
                      // disables only its hold time, exactly as row 2 of the outputs table says.
                      expect_states(d, {
                                           {P::ID_CHOICE15, "#1", true},
                                           // Out 1 "Brake": off voltage disabled.
                                           {P::ID_CHOICE2, "#1", true},
                                           {P::ID_CHECKBOX5, "unticked", true},
                                           {P::ID_SPIN_CTRL_OUTPUT1_ON_VOLTAGE, "13.6", true},
                                           {P::ID_SPIN_CTRL_OUTPUT1_OFF_VOLTAGE, "12.0", false},
                                           {P::ID_SPINCTRL_OUTPUT1_HOLD_TIME, "30", true},
                                           // Out 2 "Battery voltage": hold time disabled.
                                           {P::ID_CHOICE3, "#2", true},
                                           {P::ID_CHECKBOX6, "ticked", true},
                                           {P::ID_SPIN_CTRL_OUTPUT2_ON_VOLTAGE, "14.0", true},
                                           {P::ID_SPIN_CTRL_OUTPUT2_OFF_VOLTAGE, "12.5", true},
                                           {P::ID_SPINCTRL_OUTPUT2_HOLD_TIME, "0", false},
                                           // Out 3 "Input voltage".
                                           {P::ID_CHOICE4, "#3", true},
                                           {P::ID_CHECKBOX7, "unticked", true},
                                           {P::ID_SPIN_CTRL_OUTPUT3_ON_VOLTAGE, "24.5", true},
                                           {P::ID_SPIN_CTRL_OUTPUT3_OFF_VOLTAGE, "23.0", true},
                                           {P::ID_SPINCTRL_OUTPUT3_HOLD_TIME, "0", false},
                                           // Out 4 "Error state": only the inverted box.
                                           {P::ID_CHOICE5, "#5", true},
                                           {P::ID_CHECKBOX8, "ticked", true},
                                           {P::ID_SPIN_CTRL_OUTPUT4_ON_VOLTAGE, "10.0", false},
                                           {P::ID_SPIN_CTRL_OUTPUT4_OFF_VOLTAGE, "90.0", false},
                                           {P::ID_SPINCTRL_OUTPUT4_HOLD_TIME, "255", false},
                                           // In 1 "Cell Protection OVP": no minimum current.
                                           {P::ID_CHOICE6, "#1", true},
                                           {P::ID_CHECKBOX9, "unticked", true},
                                           {P::ID_SPIN_CTRL_IN1_HIGH_LEVEL, "5.0", true},
                                           {P::ID_SPINCTRL_IN1_LOW_LEVEL, "2.0", true},
                                           {P::ID_SPINCTRL_IN1_MIN_CURRENT, "5", false},
                                           // In 2 "Adj charge current": all four.
                                           {P::ID_CHOICE7, "#3", true},
                                           {P::ID_CHECKBOX10, "ticked", true},
                                           {P::ID_SPIN_CTRL_IN2_HIGH_LEVEL, "10.0", true},
                                           {P::ID_SPIN_CTRL_IN2_LOW_LEVEL, "0.0", true},
                                           {P::ID_SPINCTRL_IN2_MIN_CURRENT, "80", true},
                                           // In 3 and In 4 current sensors: none.
                                           {P::ID_CHOICE8, "#6", true},
                                           {P::ID_CHECKBOX11, "unticked", false},
                                           {P::ID_CUSTOM9, "4.0", false},
                                           {P::ID_SPIN_CTRL_IN3_LOW_LEVEL, "4.0", false},
                                           {P::ID_SPINCTRL_IN3_MIN_CURRENT, "1", false},
                                           {P::ID_CHOICE9, "#9", true},
                                           {P::ID_CHECKBOX12, "ticked", false},
                                           {P::ID_SPIN_CTRL_IN4_HIGH_LEVEL, "7.5", false},
                                           {P::ID_SPIN_CTRL_IN4_LOW_LEVEL, "2.5", false},
                                           {P::ID_SPINCTRL_IN4_MIN_CURRENT, "30", false},
                                           // Lighting: everything enabled whatever the mode.
                                           {P::ID_CHOICE10, "#2", true},
                                           {P::ID_SPINCTRL60, "200", true},
                                           {P::ID_SPINCTRL61, "100", true},
                                           {P::ID_SPINCTRL62, "12", true},
                                           {P::ID_SPINCTRL63, "25", true},
                                           {P::ID_SPINCTRL66, "22", true},
                                           {P::ID_SPINCTRL67, "30", true},
                                           {P::ID_SPINCTRL64, "5", true},
                                           {P::ID_SPINCTRL65, "10", true},
                                           {P::ID_SPINCTRL68, "7", true},
                                           {P::ID_SPINCTRL69, "600", true},
                                           {P::ID_CHECKBOX14, "ticked", true},
                                           // Local bus.
                                           {P::ID_CHOICE12, "#1", true},
                                           {P::ID_SPINCTRL_BMS_CURRENT, "20", true},
                                           {P::ID_SPINCTRL70, "100", true},
                                           {P::ID_SPINCTRL71, "4", true},
                                           {P::ID_CHOICE13, "#2", true},
                                           {P::ID_CHOICE14, "#1", true},
                                           {P::ID_CHOICE_STOP_BIT_MODE, "#0", true},
                                       });
                      // Out 3's choice holds 6 items while Out 2's holds 8. This is why the mode
                      // test walks only modes 0 to 5 on Out 3.
                      EXPECT_EQ(6u, control<wxChoice>(d, P::ID_CHOICE4)->GetCount());
                      EXPECT_EQ(8u, control<wxChoice>(d, P::ID_CHOICE3)->GetCount());
                      // The minimum current ranges differ: In 2 takes up to 100, In 3 only up to
                      // 30. The beyond-range test depends on this, keeping 50 for In 2 but writing
                      // 30 for In 3.
                      EXPECT_EQ(100, control<wxSpinCtrl>(d, P::ID_SPINCTRL_IN2_MIN_CURRENT)->GetMax());
                      EXPECT_EQ(30, control<wxSpinCtrl>(d, P::ID_SPINCTRL_IN3_MIN_CURRENT)->GetMax());
                      // Ends the dialog through ID_BUTTON1 rather than ID_BUTTON2, the button the
                      // tests use to save.
                      click(d, P::ID_BUTTON1);
                  }));
}

// Walks every output and input mode and checks which controls each enables. It also checks that a
// change on one choice re-applies the rules to all outputs, and that a save writes disabled
// controls as they show.
TEST_F(TwIoPages, EveryModeEnablesItsOwnControlsAndEveryChoiceReappliesTheRules) {
    start_on_bus(test_image());
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      // Output modes: inverted, on, off, hold time.
                      const bool outputs[8][4] = {{false, false, false, false}, {true, true, false, true},
                                                  {true, true, true, false},    {true, true, true, false},
                                                  {true, false, false, false},  {true, false, false, false},
                                                  {true, false, false, false},  {true, false, false, false}};
                      // Out 1 and Out 3 share the outputs table, with row m giving inverted, on,
                      // off and hold for mode m. Mode 0 disables all four. Modes 4 to 7 leave only
                      // the inverted box. Mode 1 disables only the off voltage, and modes 2 and 3
                      // only the hold time.
                      for (int k : {1, 3}) {
                          const output_ids o = output(k);
                          // Out 3 has 6 items, so only rows 0 to 5 apply to it.
                          const int modes = k == 1 ? 8 : 6;
                          for (int m = 0; m < modes; ++m) {
                              // Labels any failure with the output and mode under test.
                              SCOPED_TRACE(c_format("Out %d mode %d", k, m));
                              // The expectations right after this call rely on the selection
                              // running the dialog's enable rules.
                              choose(control<wxChoice>(d, o.mode), m);
                              EXPECT_EQ(outputs[m][0], enabled(d, o.inverted));
                              EXPECT_EQ(outputs[m][1], enabled(d, o.on));
                              EXPECT_EQ(outputs[m][2], enabled(d, o.off));
                              EXPECT_EQ(outputs[m][3], enabled(d, o.hold));
                          }
                      }
                      // Any of the five choices, the reconnect mode included, re-applies the rules
                      // everywhere.
                      const output_ids out4 = output(4);
                      // Out 4 loads in mode 5, where only its inverted box is enabled. Forcing on,
                      // off and hold on by hand means they can only turn off again if a choice
                      // elsewhere re-applies Out 4's rules.
                      for (long id : {out4.on, out4.off, out4.hold}) {
                          wxWindow::FindWindowById(id, d)->Enable();
                      }
                      // Item 0 of the reconnect mode choice is enough to disable Out 4's on
                      // voltage and hold time again. The save below writes this choice as byte 494
                      // = 0.
                      choose(control<wxChoice>(d, P::ID_CHOICE15), 0);
                      EXPECT_FALSE(enabled(d, out4.on));
                      EXPECT_FALSE(enabled(d, out4.hold));

                      // Input modes on In 2: inverted and levels, minimum current; the other inputs keep
                      // theirs.
                      const bool inputs[10][2] = {
                          {false, false}, {true, false},  {true, false},  {true, true},   {true, false},
                          {true, false},  {false, false}, {false, false}, {false, false}, {false, false}};
                      // Column 0 covers the inverted box and both levels, column 1 the minimum
                      // current. Only mode 3 enables all four. Modes 0 and 6 to 9 disable
                      // everything, which matches In 3 at "#6" and In 4 at "#9" on load.
                      for (int m = 0; m < 10; ++m) {
                          SCOPED_TRACE(c_format("In 2 mode %d", m));
                          const input_ids i = input(2);
                          choose(control<wxChoice>(d, i.mode), m);
                          EXPECT_EQ(inputs[m][0], enabled(d, i.inverted));
                          EXPECT_EQ(inputs[m][0], enabled(d, i.high));
                          EXPECT_EQ(inputs[m][0], enabled(d, i.low));
                          EXPECT_EQ(inputs[m][1], enabled(d, i.current));
                          // In 1 stays in its loaded mode 1, where levels are enabled, and In 3 in
                          // mode 6, where they are not. Walking In 2 through its modes must leave
                          // both as they are.
                          EXPECT_TRUE(enabled(d, input(1).high));
                          EXPECT_FALSE(enabled(d, input(3).high));
                      }

                      // Disabled controls are still saved as they show.
                      control<wxSpinCtrl>(d, out4.hold)->SetValue(100);
                      clear_requests();
                      click(d, P::ID_BUTTON2);
                  }));
    // Each choice keeps the last mode the loops chose. Out 3 ends on 5 and In 2 on 9.
    const TwRegisterImage now = sim->registers();
    EXPECT_EQ(100, word_at(now, 400));  // Out 4 hold time
    EXPECT_EQ(0, byte_at(now, 494));    // manual reconnect
    EXPECT_EQ(5, byte_at(now, 386));    // Out 3's last mode, "Error state"
    EXPECT_EQ(9, byte_at(now, 410));    // In 2's last mode
}

// Sets a high level below its low level on each input. Each refused save shows one message, and
// the expect_message handlers take these in order into told[0] to told[5].
TEST_F(TwIoPages, ReversedInputLevelsRefuseTheSaveWithThatInputsMessage) {
    start_on_bus(test_image());
    std::vector<wxString> told(7);
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      clear_requests();
                      // Each input alone reversed, In 3 as 2.0 below 2.1, In 1 while its mode disables its
                      // levels.
                      choose(control<wxChoice>(d, input(1).mode), 0);
                      // Each input in turn gets high 2.0 against low 2.1. The save is refused, the
                      // dialog stays open, both values stay as typed, and the old values are then
                      // put back so the next input is tested alone.
                      for (int k = 1; k <= 4; ++k) {
                          const input_ids i = input(k);
                          auto* high = control<wxSpinCtrlDouble>(d, i.high);
                          auto* low = control<wxSpinCtrlDouble>(d, i.low);
                          const double old_high = high->GetValue(), old_low = low->GetValue();
                          high->SetValue(2.0);
                          low->SetValue(2.1);
                          click(d, P::ID_BUTTON2);
                          EXPECT_TRUE(d->IsShown());
                          EXPECT_DOUBLE_EQ(2.0, high->GetValue());
                          EXPECT_DOUBLE_EQ(2.1, low->GetValue());
                          high->SetValue(old_high);
                          low->SetValue(old_low);
                      }
                      // In 2 and In 4 both: In 2 first, then In 4 once In 2 is put right.
                      control<wxSpinCtrlDouble>(d, input(2).low)->SetValue(10.0);
                      control<wxSpinCtrlDouble>(d, input(2).high)->SetValue(9.9);
                      control<wxSpinCtrlDouble>(d, input(4).low)->SetValue(8.0);
                      click(d, P::ID_BUTTON2);
                      control<wxSpinCtrlDouble>(d, input(2).high)->SetValue(10.0);
                      click(d, P::ID_BUTTON2);
                      // None of the six refused saves sent a write, since the requests were
                      // cleared at the start.
                      EXPECT_TRUE(writes_in(requests()).empty());
                      // Equal levels pass: the save goes through.
                      control<wxSpinCtrlDouble>(d, input(4).low)->SetValue(7.5);
                      click(d, P::ID_BUTTON2);
                      // An accepted full save sends 13 write requests, the same count the slave
                      // address test expects.
                      EXPECT_EQ(13u, writes_in(requests()).size());
                      EXPECT_FALSE(d->IsShown());
                  }),
                  expect_message(told[0]), expect_message(told[1]), expect_message(told[2]),
                  expect_message(told[3]), expect_message(told[4]), expect_message(told[5]));
    // told[0] to told[3] hold one message per input, in the order In 1 to In 4.
    for (int k = 1; k <= 4; ++k) {
        EXPECT_EQ(
            c_format("Parameter Error: In %d High Level Voltage is lower than In %d low Level Voltage", k, k),
            std::string(told[k - 1].utf8_str()));
    }
    EXPECT_EQ("Parameter Error: In 2 High Level Voltage is lower than In 2 low Level Voltage", told[4]);
    EXPECT_EQ("Parameter Error: In 4 High Level Voltage is lower than In 4 low Level Voltage", told[5]);
    // Levels are stored in tenths of a volt: In 2's 10.0 becomes 100 in word 414, and In 4's 7.5
    // becomes 75 in word 432.
    EXPECT_EQ(100, word_at(sim->registers(), 414));  // In 2 high 10.0
    EXPECT_EQ(75, word_at(sim->registers(), 432));   // In 4 low 7.5
}

// Each row sets the start value without an event, then changes to the new value as a user would.
// The dialog must leave the expected value. For example, 40 changed to 41 ends at 50 and 50 to 49
// ends at 40, so a step of one becomes a step of ten, while 0 to -1 stays at 0.
TEST_F(TwIoPages, ReductionMinutesMoveInStepsOfTen) {
    start_on_bus(test_image());
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      const struct {
                          int from, set, expected;
                      } steps[] = {
                          {40, 41, 50},  // one arrow step up
                          {50, 49, 40},  // one arrow step down
                          {0, -1, 0},    // down at 0
                          {0, 43, 50},  {0, 45, 40}, {0, 47, 40}, {0, 30, 30},
                      };
                      for (long id : {P::ID_SPINCTRL67, P::ID_SPINCTRL65}) {
                          auto* minute = control<wxSpinCtrl>(d, id);
                          for (const auto& s : steps) {
                              // wxSpinCtrl::SetValue sends no change event, so only change()
                              // reaches the dialog's handler.
                              minute->SetValue(s.from);
                              change(minute, s.set);
                              EXPECT_EQ(s.expected, minute->GetValue()) << s.from << " to " << s.set;
                          }
                      }
                      click(d, P::ID_BUTTON1);
                  }));
}

// Puts values into whole register words and checks them after an unchanged save. The byte at the
// offset is the low byte and offset + 1 the high byte. For example, {404, 0x7700, 0x7701} raises
// In 1's minimum current byte from 0 to 1 but leaves byte 405 at 0x77.
TEST_F(TwIoPages, StoredValuesBeyondTheControlsGoBackAtTheNearerBoundOrAsTheyCame) {
    TwRegisterImage image = test_image();
    struct word_row {
        int offset;
        uint16_t served, written;
    };
    // Voltages are tenths of a volt: 50 (5.0 V) on Out 1's on voltage goes back as 100, and 1000
    // on its off voltage as 900. For In 3, 0x32 = 50 is above its maximum of 30 and goes back as
    // 0x1E. For In 2, the same 50 lies within 1 to 100 and is kept.
    const word_row words[] = {
        {372, 50, 100},         // Out 1 on voltage below 10.0 V
        {374, 1000, 900},       // Out 1 off voltage above 90.0 V
        {376, 0x0203, 3},       // Out 1 hold time: its low byte, high byte 0
        {378, 0x0209, 0x0109},  // Out 2: mode 9 (no item) kept, inverted 2 written 1
        {494, 0x3C01, 0x3C01},  // reconnect mode's register: its high byte untouched
        {406, 150, 100},        // In 1 high level above 10.0 V
        {404, 0x7700, 0x7701},  // In 1 minimum current 0 written 1, byte 405 untouched
        {420, 0x6632, 0x661E},  // In 3 minimum current 50 written 30
        {412, 0x5532, 0x5532},  // In 2 minimum current 50 kept (1 to 100)
        {418, 0x020C, 0x010C},  // In 3 mode 12 (no item) kept, inverted 2 written 1
        {92, 0x2305, 0x2305},   // start minute 35 (byte 93) untouched; stop hour 5
        {94, 0x0737, 0x0732},   // stop minute 55 written 50
        {90, 0x1E19, 0x1719},   // start hour 30 (byte 91) written 23
        {86, 0xC802, 0xC801},   // auto midnight 2 written 1
        {98, 0xEE03, 0xEE03},   // lighting mode 3 (no item) kept, byte 99 untouched
        {78, 0x0108, 0x0108},   // baud rate index 8 (no item) kept
        {80, 0x0403, 0x0403},   // stop bits 3 (no item) kept
        {82, 0x9914, 0x9914},   // BMS current, byte 83 untouched
    };
    for (const word_row& w : words) {
        put_word(image, w.offset, w.served);
    }
    start_on_bus(image);
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      // Out 2 mode 9, baud rate index 8 and stop bits 3 have no item, so these
                      // choices show no selection. The table above still expects their bytes
                      // written back as served.
                      EXPECT_EQ(wxNOT_FOUND, control<wxChoice>(d, P::ID_CHOICE3)->GetSelection());
                      EXPECT_EQ(wxNOT_FOUND, control<wxChoice>(d, P::ID_CHOICE13)->GetSelection());
                      EXPECT_EQ(wxNOT_FOUND,
                                control<wxChoice>(d, P::ID_CHOICE_STOP_BIT_MODE)->GetSelection());
                      // The start minute of 35 is shown as stored and not moved to a step of ten,
                      // and its byte 93 goes back untouched.
                      EXPECT_EQ(35, control<wxSpinCtrl>(d, P::ID_SPINCTRL67)->GetValue());
                      click(d, P::ID_BUTTON2);
                      EXPECT_FALSE(d->IsShown());
                  }));
    const TwRegisterImage now = sim->registers();
    for (const word_row& w : words) {
        EXPECT_EQ(w.written, word_at(now, w.offset)) << "bytes " << w.offset << "-" << w.offset + 1;
    }
    // The local-bus address was not changed, so the controller keeps slave address 100, the value
    // ID_SPINCTRL70 shows on load.
    EXPECT_EQ(100, controller->bus_id);
}

// Changes the slave address on the local-bus page, answers the dialog's address question with Yes,
// and checks where the save's writes go.
TEST_F(TwIoPages, ANewSlaveAddressOnTheLocalBusPageLeadsToTheAddressQuestion) {
    start_on_bus(test_image(), {50});
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      // ID_SPINCTRL70 holds the slave address, as byte 76 and bus_id confirm
                      // below.
                      change(control<wxSpinCtrl>(d, P::ID_SPINCTRL70), 50);
                      clear_requests();
                      click(d, P::ID_BUTTON2);
                  }),
                  answer_address_question(wxID_YES));
    const std::vector<write_request> writes = writes_in(requests());
    // The 13 writes of a full save start at the old unit 100 and end at the new unit 50. After the
    // save the controller's bus_id is 50 and byte 76 holds 50.
    ASSERT_EQ(13u, writes.size()) << log();
    EXPECT_EQ(100, writes[0].unit);
    EXPECT_EQ(50, writes.back().unit);
    EXPECT_EQ(50, controller->bus_id);
    EXPECT_EQ(50, byte_at(sim->registers(), 76));
}

}  // namespace
}  // namespace tw_dialog_test
