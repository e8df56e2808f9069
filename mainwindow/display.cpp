// Display of the selected device: tree colours, status lines, value pages, menu state and the
// station event log.
#include <wx/gauge.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <initializer_list>

#include "devices/c_number.h"
#include "devices/celvo.h"
#include "devices/celvo_fields.h"
#include "devices/tw_device.h"
#include "devices/tw_fields.h"
#include "mainwindow/event_log_texts.h"
#include "mainwindow/tarnwell_frame.h"
#include "mainwindow/xydynamictimedataset.h"

namespace {

// Green, used for nodes of devices that report online.
wxColour online_colour() {
    return wxColour(0, 128, 0);
}

wxColour offline_colour() {
    return wxColour(255, 0, 0);
}

// Unchanged widgets are left alone: a refresh after every store then costs little, and a box the
// user is not typing into does not flicker.
void set_text(wxTextCtrl* box, const wxString& text) {
    // Compares before writing, and ChangeValue raises no text event, so refreshes never trigger
    // the box's change handlers.
    if (box->GetValue() != text) {
        box->ChangeValue(text);
    }
}

void set_label(wxStaticText* label, const wxString& text) {
    if (label->GetLabel() != text) {
        label->SetLabel(text);
    }
}

// Positions come from device values: NaN shows as an empty gauge, anything below the range as empty
// and above it as full (the toolkit's gauge takes only 0..range). Truncated toward zero, in extended
// precision so that a product just below a whole number (255 x 0.39215686274509803) stays below it.
void set_gauge(wxGauge* gauge, long double position) {
    // Stays 0 for NaN, because every comparison with NaN is false, and for zero or negative
    // positions.
    int value = 0;
    if (position >= 100.0L) {
        value = 100;
    } else if (position > 0.0L) {
        value = static_cast<int>(position);
    }
    if (gauge->GetValue() != value) {
        gauge->SetValue(value);
    }
}

// A zero divisor gives 0.
double ratio(double numerator, double divisor) {
    // Exactly zero only; any nonzero divisor divides as usual, negative ones included.
    return divisor == 0.0 ? 0.0 : numerator / divisor;
}

void set_tree_colour(wxTreeCtrl* tree, const wxTreeItemId& item, bool online) {
    if (!item.IsOk()) {
        return;  // the node of a device is invalid while the tree is rebuilt around it
    }
    const wxColour colour = online ? online_colour() : offline_colour();
    // Sets the colour only when it differs, as set_text does for text.
    if (tree->GetItemTextColour(item) != colour) {
        tree->SetItemTextColour(item, colour);
    }
}

// How a value box shows its value: as the value's text, or in one of the pages' own forms.
enum class shown_as {
    text,
    three_digits,      // "%03d"
    active,            // "ACTIVE" when not 0, else "NOT ACTIVE"
    active_with_code,  // "ACTIVE (ERROR: %u)" when not 0, else "NOT ACTIVE"
};

using Frame = tarnwellFrame;

// The box is a pointer to member, so one static table serves any frame through f.*box.
struct tw_box {
    wxTextCtrl* Frame::*box;
    tw_value value;
    shown_as form = shown_as::text;
    int index = 0;  // which of Input1-4
};

// The charge-controller value boxes that show one value of the newest record each, page by page.
const tw_box tw_boxes[] = {
    {&Frame::txt_charger_mode, tw_value::charger_mode},
    {&Frame::txt_output_mode, tw_value::output_state},
    {&Frame::txt_ubat, tw_value::u_bat},
    {&Frame::txt_current_batterie_in, tw_value::i_in},
    {&Frame::txt_uin, tw_value::u_in},
    {&Frame::txt_current_out, tw_value::i_out},

    {&Frame::txt_temperature_batterie, tw_value::bat_temp},
    {&Frame::text_absorption_voltage, tw_value::u_absorption},
    {&Frame::text_absorption_exit_voltage, tw_value::u_absorption_exit},
    {&Frame::text_float_voltage, tw_value::u_float},
    {&Frame::text_float_exit_voltage, tw_value::u_float_exit},
    {&Frame::text_equalize_voltage, tw_value::u_equalize},
    {&Frame::text_cutoff_voltage, tw_value::u_cutoff},
    {&Frame::text_cutoff_recovery_voltage, tw_value::u_cutoff_recovery},
    {&Frame::text_batt_current_limit, tw_value::i_limit_bat},

    {&Frame::text_power_in_today, tw_value::p_in_act},
    {&Frame::text_power_in_yesterday, tw_value::p_in_last_day},
    {&Frame::text_power_in_total, tw_value::p_in_total},
    {&Frame::text_power_out_today, tw_value::p_out_act},
    {&Frame::text_power_out_yesterday, tw_value::p_out_last_day},
    {&Frame::text_power_out_total, tw_value::p_out_total},

    {&Frame::textctrl2, tw_value::gps_longitude},
    {&Frame::text_gps_latitude, tw_value::gps_latitude},
    {&Frame::text_gps_altitude, tw_value::gps_altitude},

    {&Frame::text_batt_ah_counter, tw_value::ah_counter},
    {&Frame::txt_batterie_current, tw_value::i_bat},
    {&Frame::text_pwm, tw_value::pwm},
    {&Frame::textctrl3, tw_value::mpp_pwm},
    {&Frame::text_input1, tw_value::input, shown_as::text, 0},
    {&Frame::text_input2, tw_value::input, shown_as::text, 1},
    {&Frame::text_input3, tw_value::input, shown_as::text, 2},
    {&Frame::text_input4, tw_value::input, shown_as::text, 3},
    {&Frame::textctrl_device_temperature, tw_value::internal_temp, shown_as::three_digits},
    {&Frame::textctrl_reset_flags, tw_value::reset_status, shown_as::three_digits},

    {&Frame::textctrl_lvp, tw_value::lvp_bat_error, shown_as::active},
    {&Frame::textctrl_uvp, tw_value::uvp_bat_error, shown_as::active},
    {&Frame::textctrl_ovp, tw_value::hvp_bat_error, shown_as::active},
    {&Frame::textctrl_c_ovp, tw_value::covp_cell_err, shown_as::active},
    {&Frame::textctrl_c_lvp, tw_value::clvp_cell_err, shown_as::active},
    {&Frame::textctrl_device_temp_protect, tw_value::internal_temp_err, shown_as::active},
    {&Frame::textctrl_batt_temp_protect, tw_value::temp_bat_err, shown_as::active},
    {&Frame::textctrl_temp_sensor_error, tw_value::temp_sensor_bat_err, shown_as::active},
    {&Frame::textctrl_hiv, tw_value::hiv_input_err, shown_as::active},
    {&Frame::textctrl_current_limit, tw_value::i_limit_warn, shown_as::active},
    {&Frame::textctrl_communication_error, tw_value::communication_err, shown_as::active_with_code},

    {&Frame::textctrl_diversion_out, tw_value::div_pwm_out, shown_as::three_digits},
    {&Frame::textctrl_sl_output_power, tw_value::sl_current_led_pwm, shown_as::three_digits},
    {&Frame::textctrl_sl_low_power_mode, tw_value::sl_bat_mode, shown_as::active},
};

// The integer is fetched for every form; the text form ignores it and asks for the value's own
// text.
wxString shown_text(const TwRegisterImage& r, const tw_box& b) {
    const int64_t value = tw_value_integer(r, b.value, b.index);
    switch (b.form) {
        case shown_as::three_digits:
            // Example: an internal temperature of 7 shows as "007"; a negative value shows its
            // minus sign and two digits.
            return wxString::Format("%03d", static_cast<int>(value));
        case shown_as::active:
            return value != 0 ? "ACTIVE" : "NOT ACTIVE";
        case shown_as::active_with_code:
            // Example: a communication error code of 5 shows as "ACTIVE (ERROR: 5)".
            return value != 0 ? wxString::Format("ACTIVE (ERROR: %u)", static_cast<unsigned>(value))
                              : wxString("NOT ACTIVE");
        case shown_as::text:
            break;
    }
    return wxString::FromUTF8(tw_value_text(r, b.value, b.index));
}

// The balancer's value boxes, each showing the text of one value of the newest record.
const struct {
    wxTextCtrl* Frame::*box;
    celvo_value value;
} celvo_boxes[] = {
    {&Frame::textctrl_cell_voltage, celvo_value::u}, {&Frame::textctrl7, celvo_value::u_max},
    {&Frame::textctrl8, celvo_value::u_min},         {&Frame::textctrl9, celvo_value::t},
    {&Frame::textctrl10, celvo_value::t_max},        {&Frame::textctrl11, celvo_value::t_min},
    {&Frame::textctrl4, celvo_value::pwm},           {&Frame::textctrl14, celvo_value::delay_counter},
    {&Frame::textctrl15, celvo_value::mode},         {&Frame::textctrl12, celvo_value::t_shutdown},
    {&Frame::textctrl19, celvo_value::u_shutdown},   {&Frame::textctrl16, celvo_value::lvp},
    {&Frame::textctrl18, celvo_value::ovp},
};

// Fills each table box from the newest record, then derives the gauges and computed fields from
// the device's getters.
void refresh_tarnwell_values(tarnwellFrame& f, const TW_Device& d) {
    const TwRegisterImage& r = d.newest_record();
    for (const tw_box& b : tw_boxes) {
        set_text(f.*b.box, shown_text(r, b));
    }

    const double u_bat = d.get_u_bat();
    const double u_cutoff = d.get_u_cutoff();
    // Battery charge between cutoff and float. Example: u_bat 13.0, cutoff 11.0, float 13.8 gives
    // 200 / 2.8 = 71.4, so the gauge shows 71. Float equal to cutoff gives 0.
    set_gauge(f.gauge_ubat, ratio((u_bat - u_cutoff) * 100, d.get_u_float() - u_cutoff));
    // The factor is 100 / 30, so a current of 30 A fills the gauge; 15 A shows 50.
    set_gauge(f.gauge_current_batterie_in, d.get_i_in() * 3.3333333333333335);
    // Input voltage is used as the position directly, so 100 V or more fills the gauge.
    set_gauge(f.gauge_uin, d.get_u_in());
    set_gauge(f.gauge_current_out, d.get_i_out() * 3.3333333333333335);
    // Power in watts: current times battery voltage, each a float as the device sends it.
    const float p_in = d.get_i_in() * d.get_u_bat();
    const float p_out = d.get_i_out() * d.get_u_bat();
    set_text(f.textctrl1, wxString::FromUTF8(c_format("%g", p_in)));
    // Since p_in is i_in times u_bat, this reduces to i_in x 100 / 30, the same scale as the
    // current gauge; with u_bat at 0 the ratio gives 0.
    set_gauge(f.gauge_power_input, ratio(p_in * 100.0, u_bat * 30));
    set_text(f.txt_power_out, wxString::FromUTF8(c_format("%g", p_out)));
    set_gauge(f.gauge_power_out, ratio(p_out * 100.0, u_bat * 30));
    // An input of 10 or more fills the gauge; 4.5 shows 45.
    set_gauge(f.gauge_input1, d.get_input1() * 10.0);
    set_gauge(f.gauge_input2, d.get_input2() * 10.0);
    set_gauge(f.gauge_input3, d.get_input3() * 10.0);
    set_gauge(f.gauge_input4, d.get_input4() * 10.0);

    // Sixteen cells, each with a text box and a gauge, indexed from 0.
    for (unsigned char k = 0; k < 16; ++k) {
        set_text(f.cell_texts[k], wxString::FromUTF8(tw_value_text(r, tw_value::u_cell, k)));
        // Maps 2 V to 0 and 4 V to full. Example: 3.2 V gives 1.2 x 50 = 60.
        set_gauge(f.cell_gauges[k], (d.get_cell_voltage(k) - 2) * 50);
    }
}

wxString last_update_text(const wxString& timestamp, int records) {
    // Example: 12 records give "Last updated at: <timestamp> records: 12".
    return "Last updated at: " + timestamp +
           " records: " + wxString::Format("%ld", static_cast<long>(records));
}

void refresh_tarnwell(tarnwellFrame& f, TW_Device& d) {
    const bool online = d.is_online();
    set_label(f.status_label, online ? _("DEVICE ONLINE") : _("DEVICE OFFLINE"));
    // These commands are enabled only while the device is online, and disabled again when it goes
    // offline.
    for (wxMenuItem* item :
         {f.send_user_command_item, f.set_output_state_item, f.switch_output1_item, f.switch_output2_item,
          f.switch_output3_item, f.switch_output4_item, f.device_parameter_item}) {
        item->Enable(online);
    }
    set_tree_colour(f.device_tree, d.get_tree_item(), online);
    f.auto_poll_item->Check(d.get_active());

    // The charts and event log are refreshed before the record check, so they are updated even
    // while the device has no records.
    f.UpdateBatteryChart();
    f.UpdateSolarChart();
    f.UpdateCellChart();
    f.UpdateEventLog();

    const int records = d.get_record_count();
    // With no records the value widgets are emptied and disabled, and the last update line is
    // reset.
    if (records <= 0) {
        f.EnableTarnwellValues(false);
        set_label(f.last_update_label, _("Last updated at: -/-"));
        return;
    }
    set_label(f.last_update_label, last_update_text(d.get_timestamp_text(), records));
    refresh_tarnwell_values(f, d);
    f.EnableTarnwellValues(true);
}

void refresh_celvo(tarnwellFrame& f, Celvo& d) {
    const bool online = d.is_online();
    set_label(f.status_label, online ? _("DEVICE ONLINE") : _("DEVICE OFFLINE"));
    // A balancer has only these two commands; the output switches stay as OnTreeSelectionChanged
    // set them.
    f.send_user_command_item->Enable(online);
    f.device_parameter_item->Enable(online);
    set_tree_colour(f.device_tree, d.get_tree_item(), online);
    f.auto_poll_item->Check(d.get_active());

    const int records = d.get_record_count();
    if (records <= 0) {
        f.EnableCelvoValues(false);
        set_label(f.last_update_label, _("Last updated at: -/-"));
        return;
    }
    set_label(f.last_update_label, last_update_text(d.get_timestamp_text(), records));
    const CelvoRegisterImage& r = d.newest_record();
    for (const auto& b : celvo_boxes) {
        set_text(f.*b.box, wxString::FromUTF8(celvo_value_text(r, b.value)));
    }
    // Cell voltage uses the same 2 V to 4 V scale as the charge controller's cells.
    set_gauge(f.gauge1, (d.get_u() - 2.0) * 50);
    // Maps -20 to 0 and 60 to full. Example: 20 degrees gives 40 x 1.25 = 50.
    set_gauge(f.gauge4, (d.get_t() + 20.0) * 1.25);
    // The factor is 100 / 255, so a PWM of 255 fills the gauge; 128 shows 50.
    set_gauge(f.gauge7, d.get_pwm() * 0.39215686274509803L);
    set_gauge(f.gauge2, (d.get_u_max() - 2.0) * 50);
    set_gauge(f.gauge3, (d.get_u_min() - 2.0) * 50);
    set_gauge(f.gauge5, (d.get_t_max() + 20.0) * 1.25);
    set_gauge(f.gauge6, (d.get_t_min() + 20.0) * 1.25);
    f.EnableCelvoValues(true);
}

// A value box or gauge: false disables and empties it, true enables it.
void enable_value(wxTextCtrl* box, bool enable) {
    if (!enable) {
        set_text(box, wxEmptyString);
    }
    box->Enable(enable);
}

void enable_value(wxGauge* gauge, bool enable) {
    if (!enable) {
        // Empties the gauge through set_gauge, which writes only when the gauge isn't already at
        // 0.
        set_gauge(gauge, 0);
    }
    gauge->Enable(enable);
}

}  // namespace

