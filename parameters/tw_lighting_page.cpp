/*
 * Builds the lighting page and copies its mode, power, solar-voltage, reduction-time, dim-speed,
 * on-time and midnight values between the controls and the record through read_tw_lighting and
 * write_tw_lighting. It also snaps the reduction minutes when they change. BuildLightingPage must
 * run before FillLighting, StoreLighting or ReductionMinuteChanged, because those use the control
 * pointers it sets.
 */
#include "parameters/tw_lighting_page.h"

#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/panel.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include <algorithm>

#include "parameters/tw_lighting_record.h"
#include "parameters/tw_page_layout.h"
#include "parameters/tw_parameter_dialog.h"

namespace {

// The hour and minute spins of a time row: side by side at their own width, at least 60 pixels (GTK's
// spins with their two buttons need more).
wxSpinCtrl* new_time_spin(wxWindow* parent, long id, const char* name, int max) {
    wxSpinCtrl* spin = new_tw_spin(parent, id, name, 0, max, 0);
    // The best size is taken after creation, so a spin wider than 60 pixels keeps its own width
    // and a narrower one grows to 60.
    spin->SetMinSize(wxSize(std::max(60, spin->GetBestSize().x), -1));
    return spin;
}

}  // namespace

wxPanel* TwLightingPage::BuildLightingPage(wxWindow* notebook) {
    const tw_page page = new_tw_page(notebook, TW_ID(ID_PANEL13));
    wxWindow* p = page.panel;
    wxStaticText* label = new_tw_label(p, TW_ID(ID_STATICTEXT87), "Lighting Mode");
    // The item index is the mode value that read_tw_lighting and write_tw_lighting carry.
    lighting_mode = new_tw_choice(p, TW_ID(ID_CHOICE10), {"Disabled", "All Night", "Half night reduction"});
    add_tw_row(page, label, {lighting_mode});
    // Each entry sets the member it points to, so power_full through solar_light_off are valid
    // only after this call.
    add_tw_spin_rows(page, {
                               {&power_full, TW_ID(ID_STATICTEXT89), "Lighting Power Full",
                                TW_ID(ID_SPINCTRL60), 0, 255, 0},
                               {&power_reduced, TW_ID(ID_STATICTEXT90), "Lighting Power Reduced",
                                TW_ID(ID_SPINCTRL61), 0, 255, 0},
                               {&solar_light_on, TW_ID(ID_STATICTEXT91), "Solar Voltage Light On < [V]",
                                TW_ID(ID_SPINCTRL62), 0, 50, 0},
                               {&solar_light_off, TW_ID(ID_STATICTEXT92), "Solar Voltage Light Off > [V]",
                                TW_ID(ID_SPINCTRL63), 0, 50, 0},
                           });
    label = new_tw_label(p, TW_ID(ID_STATICTEXT94), "Time Reduction Start (hour/minute)");
    start_hour = new_time_spin(p, TW_ID(ID_SPINCTRL66), 23);
    // The minute spins stop at 50, and any value they accept is further passed through
    // tw_snap_reduction_minute by ReductionMinuteChanged.
    start_minute = new_time_spin(p, TW_ID(ID_SPINCTRL67), 50);
    add_tw_row(page, label, {start_hour, start_minute}, 1, 0);
    label = new_tw_label(p, TW_ID(ID_STATICTEXT93), "Time Reduction Stop (hour / minute)");
    stop_hour = new_time_spin(p, TW_ID(ID_SPINCTRL64), 23);
    stop_minute = new_time_spin(p, TW_ID(ID_SPINCTRL65), 50);
    add_tw_row(page, label, {stop_hour, stop_minute}, 1, 0);
    // The on time allows up to 65535, and the dim speed up to 255.
    add_tw_spin_rows(page,
                     {
                         {&dim_speed, TW_ID(ID_STATICTEXT96), "Dim Speed", TW_ID(ID_SPINCTRL68), 0, 255, 0},
                         {&on_time_full, TW_ID(ID_STATICTEXT97), "On Time Full Mode (motion detected)",
                          TW_ID(ID_SPINCTRL69), 0, 65535, 0},
                     });
    label = new_tw_label(p, TW_ID(ID_STATICTEXT98), "Auto Midnight Detection (experimental)");
    auto_midnight = new_tw_check_box(p, TW_ID(ID_CHECKBOX14), "");
    add_tw_row(page, label, {auto_midnight});
    return finish_tw_page(page);
}

void TwLightingPage::FillLighting(const TwRegisterImage& record) {
    const tw_lighting_values v = read_tw_lighting(record);
    set_tw_choice(lighting_mode, v.mode);
    power_full->SetValue(v.power_full);
    power_reduced->SetValue(v.power_reduced);
    solar_light_on->SetValue(v.solar_light_on);
    solar_light_off->SetValue(v.solar_light_off);
    start_hour->SetValue(v.reduction_start_hour);
    start_minute->SetValue(v.reduction_start_minute);
    stop_hour->SetValue(v.reduction_stop_hour);
    stop_minute->SetValue(v.reduction_stop_minute);
    dim_speed->SetValue(v.dim_speed);
    on_time_full->SetValue(v.on_time_full);
    auto_midnight->SetValue(v.auto_midnight);
}

void TwLightingPage::StoreLighting(TwRegisterImage& image) const {
    tw_lighting_values v;
    v.mode = tw_choice_value(lighting_mode);
    v.power_full = power_full->GetValue();
    v.power_reduced = power_reduced->GetValue();
    v.solar_light_on = solar_light_on->GetValue();
    v.solar_light_off = solar_light_off->GetValue();
    v.reduction_start_hour = start_hour->GetValue();
    v.reduction_start_minute = start_minute->GetValue();
    v.reduction_stop_hour = stop_hour->GetValue();
    v.reduction_stop_minute = stop_minute->GetValue();
    v.dim_speed = dim_speed->GetValue();
    v.on_time_full = on_time_full->GetValue();
    v.auto_midnight = auto_midnight->GetValue();
    // All twelve values go into the image at once, whatever the lighting mode.
    write_tw_lighting(v, image);
}

void TwLightingPage::ReductionMinuteChanged(long spin_id) {
    // Any id other than the start minute's is treated as the stop minute's, so only those two
    // spins should be routed here.
    wxSpinCtrl* spin = spin_id == start_minute->GetId() ? start_minute : stop_minute;
    const int value = spin->GetValue();
    // Only a value that the snap changes is written back to the spin.
    const int snapped = tw_snap_reduction_minute(value);
    if (snapped != value) {
        spin->SetValue(snapped);  // raises no change event, so this does not snap again
    }
}
