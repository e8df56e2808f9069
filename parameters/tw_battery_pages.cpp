/*
 * Builds the five battery notebook pages, moves their values between the controls and a register
 * image, and keeps the dependent voltage ranges in step while the user edits. Each Build method
 * creates its controls and lays them out in rows. Each Fill method decodes a record through
 * read_tw_battery and sets one page's controls. Each Store method copies one page's controls into
 * a fresh tw_battery_values and passes it to that page's write function. ApplyCellTypeLimits sets
 * limits_known_, which SetVoltage reads, so it has to run before the voltage fills. The three
 * Changed handlers then re-derive a dependent spin's range from the voltage just edited.
 */
#include "parameters/tw_battery_pages.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <cmath>

#include "parameters/tw_page_layout.h"
#include "parameters/tw_parameter_dialog.h"
#include "parameters/tw_parameter_record.h"

namespace {

// Voltage spins are built with this range; the cell type's limits replace it when the pages are filled.
constexpr double construction_low = 10.0, construction_high = 90.0;

// Every voltage spin starts at 10 V with a 10 to 90 range, 0.01 steps and two decimals. These stay
// in force until ApplyCellTypeLimits replaces the range or SetVoltage widens it.
wxSpinCtrlDouble* new_voltage_spin(wxWindow* parent, long id, const char* name) {
    return new_tw_double_spin(parent, id, name, construction_low, construction_high, construction_low, 0.01,
                              2);
}

void set_range(wxSpinCtrlDouble* spin, const tw_voltage_range& range) {
    spin->SetRange(range.min, range.max);
}

void message(const wxString& text) {
    wxMessageBox(text, _("Message"), wxOK | wxCENTRE);
}

// The limits a change handler applies; an unknown cell type is reported on every change.
bool limits_on_change(int cell_type, tw_cell_limits& limits) {
    if (tw_cell_type_limits(cell_type, limits)) {
        return true;
    }
    message(_("Error, unknown cell type!"));
    return false;
}

}  // namespace

// The nine battery-type items match tw_battery_type_count, so an item's index is the selection
// read_tw_battery returns for that type.
wxPanel* TwBatteryPages::BuildBatteryPage(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL11));
    wxWindow* p = page.panel;
    wxStaticText* label = new_tw_label(p, TW_ID(ID_STATICTEXT20), "Battery Type Number");
    battery_type = new_tw_choice(p, TW_ID(ID_CHOICE11),
                                 {"0 Gel ", "1 Sealed AGM/GEL", "2 Sealed AGM/GEL", "3 AGM/Flooded",
                                  "4 Flooded", "5 Flooded", "6 L-16 ", "7 Lithium LiFeYPo4", "8 NiCd"});
    add_tw_row(page, label, {battery_type});
    label = new_tw_label(p, TW_ID(ID_STATICTEXT8), "Battery Cells");
    // The 4 to 24 range holds only until ApplyCellTypeLimits sets the cell type's counts; for
    // example, type 0 gives 6 to 24 and type 3 gives 10 to 40.
    battery_cells = new_tw_spin(p, TW_ID(ID_SPINCTRL9), 4, 24, 0);
    add_tw_row(page, label, {battery_cells});
    label = new_tw_label(p, TW_ID(ID_STATICTEXT9), "Battery Capacity");
    battery_capacity = new_tw_spin(p, TW_ID(ID_SPINCTRL10), 10, 999, 0);
    add_tw_row(page, label, {battery_capacity});
    add_tw_empty_rows(page, 1);
    // A text-only row: it has no control and no Fill or Store counterpart.
    wxStaticText* caution = new_tw_label(p, TW_ID(ID_STATICTEXT10),
                                         "Caution: \n"
                                         "Changing the type of battery will be effective immediately!\n"
                                         "After the change, you can check the new parameters in \n"
                                         "the tab \"Advanced Battery parameters\".");
    add_tw_row(page, caution, {});
    return finish_tw_page(page);
}

// A single tick box. Its store writes only when the box is ticked, so an unticked box leaves the
// device's byte as it was.
wxPanel* TwBatteryPages::BuildEqualizePage(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL7));
    manual_equalize = new_tw_check_box(page.panel, TW_ID(ID_CHECKBOX4),
                                       "Start manual equalize charge, after next bulk charge!");
    add_tw_row(page, nullptr, {manual_equalize});
    add_tw_empty_rows(page, 9);
    return finish_tw_page(page);
}

