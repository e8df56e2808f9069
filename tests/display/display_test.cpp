// The selected device's status, values, gauges and menu state, for both device kinds, with values a
// device might really send (and some it should not).
#include <wx/gauge.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <functional>
#include <limits>

#include "display_fixture.h"
#include "mainwindow/xydynamictimedataset.h"
#include "sim/celvo_sim.h"
#include "sim/tw_sim.h"
#include "support/local_time.h"

namespace display_test {
namespace {

// Used only in GaugesClampWhatADeviceSends, where each is written into a real register to check
// that a gauge stays within its range.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Each test gets a fresh frame with two charge controllers and one balancer. The settings file is
// written before start, so the frame comes up with exactly these three devices.
class SelectedDeviceTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        write_ini({{"Roof"}, {"Shed"}, {"Cell", DEVICE_TYPE_CELVO}});
        start();
        roof = tw("Roof");
        shed = tw("Shed");
        cell = celvo("Cell");
        // Stops the test before its body runs if any name did not resolve to a device of the
        // expected kind, so the tests themselves need no null checks.
        ASSERT_TRUE(roof && shed && cell);
    }

    // A record with round numbers whose gauge positions are easy to tell.
    static TwRegisterImage plain_record() {
        // Registers left unset keep the simulator sample's values. The expected texts in the first
        // test that this function does not set, such as the absorption voltage, come from that
        // sample.
        TwRegisterImage r = quillet_sim::tw_sample_image();
        r.set_real(tw_reg::u_bat, 12.5f);
        r.set_real(tw_reg::u_cutoff, 11.5f);
        r.set_real(tw_reg::u_float, 13.5f);
        r.set_real(tw_reg::i_in, 2.0f);
        r.set_real(tw_reg::i_out, 2.75f);
        r.set_real(tw_reg::u_in, 18.5f);
        r.set_real(tw_reg::input1, 1.5f);
        r.reg[tw_reg::lvp_clvp] = 0x0001;                   // LVP on, C-LVP off
        r.reg[tw_reg::uvp_covp] = 0x0100;                   // UVP off, C-OVP on
        r.reg[tw_reg::hvp_internal_temp_err] = 0x0000;      // HVP and device temperature off
        r.reg[tw_reg::temp_bat_i_limit] = 0x0200;           // current limit on
        r.reg[tw_reg::communication_temp_sensor] = 0x0007;  // communication error 7
        r.reg[tw_reg::hiv_input_err] = 0x0100;              // HIV on
        r.reg[tw_reg::reset_status] = 5;
        // The cast stores -5 as its 16-bit two's-complement pattern. The first test expects it
        // shown back as signed, as "-05".
        r.reg[tw_reg::internal_temp] = static_cast<uint16_t>(-5);
        r.reg[tw_reg::div_pwm_out] = 7;
        r.reg[tw_reg::sl_current_led_pwm] = 0x6400;
        r.reg[tw_reg::sl_bat_mode] = 0x0000;
        r.reg[tw_reg::cell_first + tw_reg::cell_stride * 11] = 3500;  // cell 12
        r.reg[tw_reg::cell_first + tw_reg::cell_stride * 13] = 2250;  // cell 14
        return r;
    }

    // "Last updated at: ", the time of a store made since `before`, " records: 1".
    void expect_last_update(std::time_t before) const {
        // Splits the label into a fixed head, a time text and a fixed tail. The middle must read
        // as a local time between `before` and now, so the check holds however far the clock moved
        // during the store.
        const std::string label(frame->last_update_label->GetLabel().utf8_str());
        const std::string head = "Last updated at: ";
        const std::string tail = " records: 1";
        // Guards the substr calls below: if the label were not longer than head and tail together,
        // the size_t length of the middle would wrap.
        ASSERT_GT(label.size(), head.size() + tail.size()) << label;
        EXPECT_EQ(label.substr(0, head.size()), head);
        EXPECT_EQ(label.substr(label.size() - tail.size()), tail);
        EXPECT_TRUE(quillet_test::is_local_time_within(
            label.substr(head.size(), label.size() - head.size() - tail.size()), before, std::time(nullptr)));
    }

