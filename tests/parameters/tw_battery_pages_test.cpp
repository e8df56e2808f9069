// The battery pages in the dialog: the ranges of each cell type, the ranges that follow the
// absorption, float and cutoff voltages while the user edits, the unknown cell type, and the equalize
// and temperature-coefficient rules as they reach the device.
#include <wx/checkbox.h>
#include <wx/spinctrl.h>

#include "tw_dialog_fixture.h"

namespace tw_dialog_test {
namespace {

using P = ConfigTWParameter;

// One expected minimum and maximum for the double spin control with this id.
struct range_row {
    long id;
    double min, max;
};

// Compares every row with 1e-6 tolerance; failures print the id as an offset from ID_STATICTEXT43
// rather than the raw id, and a missing control ends only this helper through ASSERT_NE, not the
// calling test.
void expect_ranges(wxWindow* d, const std::vector<range_row>& rows) {
    for (const range_row& r : rows) {
        auto* spin = control<wxSpinCtrlDouble>(d, r.id);
        ASSERT_NE(spin, nullptr);
        EXPECT_NEAR(r.min, spin->GetMin(), 1e-6) << r.id - P::ID_STATICTEXT43;
        EXPECT_NEAR(r.max, spin->GetMax(), 1e-6) << r.id - P::ID_STATICTEXT43;
    }
}

// Reads a double spin control's current value by id, with no check that the control exists.
double value_of(wxWindow* d, long id) {
    return control<wxSpinCtrlDouble>(d, id)->GetValue();
}

class TwBatteryPages : public TwDialogTest {};

// With test_image the dependent limits sit 0.05 from the stored voltages: absorption exit tops out
// at 2.40 − 0.05 = 2.35, float exit at 2.25 − 0.05 = 2.20, cutoff recovery starts at 1.85 + 0.05 =
// 1.90, and equalize starts at the absorption voltage, 2.40; the other limits are the cell type's
// own.
TEST_F(TwBatteryPages, TheCellTypesLimitsAndTheStoredVoltagesSetTheRanges) {
    // Cell type 0 with absorption 2.40, float 2.25 and cutoff 1.85 (test_image).
    start_on_bus(test_image());
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      auto* cells = control<wxSpinCtrl>(d, P::ID_SPINCTRL9);
                      EXPECT_EQ(6, cells->GetMin());
                      EXPECT_EQ(24, cells->GetMax());
                      expect_ranges(d, {{P::ID_SPIN_CTRL_ABSORPTION_VOLTAGE, 1.50, 2.56},
                                        {P::ID_SPIN_CTRL_ABSORPTION_EXIT_VOLTAGE, 1.50, 2.35},
                                        {P::ID_SPIN_CTRL_FLOAT_VOLTAGE, 1.50, 2.56},
                                        {P::ID_SPIN_CTRL_FLOAT_EXIT_VOLTAGE, 1.50, 2.20},
                                        {P::ID_SPIN_CTRL_CUT_OFF_VOLTAGE, 1.50, 2.56},
                                        {P::ID_SPIN_CTRL_CUT_OFF_RECOVERY_VOLTAGE, 1.90, 2.56},
                                        {P::ID_SPIN_CTRL_EQUALIZE_VOLTAGE, 2.40, 2.56}});
                      click(d, P::ID_BUTTON1);
                  }));

    // Cell type 3: 10 to 40 cells, every voltage within 0.80 to 2.00.
    TwRegisterImage nicd = test_image();
    // Byte 20 is the cell type and byte 67 the cell count (see test_image).
    put_byte(nicd, 20, 3);
    put_byte(nicd, 67, 30);
    // Offsets 30 to 54 hold absorption, absorption exit, float, float exit, equalize, cutoff and
    // recovery, so the limits below are 1.45 − 0.05 = 1.40, 1.40 − 0.05 = 1.35, 1.00 + 0.05 =
    // 1.05, and equalize from 1.45.
    put_float(nicd, 30, 1.45f);
    put_float(nicd, 34, 1.35f);
    put_float(nicd, 38, 1.40f);
    put_float(nicd, 42, 1.30f);
    put_float(nicd, 46, 1.55f);
    put_float(nicd, 50, 1.00f);
    put_float(nicd, 54, 1.20f);
    // Registers 10 to 33 cover byte offsets 20 to 67, the battery block changed above; the
    // simulator already runs with test_image, so only these registers are pushed into it.
    for (int reg = 10; reg <= 33; ++reg) {
        sim->set_register(static_cast<uint16_t>(reg), nicd.reg[reg]);
    }
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      auto* cells = control<wxSpinCtrl>(d, P::ID_SPINCTRL9);
                      EXPECT_EQ(10, cells->GetMin());
                      EXPECT_EQ(40, cells->GetMax());
                      EXPECT_EQ(30, cells->GetValue());
                      expect_ranges(d, {{P::ID_SPIN_CTRL_ABSORPTION_VOLTAGE, 0.80, 2.00},
                                        {P::ID_SPIN_CTRL_ABSORPTION_EXIT_VOLTAGE, 0.80, 1.40},
                                        {P::ID_SPIN_CTRL_FLOAT_VOLTAGE, 0.80, 2.00},
                                        {P::ID_SPIN_CTRL_FLOAT_EXIT_VOLTAGE, 0.80, 1.35},
                                        {P::ID_SPIN_CTRL_CUT_OFF_VOLTAGE, 0.80, 2.00},
                                        {P::ID_SPIN_CTRL_CUT_OFF_RECOVERY_VOLTAGE, 1.05, 2.00},
                                        {P::ID_SPIN_CTRL_EQUALIZE_VOLTAGE, 1.45, 2.00}});
                      EXPECT_NEAR(1.45, value_of(d, P::ID_SPIN_CTRL_ABSORPTION_VOLTAGE), 1e-6);
                      click(d, P::ID_BUTTON1);
                  }));
}