// force refreshes the selected device at once; otherwise it is refreshed only when it is also the
// current device.
void tarnwellFrame::UpdateDisplay(bool force) {
    for (const auto& dev : g_device_list) {
        // Every node is recoloured first, whether or not any device is selected.
        set_tree_colour(device_tree, dev->get_tree_item(), dev->is_online());
    }
    MyITemData* data = SelectedItemData();
    // An empty device list is treated like no selection, even when a node is still selected.
    if (!data || g_device_list.empty()) {
        set_label(status_label, _("Please select device on left side!"));
        set_label(last_update_label, _("Last updated at: -/-"));
        return;
    }
    // Without force, a refresh happens only when the current device's node is the selected one, so
    // updates from other devices don't redraw the pages.
    if (!force && !(g_current_device && g_current_device->get_tree_item() == device_tree->GetSelection())) {
        return;
    }
    // The kind decides which typed pointer is used; a null pointer of the matching kind leaves the
    // pages as they were.
    if (data->kind == DEVICE_TYPE_TW && data->tw_device) {
        refresh_tarnwell(*this, *data->tw_device);
    } else if (data->kind == DEVICE_TYPE_CELVO && data->celvo_device) {
        refresh_celvo(*this, *data->celvo_device);
    }
}

void tarnwellFrame::OnTreeSelectionChanged(wxTreeEvent&) {
    MyITemData* data = SelectedItemData();
    if (!data) {
        // With no device selected both value pages are hidden and every device command is
        // disabled.
        device_data_sizer->Show(tarnwell_notebook, false);
        device_data_sizer->Show(celvo_notebook, false);
        for (wxMenuItem* item :
             {edit_device_connection_item, delete_device_item, auto_poll_item, set_output_state_item,
              switch_output1_item, switch_output2_item, switch_output3_item, switch_output4_item,
              send_user_command_item, device_parameter_item}) {
            item->Enable(false);
        }
        device_data_box->Layout();
    } else if (data->kind == DEVICE_TYPE_TW || data->kind == DEVICE_TYPE_CELVO) {
        const bool tw = data->kind == DEVICE_TYPE_TW;
        // The other kind's page is hidden before this kind's page is shown.
        device_data_sizer->Show(tw ? static_cast<wxWindow*>(celvo_notebook) : tarnwell_notebook, false);
        device_data_sizer->Show(tw ? static_cast<wxWindow*>(tarnwell_notebook) : celvo_notebook, true);
        for (wxMenuItem* item : {edit_device_connection_item, delete_device_item, auto_poll_item}) {
            item->Enable(true);
        }
        // The output switches are disabled for a balancer; for a charge controller they follow its
        // online state once refresh_tarnwell runs.
        if (!tw) {
            for (wxMenuItem* item : {set_output_state_item, switch_output1_item, switch_output2_item,
                                     switch_output3_item, switch_output4_item}) {
                item->Enable(false);
            }
        }
        device_data_box->Layout();
    }
    // Forced, so the newly selected device is shown even when it is not the current device.
    UpdateDisplay(true);
}

