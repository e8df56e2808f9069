// The battery pages of the charge-controller parameter dialog: "Battery" (3), "Equalize" (7),
// "Adv. battery 1" (8), "Adv. Battery 2" (9) and "MPPT" (10). Their voltages stay inside the limits
// of the cell type the device reports, and four of them follow another voltage while the user edits.
#pragma once

#include "devices/tw_register_image.h"
#include "parameters/tw_battery_record.h"

class wxCheckBox;
class wxChoice;
class wxPanel;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxWindow;

class TwBatteryPages {
  public:
    wxPanel* BuildBatteryPage(wxWindow* notebook);
    wxPanel* BuildEqualizePage(wxWindow* notebook);
    wxPanel* BuildAdvancedBattery1Page(wxWindow* notebook);
    wxPanel* BuildAdvancedBattery2Page(wxWindow* notebook);
    wxPanel* BuildMpptPage(wxWindow* notebook);

    // Fills, from the latest record.
    void FillBatteryType(const TwRegisterImage& record);
    // The cell count and voltage ranges of the record's cell type, before any of them is filled. An
    // unknown cell type is reported ("Message" box) and changes no range.
    void ApplyCellTypeLimits(const TwRegisterImage& record);
    void FillBattery(const TwRegisterImage& record);
    void FillEqualize(const TwRegisterImage& record);
    void FillAdvancedBattery1(const TwRegisterImage& record);
    // Also enables the equalize controls by the "Enabled" tick.
    void FillAdvancedBattery2(const TwRegisterImage& record);
    void FillMppt(const TwRegisterImage& record);

    // Stores into the working image of a save; the battery type is not stored.
    void StoreBattery(TwRegisterImage& image) const;
    void StoreEqualize(TwRegisterImage& image) const;
    void StoreAdvancedBattery1(TwRegisterImage& image) const;
    void StoreAdvancedBattery2(TwRegisterImage& image) const;
    void StoreMppt(TwRegisterImage& image) const;

    // The user's changes; `cell_type` is the latest record's.
    void AbsorptionVoltageChanged(int cell_type);
    void FloatVoltageChanged(int cell_type);
    void CutoffVoltageChanged(int cell_type);
    void EqualizeEnableClicked();
    // The selected battery type, -1 for none.
    int SelectedBatteryType() const;

    // "Battery"
    wxChoice* battery_type = nullptr;
    wxSpinCtrl* battery_cells = nullptr;
    wxSpinCtrl* battery_capacity = nullptr;
    // "Equalize"
    wxCheckBox* manual_equalize = nullptr;
    // "Adv. battery 1"
    wxSpinCtrlDouble* absorption_voltage = nullptr;
    wxSpinCtrl* absorption_time = nullptr;
    wxSpinCtrlDouble* absorption_exit_voltage = nullptr;
    wxSpinCtrlDouble* float_voltage = nullptr;
    wxSpinCtrl* float_exit_time = nullptr;
    wxSpinCtrlDouble* float_exit_voltage = nullptr;
    wxSpinCtrlDouble* cutoff_voltage = nullptr;
    wxSpinCtrlDouble* cutoff_recovery_voltage = nullptr;
    wxSpinCtrl* cutoff_delay = nullptr;
    // "Adv. Battery 2"
    wxSpinCtrl* temperature_coefficient = nullptr;
    wxSpinCtrl* current_limit = nullptr;
    wxCheckBox* cell_equalize = nullptr;
    wxSpinCtrlDouble* equalize_voltage = nullptr;
    wxSpinCtrl* equalize_time = nullptr;
    wxSpinCtrl* equalize_interval = nullptr;
    // "MPPT"
    wxChoice* mppt_mode = nullptr;
    wxSpinCtrl* mpp_voltage = nullptr;

  private:
    void EnableEqualizeControls(bool enable);
    // With no limits for the cell type, a voltage's range is widened to reach down to 0 V and to hold
    // the stored value, so an unchanged save writes back what the device reported.
    void SetVoltage(wxSpinCtrlDouble* spin, double value) const;

    bool limits_known_ = false;
};