    // True only when all five output items are enabled. output_menus_disabled is not its negation,
    // since it needs all five disabled, so a mixed state fails both.
    bool output_menus_enabled() const {
        return frame->set_output_state_item->IsEnabled() && frame->switch_output1_item->IsEnabled() &&
               frame->switch_output2_item->IsEnabled() && frame->switch_output3_item->IsEnabled() &&
               frame->switch_output4_item->IsEnabled();
    }
    bool output_menus_disabled() const {
        return !frame->set_output_state_item->IsEnabled() && !frame->switch_output1_item->IsEnabled() &&
               !frame->switch_output2_item->IsEnabled() && !frame->switch_output3_item->IsEnabled() &&
               !frame->switch_output4_item->IsEnabled();
    }

    // These are set in SetUp after start and are null before that.
    TW_Device* roof = nullptr;
    TW_Device* shed = nullptr;
    Celvo* cell = nullptr;
};

// Converts through UTF-8 so the result compares with narrow string literals.
std::string text(wxTextCtrl* box) {
    return std::string(box->GetValue().utf8_str());
}

// Selects roof before storing, so the store's display update is for the shown device. Green (0,
// 128, 0) is the online colour here; the offline test expects red for the same item.
TEST_F(SelectedDeviceTest, AStoredRecordFillsEveryPageOfTheChargeController) {
    select(roof);
    const std::time_t before = std::time(nullptr);
    store(roof, plain_record());
    EXPECT_EQ(frame->status_label->GetLabel(), "DEVICE ONLINE");
    expect_last_update(before);
    EXPECT_EQ(frame->device_tree->GetItemTextColour(roof->get_tree_item()), wxColour(0, 128, 0));
    EXPECT_TRUE(frame->send_user_command_item->IsEnabled());
    EXPECT_TRUE(frame->device_parameter_item->IsEnabled());
    EXPECT_TRUE(output_menus_enabled());
    EXPECT_TRUE(frame->auto_poll_item->IsChecked());

    // Each box shows its own value (a swapped pair would show up here).
    const struct {
        wxTextCtrl* box;
        wxString expected;
    } boxes[] = {
        {frame->txt_charger_mode, "MPPT CHARGING"},
        {frame->txt_output_mode, "OUTPUT USER ON"},
        {frame->txt_ubat, "12.50"},
        {frame->txt_current_batterie_in, "2.0"},
        {frame->txt_uin, "18.5"},
        {frame->txt_current_out, "2.8"},
        {frame->textctrl1, "25"},
        {frame->txt_power_out, "34.375"},
        {frame->txt_temperature_batterie, "-2.5"},
        {frame->text_absorption_voltage, "14.40"},
        {frame->text_absorption_exit_voltage, "13.80"},
        {frame->text_float_voltage, "13.50"},
        {frame->text_float_exit_voltage, "12.90"},
        {frame->text_equalize_voltage, "14.60"},
        {frame->text_cutoff_voltage, "11.50"},
        {frame->text_cutoff_recovery_voltage, "12.50"},
        {frame->text_batt_current_limit, "40"},
        {frame->text_power_in_today, "250.5"},
        {frame->text_power_in_yesterday, "980.0"},
        {frame->text_power_in_total, "123456.0"},
        {frame->text_power_out_today, "120.2"},
        {frame->text_power_out_yesterday, "450.0"},
        {frame->text_power_out_total, "65432.0"},
        {frame->textctrl2, "9.500000"},
        {frame->text_gps_latitude, "48.250000"},
        {frame->text_gps_altitude, "512.000000"},
        {frame->text_batt_ah_counter, "123.5"},
        {frame->txt_batterie_current, "3.5"},
        {frame->text_pwm, "640"},
        {frame->textctrl3, "800"},
        {frame->text_input1, "1.5"},
        {frame->text_input2, "2.5"},
        {frame->text_input3, "3.5"},
        {frame->text_input4, "4.5"},
        {frame->textctrl_device_temperature, "-05"},
        {frame->textctrl_reset_flags, "005"},
        {frame->textctrl_lvp, "ACTIVE"},
        {frame->textctrl_uvp, "NOT ACTIVE"},
        {frame->textctrl_ovp, "NOT ACTIVE"},
        {frame->textctrl_c_ovp, "ACTIVE"},
        {frame->textctrl_c_lvp, "NOT ACTIVE"},
        {frame->textctrl_device_temp_protect, "NOT ACTIVE"},
        {frame->textctrl_batt_temp_protect, "NOT ACTIVE"},
        {frame->textctrl_temp_sensor_error, "NOT ACTIVE"},
        {frame->textctrl_hiv, "ACTIVE"},
        {frame->textctrl_current_limit, "ACTIVE"},
        {frame->textctrl_communication_error, "ACTIVE (ERROR: 7)"},
        {frame->textctrl_diversion_out, "007"},
        {frame->textctrl_sl_output_power, "100"},
        {frame->textctrl_sl_low_power_mode, "NOT ACTIVE"},
        {frame->cell_texts[11], "3.50"},
        {frame->cell_texts[13], "2.25"},
    };
    // Each box must hold its text and be enabled. The widget name in the failure message
    // identifies which pairing broke.
    for (const auto& b : boxes) {
        EXPECT_EQ(b.box->GetValue(), b.expected) << b.box->GetName();
        EXPECT_TRUE(b.box->IsEnabled()) << b.box->GetName();
    }
    // Compares all 16 cell texts with the device's own formatting, which covers the cells the
    // table leaves at their sample values.
    for (int k = 0; k < 16; ++k) {
        EXPECT_EQ(frame->cell_texts[k]->GetValue(), roof->get_cell_voltage_text(k)) << k;
    }

    const struct {
        wxGauge* gauge;
        int position;
    } gauges[] = {
        {frame->gauge_ubat, 50},                // (12.5 - 11.5) x 100 / (13.5 - 11.5)
        {frame->gauge_current_batterie_in, 6},  // 2 A of 30
        {frame->gauge_uin, 18},                 // 18.5 V truncated
        {frame->gauge_current_out, 9},          // 2.75 A of 30
        {frame->gauge_power_input, 6},          // 25 W of 12.5 V x 30 A
        {frame->gauge_power_out, 9},            // 34.375 W
        {frame->gauge_input1, 15},
        {frame->cell_gauges[11], 75},  // 3.5 V
        {frame->cell_gauges[13], 12},  // 2.25 V
    };
    // Positions are whole numbers that truncate rather than round. For example, 2 A of 30 is 6.67
    // percent and reads 6, not 7.
    for (const auto& g : gauges) {
        EXPECT_EQ(g.gauge->GetValue(), g.position) << g.gauge->GetName();
    }
}