wxPanel* TwBatteryPages::BuildAdvancedBattery1Page(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL8));
    wxWindow* p = page.panel;
    // The labels here are long: they take two thirds of each row.
    auto row = [&](long id, const char* name, const char* text, wxWindow* control) {
        add_tw_row(page, new_tw_label(p, id, name, text), {control}, 2, 1);
    };
    // Every voltage spin on this page comes from new_voltage_spin; its real range arrives later
    // from ApplyCellTypeLimits or SetVoltage.
    absorption_voltage = new_voltage_spin(p, TW_ID(ID_SPIN_CTRL_ABSORPTION_VOLTAGE));
    row(TW_ID(ID_STATICTEXT19), "Absorption Voltage [V/Cell]", absorption_voltage);
    absorption_time = new_tw_spin(p, TW_ID(ID_SPINCTRL15), 5, 255, 1);
    row(TW_ID(ID_STATICTEXT21), "Absorption Time [Minutes]", absorption_time);
    absorption_exit_voltage = new_voltage_spin(p, TW_ID(ID_SPIN_CTRL_ABSORPTION_EXIT_VOLTAGE));
    row(TW_ID(ID_STATICTEXT23), "Absorption Exit Voltage [V/Cell]", absorption_exit_voltage);
    float_voltage = new_voltage_spin(p, TW_ID(ID_SPIN_CTRL_FLOAT_VOLTAGE));
    row(TW_ID(ID_STATICTEXT24), "Float Voltage [V/Cell]", float_voltage);
    float_exit_time = new_tw_spin(p, TW_ID(ID_SPINCTRL18), 10, 255, 0);
    row(TW_ID(ID_STATICTEXT25), "Float Exit Time [Minutes]", float_exit_time);
    float_exit_voltage = new_voltage_spin(p, TW_ID(ID_SPIN_CTRL_FLOAT_EXIT_VOLTAGE));
    row(TW_ID(ID_STATICTEXT26), "Float Exit Voltage [V/Cell]", float_exit_voltage);
    cutoff_voltage = new_voltage_spin(p, TW_ID(ID_SPIN_CTRL_CUT_OFF_VOLTAGE));
    row(TW_ID(ID_STATICTEXT27), "Cutoff Voltage (LVP) [V/Cell]", cutoff_voltage);
    cutoff_recovery_voltage = new_voltage_spin(p, TW_ID(ID_SPIN_CTRL_CUT_OFF_RECOVERY_VOLTAGE));
    row(TW_ID(ID_STATICTEXT28), "Cutoff Recovery Voltage (LVP) [V/Cell]", cutoff_recovery_voltage);
    cutoff_delay = new_tw_spin(p, TW_ID(ID_SPINCTRL22), 0, 255, 0);
    row(TW_ID(ID_STATICTEXT29), "Cutoff Delay Time [Minutes]", cutoff_delay);
    add_tw_empty_rows(page, 1);
    return finish_tw_page(page);
}

wxPanel* TwBatteryPages::BuildAdvancedBattery2Page(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL15));
    wxWindow* p = page.panel;
    // Unlike the first advanced page, these rows use add_tw_row's default column split.
    auto row = [&](long id, const char* name, const char* text, wxWindow* control) {
        add_tw_row(page, new_tw_label(p, id, name, text), {control});
    };
    // Shown in whole millivolts from -10 to 0; read_tw_battery converts the device's float in
    // volts to this integer.
    temperature_coefficient = new_tw_spin(p, TW_ID(ID_SPINCTRL27), -10, 0, 0);
    row(TW_ID(ID_STATICTEXT34), "Temperature Coefficient [mV/Cel*K]", temperature_coefficient);
    current_limit = new_tw_spin(p, TW_ID(ID_SPINCTRL23), 1, 20, 0);
    row(TW_ID(ID_STATICTEXT30), "Current Limit [C / x]", current_limit);
    // Ticking or unticking goes through EqualizeEnableClicked, which enables or disables the three
    // equalize controls below.
    cell_equalize = new_tw_check_box(p, TW_ID(ID_CHECKBOX13), "Enabled");
    row(TW_ID(ID_STATICTEXT18), "Cell Equalize", cell_equalize);
    equalize_voltage = new_voltage_spin(p, TW_ID(ID_SPIN_CTRL_EQUALIZE_VOLTAGE));
    row(TW_ID(ID_STATICTEXT31), "Equalize Voltage [V/ Cell]", equalize_voltage);
    equalize_time = new_tw_spin(p, TW_ID(ID_SPINCTRL25), 0, 255, 0);
    row(TW_ID(ID_STATICTEXT32), "Equalize Time [Minutes]", equalize_time);
    equalize_interval = new_tw_spin(p, TW_ID(ID_SPINCTRL26), 0, 255, 0);
    row(TW_ID(ID_STATICTEXT33), "Equalize Intervall [Days]", equalize_interval);
    add_tw_empty_rows(page, 4);
    return finish_tw_page(page);
}