// Edits each parent voltage in turn and checks that the dependent values are clamped into their
// new limits, then that the save sends exactly what the pages showed.
TEST_F(TwBatteryPages, DependentRangesFollowTheUsersVoltages) {
    TwRegisterImage image = test_image();
    put_float(image, 30, 2.47f);  // absorption
    put_float(image, 34, 2.42f);  // absorption exit
    put_float(image, 46, 2.47f);  // equalize
    start_on_bus(image);
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      auto* absorption = control<wxSpinCtrlDouble>(d, P::ID_SPIN_CTRL_ABSORPTION_VOLTAGE);
                      auto* equalize = control<wxSpinCtrlDouble>(d, P::ID_SPIN_CTRL_EQUALIZE_VOLTAGE);
                      // Absorption down to 2.40: the exit voltage moves down to 2.35, the equalize voltage
                      // stays.
                      change(absorption, 2.40);
                      // Absorption 2.40 lowers the exit maximum to 2.35, so the stored 2.42 is
                      // clamped to 2.35; the equalize minimum falls to 2.40 and its 2.47 is left
                      // alone.
                      expect_ranges(d, {{P::ID_SPIN_CTRL_EQUALIZE_VOLTAGE, 2.40, 2.56},
                                        {P::ID_SPIN_CTRL_ABSORPTION_EXIT_VOLTAGE, 1.50, 2.35}});
                      EXPECT_NEAR(2.35, value_of(d, P::ID_SPIN_CTRL_ABSORPTION_EXIT_VOLTAGE), 1e-9);
                      EXPECT_NEAR(2.47, equalize->GetValue(), 1e-6);
                      // Equalize at 2.42, absorption up to 2.45: the equalize voltage moves up with it.
                      equalize->SetValue(2.42);
                      change(absorption, 2.45);
                      expect_ranges(d, {{P::ID_SPIN_CTRL_EQUALIZE_VOLTAGE, 2.45, 2.56},
                                        {P::ID_SPIN_CTRL_ABSORPTION_EXIT_VOLTAGE, 1.50, 2.40}});
                      EXPECT_NEAR(2.45, equalize->GetValue(), 1e-9);
                      // The exit maximum rises to 2.40, but a value already inside the range
                      // (2.35) is not raised.
                      EXPECT_NEAR(2.35, value_of(d, P::ID_SPIN_CTRL_ABSORPTION_EXIT_VOLTAGE), 1e-9);
                      // Float down to 2.10: the float exit voltage (2.15) moves to 2.05.
                      change(control<wxSpinCtrlDouble>(d, P::ID_SPIN_CTRL_FLOAT_VOLTAGE), 2.10);
                      expect_ranges(d, {{P::ID_SPIN_CTRL_FLOAT_EXIT_VOLTAGE, 1.50, 2.05}});
                      EXPECT_NEAR(2.05, value_of(d, P::ID_SPIN_CTRL_FLOAT_EXIT_VOLTAGE), 1e-9);
                      // A cutoff typed as 1.857 is held at 1.86; the recovery range starts 0.05 above.
                      change(control<wxSpinCtrlDouble>(d, P::ID_SPIN_CTRL_CUT_OFF_VOLTAGE), 1.857);
                      EXPECT_DOUBLE_EQ(1.86, value_of(d, P::ID_SPIN_CTRL_CUT_OFF_VOLTAGE));
                      expect_ranges(d, {{P::ID_SPIN_CTRL_CUT_OFF_RECOVERY_VOLTAGE, 1.91, 2.56}});
                      // The float voltage does not move the absorption ranges, nor the cutoff the others.
                      expect_ranges(d, {{P::ID_SPIN_CTRL_ABSORPTION_EXIT_VOLTAGE, 1.50, 2.40}});
                      // Drops the requests from opening the dialog, so the writes below come only
                      // from the save click.
                      clear_requests();
                      click(d, P::ID_BUTTON2);
                  }));
    // What the pages showed is what block 1 carries.
    const std::vector<write_request> writes = writes_in(requests());
    // The first write is taken as starting at register 10 (byte offset 20); its values are placed
    // from there, so the byte offsets below index the same layout as test_image.
    ASSERT_FALSE(writes.empty());
    TwRegisterImage sent;
    for (uint16_t k = 0; k < writes[0].count; ++k) {
        sent.reg[10 + k] = writes[0].values[k];
    }
    EXPECT_EQ(2.45f, float_at(sent, 30));
    EXPECT_EQ(2.35f, float_at(sent, 34));
    EXPECT_EQ(2.10f, float_at(sent, 38));
    EXPECT_EQ(2.05f, float_at(sent, 42));
    EXPECT_EQ(2.45f, float_at(sent, 46));
    EXPECT_EQ(1.86f, float_at(sent, 50));
    // Offset 54 is the cutoff recovery, still 2.05.
    EXPECT_EQ(2.05f, float_at(sent, 54));
}