// Register values are outside input: every case must give a gauge within its range and no toolkit
// assertion (which fails the test).
TEST_F(SelectedDeviceTest, GaugesClampWhatADeviceSends) {
    select(roof);
    // Each case changes one register of a fresh record, stores it and reads one gauge. The gauge
    // lambda is only called after the store.
    const struct {
        const char* what;
        std::function<void(TwRegisterImage&)> change;
        std::function<wxGauge*()> gauge;
        // Expected positions are the clamped ends 0 and 100. With float equal to disconnect, the
        // span 13.5 - 11.5 becomes 11.5 - 11.5 = 0. With a battery voltage of 0, the power-input
        // full scale of battery voltage x 30 A is also 0.
        int position;
    } cases[] = {
        {"battery below disconnect", [](TwRegisterImage& r) { r.set_real(tw_reg::u_bat, 11.0f); },
         [&] { return frame->gauge_ubat; }, 0},
        {"float equals disconnect", [](TwRegisterImage& r) { r.set_real(tw_reg::u_float, 11.5f); },
         [&] { return frame->gauge_ubat; }, 0},
        {"battery voltage NaN", [](TwRegisterImage& r) { r.set_real(tw_reg::u_bat, nan); },
         [&] { return frame->gauge_ubat; }, 0},
        {"40 A in", [](TwRegisterImage& r) { r.set_real(tw_reg::i_in, 40.0f); },
         [&] { return frame->gauge_current_batterie_in; }, 100},
        {"-3 A in", [](TwRegisterImage& r) { r.set_real(tw_reg::i_in, -3.0f); },
         [&] { return frame->gauge_current_batterie_in; }, 0},
        {"infinite input current", [](TwRegisterImage& r) { r.set_real(tw_reg::i_in, inf); },
         [&] { return frame->gauge_power_input; }, 100},
        {"no battery voltage", [](TwRegisterImage& r) { r.set_real(tw_reg::u_bat, 0.0f); },
         [&] { return frame->gauge_power_input; }, 0},
        {"NaN battery voltage", [](TwRegisterImage& r) { r.set_real(tw_reg::u_bat, nan); },
         [&] { return frame->gauge_power_out; }, 0},
        {"input voltage huge", [](TwRegisterImage& r) { r.set_real(tw_reg::u_in, 3.0e38f); },
         [&] { return frame->gauge_uin; }, 100},
        {"input 1 minus infinity", [](TwRegisterImage& r) { r.set_real(tw_reg::input1, -inf); },
         [&] { return frame->gauge_input1; }, 0},
        {"input 4 NaN", [](TwRegisterImage& r) { r.set_real(tw_reg::input4, nan); },
         [&] { return frame->gauge_input4; }, 0},
        {"cell at 65.535 V", [](TwRegisterImage& r) { r.reg[tw_reg::cell_first] = 65535; },
         [&] { return frame->cell_gauges[0]; }, 100},
        {"cell at 0 V", [](TwRegisterImage& r) { r.reg[tw_reg::cell_first + tw_reg::cell_stride * 15] = 0; },
         [&] { return frame->cell_gauges[15]; }, 0},
    };
    // Starting each case from plain_record stops an earlier change, such as a NaN battery voltage,
    // from carrying into the next case.
    for (const auto& c : cases) {
        TwRegisterImage r = plain_record();
        c.change(r);
        store(roof, r);
        EXPECT_EQ(c.gauge()->GetValue(), c.position) << c.what;
    }
}