// The four mode items match tw_mppt_mode_count, so an item's index is the mode selection
// read_tw_battery returns.
wxPanel* TwBatteryPages::BuildMpptPage(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL9));
    wxWindow* p = page.panel;
    wxStaticText* label = new_tw_label(p, TW_ID(ID_STATICTEXT35), "MPPT Mode");
    mppt_mode =
        new_tw_choice(p, TW_ID(ID_CHOICE1),
                      {"SCAN AND SET", "CONSTANT VOLTAGE", "PERTUB AND OBSERVE", "ORVEX COMBINED MPPT"});
    add_tw_row(page, label, {mppt_mode});
    label = new_tw_label(p, TW_ID(ID_STATICTEXT103), "MPP Voltage (voltage mode only)");
    mpp_voltage = new_tw_spin(p, TW_ID(ID_SPINCTRL13), 15, 100, 0);
    add_tw_row(page, label, {mpp_voltage});
    add_tw_empty_rows(page, 8);
    return finish_tw_page(page);
}

void TwBatteryPages::FillBatteryType(const TwRegisterImage& record) {
    set_tw_choice(battery_type, read_tw_battery(record).battery_type);
}

void TwBatteryPages::ApplyCellTypeLimits(const TwRegisterImage& record) {
    tw_cell_limits limits;
    limits_known_ = tw_cell_type_limits(tw_cell_type(record), limits);
    if (!limits_known_) {
        message(_("Error, unknown cell type! Please contact Orvex"));
        return;
    }
    battery_cells->SetRange(limits.min_cells, limits.max_cells);
    const tw_battery_values v = read_tw_battery(record);
    const tw_voltage_ranges r =
        tw_dependent_ranges(limits, v.absorption_voltage, v.float_voltage, v.cutoff_voltage);
    set_range(absorption_voltage, r.absorption);
    set_range(absorption_exit_voltage, r.absorption_exit);
    set_range(float_voltage, r.float_voltage);
    set_range(float_exit_voltage, r.float_exit);
    set_range(cutoff_voltage, r.cutoff);
    set_range(cutoff_recovery_voltage, r.cutoff_recovery);
    set_range(equalize_voltage, r.equalize);
}

// Example with limits unknown: a spin at 10 to 90 given 2.30 becomes 0 to 90, and given 95 it
// becomes 0 to 95. NaN or infinite values skip the widening. With known limits the range is left
// as ApplyCellTypeLimits set it.
void TwBatteryPages::SetVoltage(wxSpinCtrlDouble* spin, double value) const {
    if (!limits_known_ && std::isfinite(value)) {
        // From 0 V, so that the user can still lower a voltage below the built range.
        spin->SetRange(std::fmin(std::fmin(spin->GetMin(), 0.0), value), std::fmax(spin->GetMax(), value));
    }
    spin->SetValue(value);
}

// Cells are set against the range ApplyCellTypeLimits gave the spin; capacity against its 10 to
// 999 build range.
void TwBatteryPages::FillBattery(const TwRegisterImage& record) {
    const tw_battery_values v = read_tw_battery(record);
    battery_cells->SetValue(v.cells);
    battery_capacity->SetValue(v.capacity);
}

void TwBatteryPages::FillEqualize(const TwRegisterImage& record) {
    manual_equalize->SetValue(read_tw_battery(record).manual_equalize);
}

void TwBatteryPages::FillAdvancedBattery1(const TwRegisterImage& record) {
    const tw_battery_values v = read_tw_battery(record);
    SetVoltage(absorption_voltage, v.absorption_voltage);
    absorption_time->SetValue(v.absorption_time);
    SetVoltage(absorption_exit_voltage, v.absorption_exit_voltage);
    SetVoltage(float_voltage, v.float_voltage);
    float_exit_time->SetValue(v.float_exit_time);
    SetVoltage(float_exit_voltage, v.float_exit_voltage);
    SetVoltage(cutoff_voltage, v.cutoff_voltage);
    SetVoltage(cutoff_recovery_voltage, v.cutoff_recovery_voltage);
    cutoff_delay->SetValue(v.cutoff_delay);
}

// The tick comes from read_tw_battery, where an equalize time of 0 means unticked. In that case
// the three equalize controls are disabled but still show the record's values.
void TwBatteryPages::FillAdvancedBattery2(const TwRegisterImage& record) {
    const tw_battery_values v = read_tw_battery(record);
    temperature_coefficient->SetValue(v.temperature_coefficient_mv);
    current_limit->SetValue(v.current_limit);
    SetVoltage(equalize_voltage, v.equalize_voltage);
    cell_equalize->SetValue(v.cell_equalize);
    EnableEqualizeControls(v.cell_equalize);
    equalize_time->SetValue(v.equalize_time);
    equalize_interval->SetValue(v.equalize_interval);
}

