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
#include "devices/tw_device.h"
#include "mainwindow/event_log_texts.h"
#include "mainwindow/tarnwell_frame.h"
#include "mainwindow/xydynamictimedataset.h"

namespace {

wxColour online_colour() {
    return wxColour(0, 128, 0);
}

wxColour offline_colour() {
    return wxColour(255, 0, 0);
}

// Unchanged widgets are left alone: a refresh after every store then costs little, and a box the
// user is not typing into does not flicker.
void set_text(wxTextCtrl* box, const wxString& text) {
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
    return divisor == 0.0 ? 0.0 : numerator / divisor;
}

void set_tree_colour(wxTreeCtrl* tree, const wxTreeItemId& item, bool online) {
    if (!item.IsOk()) {
        return;  // the node of a device is invalid while the tree is rebuilt around it
    }
    const wxColour colour = online ? online_colour() : offline_colour();
    if (tree->GetItemTextColour(item) != colour) {
        tree->SetItemTextColour(item, colour);
    }
}

wxString flag_text(uint8_t byte) {
    return byte != 0 ? "ACTIVE" : "NOT ACTIVE";
}

wxString number_text(const char* format, int value) {
    return wxString::Format(format, value);
}

void refresh_tarnwell_values(tarnwellFrame& f, const TW_Device& d) {
    const TwRegisterImage& r = d.newest_record();
    set_text(f.txt_charger_mode, d.get_charger_mode_text());
    set_text(f.txt_output_mode, d.get_output_state_text());

    const double u_bat = d.get_u_bat();
    const double u_cutoff = d.get_u_cutoff();
    set_text(f.txt_ubat, d.get_u_bat_text());
    set_gauge(f.gauge_ubat, ratio((u_bat - u_cutoff) * 100, d.get_u_float() - u_cutoff));
    set_text(f.txt_current_batterie_in, d.get_i_in_text());
    set_gauge(f.gauge_current_batterie_in, d.get_i_in() * 3.3333333333333335);
    set_text(f.txt_uin, d.get_u_in_text());
    set_gauge(f.gauge_uin, d.get_u_in());
    set_text(f.txt_current_out, d.get_i_out_text());
    set_gauge(f.gauge_current_out, d.get_i_out() * 3.3333333333333335);
    // Power in watts: current times battery voltage, each a float as the device sends it.
    const float p_in = d.get_i_in() * d.get_u_bat();
    const float p_out = d.get_i_out() * d.get_u_bat();
    set_text(f.textctrl1, wxString::FromUTF8(c_format("%g", p_in)));
    set_gauge(f.gauge_power_input, ratio(p_in * 100.0, u_bat * 30));
    set_text(f.txt_power_out, wxString::FromUTF8(c_format("%g", p_out)));
    set_gauge(f.gauge_power_out, ratio(p_out * 100.0, u_bat * 30));

    set_text(f.txt_temperature_batterie, d.get_bat_temp_text());
    set_text(f.text_absorption_voltage, d.get_u_absorption_text());
    set_text(f.text_absorption_exit_voltage, d.get_u_absorption_exit_text());
    set_text(f.text_float_voltage, d.get_u_float_text());
    set_text(f.text_float_exit_voltage, d.get_u_float_exit_text());
    set_text(f.text_equalize_voltage, d.get_u_equalize_text());
    set_text(f.text_cutoff_voltage, d.get_u_cutoff_text());
    set_text(f.text_cutoff_recovery_voltage, d.get_u_cutoff_recovery_text());
    set_text(f.text_batt_current_limit, d.get_i_limit_bat_text());

    set_text(f.text_power_in_today, d.get_p_in_act_text());
    set_text(f.text_power_in_yesterday, d.get_p_in_last_day_text());
    set_text(f.text_power_in_total, d.get_p_in_total_text());
    set_text(f.text_power_out_today, d.get_p_out_act_text());
    set_text(f.text_power_out_yesterday, d.get_p_out_last_day_text());
    set_text(f.text_power_out_total, d.get_p_out_total_text());

    set_text(f.textctrl2, d.get_gps_longitude_text());
    set_text(f.text_gps_latitude, d.get_gps_latitude_text());
    set_text(f.text_gps_altitude, d.get_gps_altitude_text());

    set_text(f.text_batt_ah_counter, d.get_ah_counter_text());
    set_text(f.txt_batterie_current, d.get_i_bat_text());
    set_text(f.text_pwm, d.get_pwm_text());
    set_text(f.textctrl3, d.get_mpp_pwm_text());
    set_text(f.text_input1, d.get_input1_text());
    set_text(f.text_input2, d.get_input2_text());
    set_text(f.text_input3, d.get_input3_text());
    set_text(f.text_input4, d.get_input4_text());
    set_gauge(f.gauge_input1, d.get_input1() * 10.0);
    set_gauge(f.gauge_input2, d.get_input2() * 10.0);
    set_gauge(f.gauge_input3, d.get_input3() * 10.0);
    set_gauge(f.gauge_input4, d.get_input4() * 10.0);
    set_text(f.textctrl_device_temperature, number_text("%03d", r.signed_word(tw_reg::internal_temp)));
    set_text(f.textctrl_reset_flags, number_text("%03d", r.low_byte(tw_reg::reset_status)));

    set_text(f.textctrl_lvp, flag_text(r.low_byte(tw_reg::lvp_clvp)));
    set_text(f.textctrl_uvp, flag_text(r.low_byte(tw_reg::uvp_covp)));
    set_text(f.textctrl_ovp, flag_text(r.low_byte(tw_reg::hvp_internal_temp_err)));
    set_text(f.textctrl_c_ovp, flag_text(r.high_byte(tw_reg::uvp_covp)));
    set_text(f.textctrl_c_lvp, flag_text(r.high_byte(tw_reg::lvp_clvp)));
    set_text(f.textctrl_device_temp_protect, flag_text(r.high_byte(tw_reg::hvp_internal_temp_err)));
    set_text(f.textctrl_batt_temp_protect, flag_text(r.low_byte(tw_reg::temp_bat_i_limit)));
    set_text(f.textctrl_temp_sensor_error, flag_text(r.high_byte(tw_reg::communication_temp_sensor)));
    set_text(f.textctrl_hiv, flag_text(r.high_byte(tw_reg::hiv_input_err)));
    set_text(f.textctrl_current_limit, flag_text(r.high_byte(tw_reg::temp_bat_i_limit)));
    const uint8_t communication_error = r.low_byte(tw_reg::communication_temp_sensor);
    set_text(f.textctrl_communication_error,
             communication_error != 0 ? wxString::Format("ACTIVE (ERROR: %u)", unsigned{communication_error})
                                      : wxString("NOT ACTIVE"));

    for (unsigned char k = 0; k < 16; ++k) {
        set_text(f.cell_texts[k], d.get_cell_voltage_text(k));
        set_gauge(f.cell_gauges[k], (d.get_cell_voltage(k) - 2) * 50);
    }

    set_text(f.textctrl_diversion_out, number_text("%03d", r.low_byte(tw_reg::div_pwm_out)));
    set_text(f.textctrl_sl_output_power, number_text("%03d", r.high_byte(tw_reg::sl_current_led_pwm)));
    set_text(f.textctrl_sl_low_power_mode, flag_text(r.low_byte(tw_reg::sl_bat_mode)));
}

wxString last_update_text(const wxString& timestamp, int records) {
    return "Last updated at: " + timestamp +
           " records: " + wxString::Format("%ld", static_cast<long>(records));
}

void refresh_tarnwell(tarnwellFrame& f, TW_Device& d) {
    const bool online = d.is_online();
    set_label(f.status_label, online ? _("DEVICE ONLINE") : _("DEVICE OFFLINE"));
    for (wxMenuItem* item :
         {f.send_user_command_item, f.set_output_state_item, f.switch_output1_item, f.switch_output2_item,
          f.switch_output3_item, f.switch_output4_item, f.device_parameter_item}) {
        item->Enable(online);
    }
    set_tree_colour(f.device_tree, d.get_tree_item(), online);
    f.auto_poll_item->Check(d.get_active());

    f.UpdateBatteryChart();
    f.UpdateSolarChart();
    f.UpdateCellChart();
    f.UpdateEventLog();

    const int records = d.get_record_count();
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
    set_text(f.textctrl_cell_voltage, d.get_u_text());
    set_gauge(f.gauge1, (d.get_u() - 2.0) * 50);
    set_text(f.textctrl9, d.get_t_text());
    set_gauge(f.gauge4, (d.get_t() + 20.0) * 1.25);
    set_text(f.textctrl4, d.get_pwm_text());
    set_gauge(f.gauge7, d.get_pwm() * 0.39215686274509803L);
    set_text(f.textctrl7, d.get_u_max_text());
    set_gauge(f.gauge2, (d.get_u_max() - 2.0) * 50);
    set_text(f.textctrl8, d.get_u_min_text());
    set_gauge(f.gauge3, (d.get_u_min() - 2.0) * 50);
    set_text(f.textctrl10, d.get_t_max_text());
    set_gauge(f.gauge5, (d.get_t_max() + 20.0) * 1.25);
    set_text(f.textctrl11, d.get_t_min_text());
    set_gauge(f.gauge6, (d.get_t_min() + 20.0) * 1.25);
    set_text(f.textctrl12, d.get_t_shutdown_text());
    set_text(f.textctrl19, d.get_u_shutdown_text());
    set_text(f.textctrl14, d.get_delay_counter_text());
    set_text(f.textctrl15, d.get_mode_text());
    set_text(f.textctrl16, d.get_lvp_text());
    set_text(f.textctrl18, d.get_ovp_text());
    f.EnableCelvoValues(true);
}

// Every value box and gauge of a notebook; false disables and empties them, true enables them.
void enable_values(std::initializer_list<wxTextCtrl*> boxes, std::initializer_list<wxGauge*> gauges,
                   bool enable) {
    for (wxTextCtrl* box : boxes) {
        if (!enable) {
            set_text(box, wxEmptyString);
        }
        box->Enable(enable);
    }
    for (wxGauge* gauge : gauges) {
        if (!enable) {
            set_gauge(gauge, 0);
        }
        gauge->Enable(enable);
    }
}

}  // namespace