// The balancer is selected before its store, as in the first test. t_min and u_max are pushed past
// the ends of their gauges to check clamping, and u is set so that its box and gauge1 have a known
// value.
TEST_F(SelectedDeviceTest, BalancerValuesAndGauges) {
    CelvoRegisterImage r = quillet_sim::celvo_sample_image();
    r.reg[celvo_reg::u] = 750;  // 3 V
    r.reg[celvo_reg::pwm] = 255;
    r.reg[celvo_reg::t_min] = 0;      // -60 degrees: below the gauge
    r.reg[celvo_reg::u_max] = 65535;  // 262 V: above it
    r.reg[celvo_reg::u_min] = 600;    // 2.4 V
    select(cell);
    const std::time_t before = std::time(nullptr);
    // Goes through the Celvo overload of store, which sets the image and answer_ok and then calls
    // the balancer's save_data.
    store(cell, r);
    EXPECT_EQ(frame->status_label->GetLabel(), "DEVICE ONLINE");
    expect_last_update(before);
    const struct {
        wxTextCtrl* box;
        wxString expected;
    } boxes[] = {
        {frame->textctrl_cell_voltage, "3.00"},
        {frame->textctrl9, "25.0"},
        {frame->textctrl4, "255"},
        {frame->textctrl7, "262.14"},
        {frame->textctrl8, "2.40"},
        {frame->textctrl10, "26.0"},
        {frame->textctrl11, "-60.0"},
        {frame->textctrl12, "NOT ACTIVE"},
        {frame->textctrl19, "ACTIVE"},
        {frame->textctrl14, "3"},
        {frame->textctrl15, "AUTO MODE"},
        {frame->textctrl16, "NOT ACTIVE"},
        {frame->textctrl18, "NOT ACTIVE"},
    };
    for (const auto& b : boxes) {
        EXPECT_EQ(b.box->GetValue(), b.expected) << b.box->GetName();
        EXPECT_TRUE(b.box->IsEnabled()) << b.box->GetName();
    }
    EXPECT_EQ(frame->gauge1->GetValue(), 50);
    EXPECT_EQ(frame->gauge4->GetValue(), 56);  // 25 degrees: (25 + 20) x 1.25 = 56.25
    // Shows that this gauge truncates its product: a result just under 100 reads 99 rather than
    // 100.
    EXPECT_EQ(frame->gauge7->GetValue(), 99);  // 255 x (100 / 255) lies just below 100
    EXPECT_EQ(frame->gauge2->GetValue(), 100);
    EXPECT_EQ(frame->gauge3->GetValue(), 20);
    EXPECT_EQ(frame->gauge6->GetValue(), 0);
}