void tarnwellFrame::EnableTarnwellValues(bool enable) {
    for (const tw_box& b : tw_boxes) {
        // The same table as the refresh, so every box that is filled is also emptied and disabled.
        enable_value(this->*b.box, enable);
    }
    for (wxTextCtrl* box : {textctrl1, txt_power_out}) {
        enable_value(box, enable);
    }
    for (wxGauge* gauge :
         {gauge_ubat, gauge_current_batterie_in, gauge_uin, gauge_current_out, gauge_power_input,
          gauge_power_out, gauge_input1, gauge_input2, gauge_input3, gauge_input4}) {
        enable_value(gauge, enable);
    }
    for (int k = 0; k < 16; ++k) {
        enable_value(cell_texts[k], enable);
        enable_value(cell_gauges[k], enable);
    }
    // The station log keeps its text; only its state follows.
    station_log->Enable(enable);
    if (!enable) {
        // Disabling also empties the battery, solar and cell chart series.
        for (XYDynamicTimeSerie* serie : {ubat_serie, ibat_serie, usolar_serie, ibat_in_serie}) {
            serie->ClearPoints();
        }
        for (XYDynamicTimeSerie* serie : cell_series) {
            serie->ClearPoints();
        }
    }
}

void tarnwellFrame::EnableCelvoValues(bool enable) {
    for (const auto& b : celvo_boxes) {
        enable_value(this->*b.box, enable);
    }
    for (wxGauge* gauge : {gauge1, gauge2, gauge3, gauge4, gauge5, gauge6, gauge7}) {
        enable_value(gauge, enable);
    }
}

void tarnwellFrame::UpdateEventLog() {
    MyITemData* data = SelectedItemData();
    // Only a selected charge controller has events; with no selection or a balancer the log is
    // emptied.
    const TW_Device* dev = data && data->kind == DEVICE_TYPE_TW ? data->tw_device : nullptr;
    // Built whole in one string and written at once; an unchanged list leaves the control (and where
    // the user scrolled to) alone.
    const wxString text = dev ? event_log_text(dev->events) : wxString();
    if (station_log->GetValue() == text) {
        return;
    }
    // ChangeValue raises no text event, like set_text above.
    station_log->ChangeValue(text);
    // Appending line by line would leave the newest event in view; so does this.
    station_log->SetInsertionPointEnd();
    station_log->ShowPosition(station_log->GetLastPosition());
}