void tarnwellFrame::UpdateDisplay(bool force) {
    for (const auto& dev : g_device_list) {
        set_tree_colour(device_tree, dev->get_tree_item(), dev->is_online());
    }
    MyITemData* data = SelectedItemData();
    if (!data || g_device_list.empty()) {
        set_label(status_label, _("Please select device on left side!"));
        set_label(last_update_label, _("Last updated at: -/-"));
        return;
    }
    if (!force && !(g_current_device && g_current_device->get_tree_item() == device_tree->GetSelection())) {
        return;
    }
    if (data->kind == DEVICE_TYPE_TW && data->tw_device) {
        refresh_tarnwell(*this, *data->tw_device);
    } else if (data->kind == DEVICE_TYPE_CELVO && data->celvo_device) {
        refresh_celvo(*this, *data->celvo_device);
    }
}

void tarnwellFrame::OnTreeSelectionChanged(wxTreeEvent&) {
    MyITemData* data = SelectedItemData();
    if (!data) {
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
        device_data_sizer->Show(tw ? static_cast<wxWindow*>(celvo_notebook) : tarnwell_notebook, false);
        device_data_sizer->Show(tw ? static_cast<wxWindow*>(tarnwell_notebook) : celvo_notebook, true);
        for (wxMenuItem* item : {edit_device_connection_item, delete_device_item, auto_poll_item}) {
            item->Enable(true);
        }
        if (!tw) {
            for (wxMenuItem* item : {set_output_state_item, switch_output1_item, switch_output2_item,
                                     switch_output3_item, switch_output4_item}) {
                item->Enable(false);
            }
        }
        device_data_box->Layout();
    }
    UpdateDisplay(true);
}