// Only set_online(false) happens after the store. It alone must change the status, the tree colour
// and the device menus.
TEST_F(SelectedDeviceTest, AnOfflineDeviceKeepsItsValuesAndLosesItsDeviceCommands) {
    select(roof);
    store(roof, plain_record());
    // The point count is taken before going offline, so the check below shows that the charts are
    // neither cleared nor extended.
    const size_t points = frame->ubat_serie->GetCount();
    roof->set_online(false);
    EXPECT_EQ(frame->status_label->GetLabel(), "DEVICE OFFLINE");
    EXPECT_EQ(frame->device_tree->GetItemTextColour(roof->get_tree_item()), wxColour(255, 0, 0));
    EXPECT_FALSE(frame->send_user_command_item->IsEnabled());
    EXPECT_FALSE(frame->device_parameter_item->IsEnabled());
    EXPECT_TRUE(output_menus_disabled());
    // Going offline keeps the last values visible and enabled; it does not empty or grey them as a
    // device without records does.
    EXPECT_EQ(text(frame->txt_ubat), "12.50");
    EXPECT_TRUE(frame->txt_ubat->IsEnabled());
    EXPECT_EQ(frame->gauge_ubat->GetValue(), 50);
    EXPECT_EQ(frame->ubat_serie->GetCount(), points);
    EXPECT_FALSE(frame->station_log->IsEmpty());
}

// Storing to roof first fills every widget. Switching to shed then shows that the widgets are
// emptied and disabled, not merely never written.
TEST_F(SelectedDeviceTest, AChargeControllerWithoutRecordsShowsEmptyDisabledValues) {
    select(roof);
    store(roof, plain_record());
    select(shed);
    EXPECT_EQ(frame->status_label->GetLabel(), "DEVICE OFFLINE");
    EXPECT_EQ(frame->last_update_label->GetLabel(), "Last updated at: -/-");
    for (wxTextCtrl* box :
         {frame->txt_ubat, frame->textctrl_lvp, frame->cell_texts[15], frame->textctrl_reset_flags}) {
        EXPECT_TRUE(box->IsEmpty()) << box->GetName();
        EXPECT_FALSE(box->IsEnabled()) << box->GetName();
    }
    // The gauge and both chart series must also be reset, not just the text boxes.
    EXPECT_EQ(frame->gauge_ubat->GetValue(), 0);
    EXPECT_EQ(frame->ubat_serie->GetCount(), 0u);
    EXPECT_EQ(frame->cell_series[15]->GetCount(), 0u);
    EXPECT_FALSE(frame->station_log->IsEnabled());
    EXPECT_TRUE(frame->station_log->IsEmpty());
}

// With shed selected, roof's store leads to an unforced refresh for a device that is not shown.
// Only roof's tree colour may change.
TEST_F(SelectedDeviceTest, AnUnforcedRefreshForAnotherDeviceOnlyRecoloursTheTree) {
    select(shed);
    store(roof, plain_record());  // the current device is not the selected one
    EXPECT_EQ(frame->device_tree->GetItemTextColour(roof->get_tree_item()), wxColour(0, 128, 0));
    EXPECT_EQ(frame->device_tree->GetItemTextColour(shed->get_tree_item()), wxColour(255, 0, 0));
    // Labels, boxes and charts still describe shed, which has no records.
    EXPECT_EQ(frame->last_update_label->GetLabel(), "Last updated at: -/-");
    EXPECT_TRUE(frame->txt_ubat->IsEmpty());
    EXPECT_EQ(frame->ubat_serie->GetCount(), 0u);
}

// select_root hides both notebooks and disables the device menus, even though roof still holds a
// record.
TEST_F(SelectedDeviceTest, AForcedRefreshWithTheRootSelectedWritesOnlyTheTwoLabels) {
    select(roof);
    store(roof, plain_record());
    select_root();
    EXPECT_FALSE(frame->tarnwell_notebook->IsShown());
    EXPECT_FALSE(frame->celvo_notebook->IsShown());
    EXPECT_FALSE(frame->edit_device_connection_item->IsEnabled());
    EXPECT_FALSE(frame->delete_device_item->IsEnabled());
    EXPECT_FALSE(frame->auto_poll_item->IsEnabled());
    EXPECT_FALSE(frame->send_user_command_item->IsEnabled());
    EXPECT_TRUE(output_menus_disabled());
    // A later forced refresh touches neither values nor menus.
    frame->device_parameter_item->Enable(true);
    frame->UpdateDisplay(true);
    EXPECT_EQ(frame->status_label->GetLabel(), "Please select device on left side!");
    EXPECT_EQ(frame->last_update_label->GetLabel(), "Last updated at: -/-");
    // The charge-controller box keeps the value from the earlier store because the refresh with
    // the root selected does not touch values.
    EXPECT_EQ(text(frame->txt_ubat), "12.50");
    EXPECT_TRUE(frame->device_parameter_item->IsEnabled());
}