// Cell type 5 has no limits: a message appears when the pages are filled and again on each
// absorption, float and cutoff change, and the saved block must match the device register for
// register.
TEST_F(TwBatteryPages, AnUnknownCellTypeIsReportedAndItsVoltagesGoBackAsTheDeviceHasThem) {
    TwRegisterImage image = test_image();
    put_byte(image, 20, 5);
    start_on_bus(image);
    wxString on_fill, on_absorption, on_float, on_cutoff;
    // wxTEST_DIALOG handles the modals in this order: the fill message, the dialog itself, then
    // one message per voltage change made inside it.
    wxTEST_DIALOG(open_parameters(), expect_message(on_fill), with_dialog([&](ConfigTWParameter* d) {
                      change(control<wxSpinCtrlDouble>(d, P::ID_SPIN_CTRL_ABSORPTION_VOLTAGE), 2.40);
                      change(control<wxSpinCtrlDouble>(d, P::ID_SPIN_CTRL_FLOAT_VOLTAGE), 2.25);
                      // Even with no cell type the cutoff is held at two decimals.
                      change(control<wxSpinCtrlDouble>(d, P::ID_SPIN_CTRL_CUT_OFF_VOLTAGE), 1.857);
                      EXPECT_DOUBLE_EQ(1.86, value_of(d, P::ID_SPIN_CTRL_CUT_OFF_VOLTAGE));
                      // Back to what the device has, then save.
                      control<wxSpinCtrlDouble>(d, P::ID_SPIN_CTRL_CUT_OFF_VOLTAGE)->SetValue(1.85f);
                      clear_requests();
                      click(d, P::ID_BUTTON2);
                  }),
                  expect_message(on_absorption), expect_message(on_float), expect_message(on_cutoff));
    EXPECT_EQ("Error, unknown cell type! Please contact Orvex", on_fill);
    EXPECT_EQ("Error, unknown cell type!", on_absorption);
    EXPECT_EQ("Error, unknown cell type!", on_float);
    EXPECT_EQ("Error, unknown cell type!", on_cutoff);
    const std::vector<write_request> writes = writes_in(requests());
    ASSERT_FALSE(writes.empty());
    // Each register of the first write is compared with the register the device started with.
    for (uint16_t k = 0; k < writes[0].count; ++k) {
        ASSERT_EQ(image.reg[10 + k], writes[0].values[k]) << "register " << 10 + k;
    }
}