void tarnwellFrame::EnableTarnwellValues(bool enable) {
    enable_values({txt_charger_mode,
                   txt_output_mode,
                   txt_ubat,
                   txt_current_batterie_in,
                   txt_uin,
                   txt_current_out,
                   textctrl1,
                   txt_power_out,
                   txt_temperature_batterie,
                   text_absorption_voltage,
                   text_absorption_exit_voltage,
                   text_float_voltage,
                   text_float_exit_voltage,
                   text_equalize_voltage,
                   text_cutoff_voltage,
                   text_cutoff_recovery_voltage,
                   text_batt_current_limit,
                   text_power_in_today,
                   text_power_in_yesterday,
                   text_power_in_total,
                   text_power_out_today,
                   text_power_out_yesterday,
                   text_power_out_total,
                   textctrl2,
                   text_gps_latitude,
                   text_gps_altitude,
                   text_batt_ah_counter,
                   txt_batterie_current,
                   text_pwm,
                   textctrl3,
                   text_input1,
                   text_input2,
                   text_input3,
                   text_input4,
                   textctrl_device_temperature,
                   textctrl_reset_flags,
                   textctrl_lvp,
                   textctrl_uvp,
                   textctrl_ovp,
                   textctrl_c_ovp,
                   textctrl_c_lvp,
                   textctrl_device_temp_protect,
                   textctrl_batt_temp_protect,
                   textctrl_temp_sensor_error,
                   textctrl_hiv,
                   textctrl_current_limit,
                   textctrl_communication_error,
                   textctrl_diversion_out,
                   textctrl_sl_output_power,
                   textctrl_sl_low_power_mode},
                  {gauge_ubat, gauge_current_batterie_in, gauge_uin, gauge_current_out, gauge_power_input,
                   gauge_power_out, gauge_input1, gauge_input2, gauge_input3, gauge_input4},
                  enable);
    for (int k = 0; k < 16; ++k) {
        if (!enable) {
            set_text(cell_texts[k], wxEmptyString);
            set_gauge(cell_gauges[k], 0);
        }
        cell_texts[k]->Enable(enable);
        cell_gauges[k]->Enable(enable);
    }
    // The station log keeps its text; only its state follows.
    station_log->Enable(enable);
    if (!enable) {
        for (XYDynamicTimeSerie* serie : {ubat_serie, ibat_serie, usolar_serie, ibat_in_serie}) {
            serie->ClearPoints();
        }
        for (XYDynamicTimeSerie* serie : cell_series) {
            serie->ClearPoints();
        }
    }
}

void tarnwellFrame::EnableCelvoValues(bool enable) {
    enable_values({textctrl_cell_voltage, textctrl7, textctrl8, textctrl9, textctrl10, textctrl11, textctrl4,
                   textctrl14, textctrl15, textctrl12, textctrl19, textctrl16, textctrl18},
                  {gauge1, gauge2, gauge3, gauge4, gauge5, gauge6, gauge7}, enable);
}

void tarnwellFrame::UpdateEventLog() {
    MyITemData* data = SelectedItemData();
    const TW_Device* dev = data && data->kind == DEVICE_TYPE_TW ? data->tw_device : nullptr;
    // Built whole in one string and written at once; an unchanged list leaves the control (and where
    // the user scrolled to) alone.
    const wxString text = dev ? event_log_text(dev->events) : wxString();
    if (station_log->GetValue() == text) {
        return;
    }
    station_log->ChangeValue(text);
    // Appending line by line would leave the newest event in view; so does this.
    station_log->SetInsertionPointEnd();
    station_log->ShowPosition(station_log->GetLastPosition());
}
