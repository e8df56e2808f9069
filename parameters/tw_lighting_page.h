// The "Lighting" page (20) of the charge-controller parameter dialog: lighting mode, power, the solar
// voltages that switch the light, the time reduction with its minutes in steps of 10, dim speed, the
// on time after motion and the automatic midnight detection.
#pragma once

#include "devices/tw_register_image.h"

class wxCheckBox;
class wxChoice;
class wxPanel;
class wxSpinCtrl;
class wxWindow;

class TwLightingPage {
  public:
    wxPanel* BuildLightingPage(wxWindow* notebook);
    // The minutes show the stored bytes as they are; only the user's changes move them to steps of 10.
    void FillLighting(const TwRegisterImage& record);
    // Every control, whatever the lighting mode.
    void StoreLighting(TwRegisterImage& image) const;
    // The user changed one of the two reduction minutes (`spin_id`): snap it to a multiple of 10.
    void ReductionMinuteChanged(long spin_id);

    wxChoice* lighting_mode = nullptr;
    wxSpinCtrl* power_full = nullptr;
    wxSpinCtrl* power_reduced = nullptr;
    wxSpinCtrl* solar_light_on = nullptr;
    wxSpinCtrl* solar_light_off = nullptr;
    wxSpinCtrl* start_hour = nullptr;
    wxSpinCtrl* start_minute = nullptr;
    wxSpinCtrl* stop_hour = nullptr;
    wxSpinCtrl* stop_minute = nullptr;
    wxSpinCtrl* dim_speed = nullptr;
    wxSpinCtrl* on_time_full = nullptr;
    wxCheckBox* auto_midnight = nullptr;
};