// Both devices get records before any selection, so each notebook has data to show when its device
// is chosen.
TEST_F(SelectedDeviceTest, SelectingABalancerShowsItsNotebookAndDisablesTheOutputs) {
    store(roof, plain_record());
    store(cell, quillet_sim::celvo_sample_image());
    select(roof);
    EXPECT_TRUE(frame->tarnwell_notebook->IsShown());
    EXPECT_FALSE(frame->celvo_notebook->IsShown());
    EXPECT_TRUE(output_menus_enabled());
    // The balancer is made inactive, so its auto poll item should show unchecked while roof's
    // shows checked.
    cell->set_active(false);
    select(cell);
    EXPECT_FALSE(frame->tarnwell_notebook->IsShown());
    EXPECT_TRUE(frame->celvo_notebook->IsShown());
    // Output menus follow the device kind, not the online state: they stay disabled for a balancer
    // that answered.
    EXPECT_TRUE(output_menus_disabled());  // although the balancer is online
    EXPECT_TRUE(frame->send_user_command_item->IsEnabled());
    EXPECT_TRUE(frame->edit_device_connection_item->IsEnabled());
    EXPECT_FALSE(frame->auto_poll_item->IsChecked());
    // The charge-controller pages keep what they showed.
    EXPECT_EQ(text(frame->txt_ubat), "12.50");
    select(roof);
    EXPECT_TRUE(frame->auto_poll_item->IsChecked());
    EXPECT_TRUE(output_menus_enabled());
}

// Every value widget of both notebooks, found by walking the pages, so a widget missing from the
// enable lists shows up.
void collect_values(wxWindow* window, std::vector<wxWindow*>& out) {
    // Recurses into every descendant, including the children of widgets already collected, so
    // value widgets at any depth under the notebook pages are found.
    for (wxWindow* child : window->GetChildren()) {
        if (dynamic_cast<wxTextCtrl*>(child) || dynamic_cast<wxGauge*>(child)) {
            out.push_back(child);
        }
        collect_values(child, out);
    }
}

// The fixed counts make an added widget fail this test until both the enable code and the count
// include it.
TEST_F(SelectedDeviceTest, DisablingAndEnablingReachesEveryValueWidget) {
    std::vector<wxWindow*> tarnwell, celvo;
    collect_values(frame->tarnwell_notebook, tarnwell);
    collect_values(frame->celvo_notebook, celvo);
    EXPECT_EQ(tarnwell.size(), 50u + 26u + 16u + 1u);  // boxes, gauges and cells, station log
    EXPECT_EQ(celvo.size(), 20u);
    store(roof, plain_record());
    select(roof);
    // Disabling must also empty the boxes, set the gauges to 0 and clear the chart series. The
    // station log is the one box that is greyed but keeps its text.
    frame->EnableTarnwellValues(false);
    for (wxWindow* w : tarnwell) {
        EXPECT_FALSE(w->IsEnabled()) << w->GetName();
        if (auto* box = dynamic_cast<wxTextCtrl*>(w); box && box != frame->station_log) {
            EXPECT_TRUE(box->IsEmpty()) << w->GetName();
        }
        if (auto* gauge = dynamic_cast<wxGauge*>(w)) {
            EXPECT_EQ(gauge->GetValue(), 0) << w->GetName();
        }
    }
    EXPECT_FALSE(frame->station_log->IsEmpty());  // greyed, not emptied
    EXPECT_EQ(frame->ubat_serie->GetCount(), 0u);
    // Re-enabling only has to restore the enabled state; contents are not checked because
    // disabling cleared them.
    frame->EnableTarnwellValues(true);
    for (wxWindow* w : tarnwell) {
        EXPECT_TRUE(w->IsEnabled()) << w->GetName();
    }
    // The balancer widgets are checked only for their enabled state, first off and then on.
    frame->EnableCelvoValues(false);
    for (wxWindow* w : celvo) {
        EXPECT_FALSE(w->IsEnabled()) << w->GetName();
    }
    frame->EnableCelvoValues(true);
    for (wxWindow* w : celvo) {
        EXPECT_TRUE(w->IsEnabled()) << w->GetName();
    }
}

}  // namespace
}  // namespace display_test