void TwBatteryPages::FillMppt(const TwRegisterImage& record) {
    const tw_battery_values v = read_tw_battery(record);
    set_tw_choice(mppt_mode, v.mppt_mode);
    mpp_voltage->SetValue(v.mpp_voltage);
}

// Only cells and capacity are set; write_tw_battery_page reads just those two fields, so the other
// defaults in v never reach the image.
void TwBatteryPages::StoreBattery(TwRegisterImage& image) const {
    tw_battery_values v;
    v.cells = battery_cells->GetValue();
    v.capacity = battery_capacity->GetValue();
    write_tw_battery_page(v, image);
}

// write_tw_equalize_page writes only when this is true, so saving with the box unticked cannot
// clear a pending manual equalize.
void TwBatteryPages::StoreEqualize(TwRegisterImage& image) const {
    tw_battery_values v;
    v.manual_equalize = manual_equalize->GetValue();
    write_tw_equalize_page(v, image);
}

void TwBatteryPages::StoreAdvancedBattery1(TwRegisterImage& image) const {
    tw_battery_values v;
    v.absorption_voltage = absorption_voltage->GetValue();
    v.absorption_time = absorption_time->GetValue();
    v.absorption_exit_voltage = absorption_exit_voltage->GetValue();
    v.float_voltage = float_voltage->GetValue();
    v.float_exit_time = float_exit_time->GetValue();
    v.float_exit_voltage = float_exit_voltage->GetValue();
    v.cutoff_voltage = cutoff_voltage->GetValue();
    v.cutoff_recovery_voltage = cutoff_recovery_voltage->GetValue();
    v.cutoff_delay = cutoff_delay->GetValue();
    write_tw_advanced_battery1(v, image);
}

// With "Enabled" unticked, write_tw_advanced_battery2 writes 0 for the equalize time and interval
// whatever the disabled spins show; the equalize voltage is written either way.
void TwBatteryPages::StoreAdvancedBattery2(TwRegisterImage& image) const {
    tw_battery_values v;
    v.temperature_coefficient_mv = temperature_coefficient->GetValue();
    v.current_limit = current_limit->GetValue();
    v.cell_equalize = cell_equalize->GetValue();
    v.equalize_voltage = equalize_voltage->GetValue();
    v.equalize_time = equalize_time->GetValue();
    v.equalize_interval = equalize_interval->GetValue();
    write_tw_advanced_battery2(v, image);
}

// With no mode selected, tw_choice_value gives the no-selection value, and write_tw_mppt then
// leaves the device's mode byte unchanged.
void TwBatteryPages::StoreMppt(TwRegisterImage& image) const {
    tw_battery_values v;
    v.mppt_mode = tw_choice_value(mppt_mode);
    v.mpp_voltage = mpp_voltage->GetValue();
    write_tw_mppt(v, image);
}

void TwBatteryPages::AbsorptionVoltageChanged(int cell_type) {
    tw_cell_limits limits;
    if (!limits_on_change(cell_type, limits)) {
        return;
    }
    const double a = absorption_voltage->GetValue();
    set_range(equalize_voltage, tw_equalize_range(limits, a));
    set_range(absorption_exit_voltage, tw_absorption_exit_range(limits, a));
}

void TwBatteryPages::FloatVoltageChanged(int cell_type) {
    tw_cell_limits limits;
    if (!limits_on_change(cell_type, limits)) {
        return;
    }
    set_range(float_exit_voltage, tw_float_exit_range(limits, float_voltage->GetValue()));
}

// The rounding runs before the cell-type check, so it applies even when the type is unknown.
// Example with type 0 (1.50 to 2.56 V): cutoff 1.80 gives a recovery range of 1.85 to 2.56.
void TwBatteryPages::CutoffVoltageChanged(int cell_type) {
    // Two decimals, whatever the cell type: the value the page shows is the value saved.
    const double c = RoundToDigits(cutoff_voltage->GetValue(), 2);
    cutoff_voltage->SetValue(c);
    tw_cell_limits limits;
    if (!limits_on_change(cell_type, limits)) {
        return;
    }
    set_range(cutoff_recovery_voltage, tw_cutoff_recovery_range(limits, c));
}

void TwBatteryPages::EqualizeEnableClicked() {
    EnableEqualizeControls(cell_equalize->GetValue());
}

int TwBatteryPages::SelectedBatteryType() const {
    return tw_choice_value(battery_type);
}

// This changes only whether the controls can be edited; their values stay and
// StoreAdvancedBattery2 still reads them.
void TwBatteryPages::EnableEqualizeControls(bool enable) {
    equalize_voltage->Enable(enable);
    equalize_time->Enable(enable);
    equalize_interval->Enable(enable);
}