// The "Enabled" box switches the three equalize controls on and off; a save writes the time, the
// coefficient in thousandths and the manual flag, and a zero time reads back as not enabled.
TEST_F(TwBatteryPages, EqualizeAndTemperatureCoefficientReachTheDeviceAsTheyShow) {
    start_on_bus(test_image());
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      auto* enabled = control<wxCheckBox>(d, P::ID_CHECKBOX13);
                      const long equalize_ids[] = {P::ID_SPIN_CTRL_EQUALIZE_VOLTAGE, P::ID_SPINCTRL25,
                                                   P::ID_SPINCTRL26};
                      tick(enabled, false);
                      for (long id : equalize_ids) {
                          EXPECT_FALSE(wxWindow::FindWindowById(id, d)->IsEnabled());
                      }
                      tick(enabled, true);
                      for (long id : equalize_ids) {
                          EXPECT_TRUE(wxWindow::FindWindowById(id, d)->IsEnabled());
                      }
                      // Enabled with a time of 0; coefficient -5; manual equalize ticked.
                      change(control<wxSpinCtrl>(d, P::ID_SPINCTRL25), 0);
                      change(control<wxSpinCtrl>(d, P::ID_SPINCTRL27), -5);
                      tick(control<wxCheckBox>(d, P::ID_CHECKBOX4), true);
                      click(d, P::ID_BUTTON2);
                  }));
    // Reads the simulator's registers, so the checks are on what the device stored, not on the
    // request bytes.
    TwRegisterImage now = sim->registers();
    EXPECT_EQ(0, word_at(now, 28));
    EXPECT_EQ(7, byte_at(now, 22));
    EXPECT_EQ(-0.005f, float_at(now, 58));
    EXPECT_EQ(1, byte_at(now, 71));
    // Opened again: the time of 0 shows as not enabled (its controls disabled), -5 as -5.
    wxTEST_DIALOG(open_parameters(), with_dialog([&](ConfigTWParameter* d) {
                      EXPECT_FALSE(control<wxCheckBox>(d, P::ID_CHECKBOX13)->GetValue());
                      EXPECT_FALSE(control<wxSpinCtrl>(d, P::ID_SPINCTRL26)->IsEnabled());
                      EXPECT_EQ(7, control<wxSpinCtrl>(d, P::ID_SPINCTRL26)->GetValue());
                      EXPECT_EQ(-5, control<wxSpinCtrl>(d, P::ID_SPINCTRL27)->GetValue());
                      // Saved without "Enabled": time and interval go out as 0.
                      click(d, P::ID_BUTTON2);
                  }));
    // With "Enabled" unticked, the save writes 0 for both the time at offset 28 and the interval
    // at offset 22, although the interval control still showed 7.
    now = sim->registers();
    EXPECT_EQ(0, word_at(now, 28));
    EXPECT_EQ(0, byte_at(now, 22));
}

}  // namespace
}  // namespace tw_dialog_test
