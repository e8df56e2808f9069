// The charge controller's parameter dialog: a notebook of pages that the page groups build, fill and
// store, and the frame around them, which reads the device, runs the fills and the stores in their
// fixed orders and writes the register blocks and command codes.
//
// Where the pages live:
//   tw_info_pages      "Device Information", "Lokal Time", "Counters", "GPRS", "SMS"
//   tw_battery_pages   "Battery", "Equalize", "Adv. battery 1", "Adv. Battery 2", "MPPT"
//   tw_output_pages    "Out 0 - Load Out", "Out 1" to "Out 4"
//   tw_input_pages     "In 1" to "In 4"
//   tw_lighting_page   "Lighting"
//   tw_local_bus_page  "Local bus"
// Their record logic (bytes, conversions, limits) is plain C++ in the matching tw_*_record files.
#pragma once

#include <wx/dialog.h>

#include <memory>

#include "devices/tw_register_image.h"

class TW_Device;
class TwBatteryPages;
class TwInfoPages;
class TwInputPages;
class TwLightingPage;
class TwLocalBusPage;
class TwOutputPages;
class wxButton;
class wxNotebook;
class wxSpinDoubleEvent;
class wxSpinEvent;

class ConfigTWParameter : public wxDialog {
  public:
    // Builds the dialog and reads the device (LoadParameters) before the caller shows it. The caller
    // has stopped polling and waited until no device is busy. `id`, `pos` and `size` are not used.
    ConfigTWParameter(TW_Device* device, wxWindow* parent, wxWindowID id = -1,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~ConfigTWParameter() override;

    // ---- control ids, allocated once at program start in this order: each page's controls in
    // their order on the page, then the page panel; then the notebook and the two buttons ----
    static const long ID_STATICTEXT43;
    static const long ID_TEXTCTRL_FIRMWARE_REVISION;
    static const long ID_STATICTEXT46;
    static const long ID_TEXTCTRL_HARDWARE_ID;
    static const long ID_STATICTEXT48;
    static const long ID_TEXTCTRL_SN;
    static const long ID_STATICTEXT64;
    static const long ID_TEXTCTRL6;
    static const long ID_PANEL1;

    static const long ID_STATICTEXT1;
    static const long ID_SPINCTRL2;
    static const long ID_STATICTEXT2;
    static const long ID_SPINCTRL3;
    static const long ID_STATICTEXT3;
    static const long ID_SPINCTRL4;
    static const long ID_STATICTEXT4;
    static const long ID_SPINCTRL5;
    static const long ID_STATICTEXT5;
    static const long ID_SPINCTRL6;
    static const long ID_STATICTEXT6;
    static const long ID_SPINCTRL7;
    static const long ID_STATICTEXT7;
    static const long ID_SPINCTRL8;
    static const long ID_CHECKBOX1;
    static const long ID_PANEL2;

    static const long ID_STATICTEXT20;
    static const long ID_CHOICE11;
    static const long ID_STATICTEXT8;
    static const long ID_SPINCTRL9;
    static const long ID_STATICTEXT9;
    static const long ID_SPINCTRL10;
    static const long ID_STATICTEXT10;
    static const long ID_PANEL11;

    static const long ID_CHECKBOX2;
    static const long ID_PANEL3;

    static const long ID_STATICTEXT102;
    static const long ID_CHECKBOX3;
    static const long ID_STATICTEXT11;
    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT12;
    static const long ID_TEXTCTRL2;
    static const long ID_STATICTEXT13;
    static const long ID_TEXTCTRL3;
    static const long ID_STATICTEXT14;
    static const long ID_TEXTCTRL4;
    static const long ID_STATICTEXT15;
    static const long ID_SPINCTRL11;
    static const long ID_STATICTEXT16;
    static const long ID_SPINCTRL12;
    static const long ID_PANEL4;

    static const long ID_STATICTEXT17;
    static const long ID_TEXTCTRL5;
    static const long ID_STATICTEXT22;
    static const long ID_SPINCTRLS_SEND_LEVEL;
    static const long ID_PANEL5;

    static const long ID_CHECKBOX4;
    static const long ID_PANEL7;

    static const long ID_STATICTEXT19;
    static const long ID_SPIN_CTRL_ABSORPTION_VOLTAGE;
    static const long ID_STATICTEXT21;
    static const long ID_SPINCTRL15;
    static const long ID_STATICTEXT23;
    static const long ID_SPIN_CTRL_ABSORPTION_EXIT_VOLTAGE;
    static const long ID_STATICTEXT24;
    static const long ID_SPIN_CTRL_FLOAT_VOLTAGE;
    static const long ID_STATICTEXT25;
    static const long ID_SPINCTRL18;
    static const long ID_STATICTEXT26;
    static const long ID_SPIN_CTRL_FLOAT_EXIT_VOLTAGE;
    static const long ID_STATICTEXT27;
    static const long ID_SPIN_CTRL_CUT_OFF_VOLTAGE;
    static const long ID_STATICTEXT28;
    static const long ID_SPIN_CTRL_CUT_OFF_RECOVERY_VOLTAGE;
    static const long ID_STATICTEXT29;
    static const long ID_SPINCTRL22;
    static const long ID_PANEL8;

    static const long ID_STATICTEXT34;
    static const long ID_SPINCTRL27;
    static const long ID_STATICTEXT30;
    static const long ID_SPINCTRL23;
    static const long ID_STATICTEXT18;
    static const long ID_CHECKBOX13;
    static const long ID_STATICTEXT31;
    static const long ID_SPIN_CTRL_EQUALIZE_VOLTAGE;
    static const long ID_STATICTEXT32;
    static const long ID_SPINCTRL25;
    static const long ID_STATICTEXT33;
    static const long ID_SPINCTRL26;
    static const long ID_PANEL15;

    static const long ID_STATICTEXT35;
    static const long ID_CHOICE1;
    static const long ID_STATICTEXT103;
    static const long ID_SPINCTRL13;
    static const long ID_PANEL9;

    static const long ID_STATICTEXT65;
    static const long ID_CHOICE15;
    static const long ID_PANEL6;

    static const long ID_STATICTEXT36;
    static const long ID_CHOICE2;
    static const long ID_STATICTEXT40;
    static const long ID_CHECKBOX5;
    static const long ID_STATICTEXT37;
    static const long ID_SPIN_CTRL_OUTPUT1_ON_VOLTAGE;
    static const long ID_STATICTEXT38;
    static const long ID_SPIN_CTRL_OUTPUT1_OFF_VOLTAGE;
    static const long ID_STATICTEXT39;
    static const long ID_SPINCTRL_OUTPUT1_HOLD_TIME;
    static const long ID_PANEL10;

    static const long ID_STATICTEXT41;
    static const long ID_CHOICE3;
    static const long ID_STATICTEXT42;
    static const long ID_CHECKBOX6;
    static const long ID_STATICTEXT44;
    static const long ID_SPIN_CTRL_OUTPUT2_ON_VOLTAGE;
    static const long ID_STATICTEXT45;
    static const long ID_SPIN_CTRL_OUTPUT2_OFF_VOLTAGE;
    static const long ID_STATICTEXT47;
    static const long ID_SPINCTRL_OUTPUT2_HOLD_TIME;
    static const long ID_PANEL16;

    static const long ID_STATICTEXT49;
    static const long ID_CHOICE4;
    static const long ID_STATICTEXT50;
    static const long ID_CHECKBOX7;
    static const long ID_STATICTEXT51;
    static const long ID_SPIN_CTRL_OUTPUT3_ON_VOLTAGE;
    static const long ID_STATICTEXT52;
    static const long ID_SPIN_CTRL_OUTPUT3_OFF_VOLTAGE;
    static const long ID_STATICTEXT53;
    static const long ID_SPINCTRL_OUTPUT3_HOLD_TIME;
    static const long ID_PANEL17;

    static const long ID_STATICTEXT54;
    static const long ID_CHOICE5;
    static const long ID_STATICTEXT55;
    static const long ID_CHECKBOX8;
    static const long ID_STATICTEXT56;
    static const long ID_SPIN_CTRL_OUTPUT4_ON_VOLTAGE;
    static const long ID_STATICTEXT57;
    static const long ID_SPIN_CTRL_OUTPUT4_OFF_VOLTAGE;
    static const long ID_STATICTEXT58;
    static const long ID_SPINCTRL_OUTPUT4_HOLD_TIME;
    static const long ID_PANEL18;

    static const long ID_STATICTEXT59;
    static const long ID_CHOICE6;
    static const long ID_STATICTEXT60;
    static const long ID_CHECKBOX9;
    static const long ID_STATICTEXT61;
    static const long ID_SPIN_CTRL_IN1_HIGH_LEVEL;
    static const long ID_STATICTEXT62;
    static const long ID_SPINCTRL_IN1_LOW_LEVEL;
    static const long ID_STATICTEXT63;
    static const long ID_SPINCTRL_IN1_MIN_CURRENT;
    static const long ID_PANEL12;

    static const long ID_STATICTEXT66;
    static const long ID_CHOICE7;
    static const long ID_STATICTEXT67;
    static const long ID_CHECKBOX10;
    static const long ID_STATICTEXT68;
    static const long ID_SPIN_CTRL_IN2_HIGH_LEVEL;
    static const long ID_STATICTEXT69;
    static const long ID_SPIN_CTRL_IN2_LOW_LEVEL;
    static const long ID_STATICTEXT70;
    static const long ID_SPINCTRL_IN2_MIN_CURRENT;
    static const long ID_PANEL19;

    static const long ID_STATICTEXT73;
    static const long ID_CHOICE8;
    static const long ID_STATICTEXT74;
    static const long ID_CHECKBOX11;
    static const long ID_STATICTEXT75;
    static const long ID_CUSTOM9;
    static const long ID_STATICTEXT76;
    static const long ID_SPIN_CTRL_IN3_LOW_LEVEL;
    static const long ID_STATICTEXT77;
    static const long ID_SPINCTRL_IN3_MIN_CURRENT;
    static const long ID_SPIN_CTRL_IN3_HIGH_LEVEL;

    static const long ID_STATICTEXT80;
    static const long ID_CHOICE9;
    static const long ID_STATICTEXT81;
    static const long ID_CHECKBOX12;
    static const long ID_STATICTEXT78;
    static const long ID_SPIN_CTRL_IN4_HIGH_LEVEL;
    static const long ID_STATICTEXT79;
    static const long ID_SPIN_CTRL_IN4_LOW_LEVEL;
    static const long ID_STATICTEXT84;
    static const long ID_SPINCTRL_IN4_MIN_CURRENT;
    static const long ID_PANEL21;

    static const long ID_STATICTEXT87;
    static const long ID_CHOICE10;
    static const long ID_STATICTEXT89;
    static const long ID_SPINCTRL60;
    static const long ID_STATICTEXT90;
    static const long ID_SPINCTRL61;
    static const long ID_STATICTEXT91;
    static const long ID_SPINCTRL62;
    static const long ID_STATICTEXT92;
    static const long ID_SPINCTRL63;
    static const long ID_STATICTEXT94;
    static const long ID_SPINCTRL66;
    static const long ID_SPINCTRL67;
    static const long ID_STATICTEXT93;
    static const long ID_SPINCTRL64;
    static const long ID_SPINCTRL65;
    static const long ID_STATICTEXT96;
    static const long ID_SPINCTRL68;
    static const long ID_STATICTEXT97;
    static const long ID_SPINCTRL69;
    static const long ID_STATICTEXT98;
    static const long ID_CHECKBOX14;
    static const long ID_PANEL13;

    static const long ID_STATICTEXT88;
    static const long ID_CHOICE12;
    static const long ID_STATICTEXT71;
    static const long ID_SPINCTRL_BMS_CURRENT;
    static const long ID_STATICTEXT95;
    static const long ID_SPINCTRL70;
    static const long ID_STATICTEXT99;
    static const long ID_SPINCTRL71;
    static const long ID_STATICTEXT106;
    static const long ID_CHOICE13;
    static const long ID_STATICTEXT100;
    static const long ID_CHOICE14;
    static const long ID_STATICTEXT72;
    static const long ID_CHOICE_STOP_BIT_MODE;
    static const long ID_PANEL14;

    static const long ID_NOTEBOOK1;
    static const long ID_BUTTON2;
    static const long ID_BUTTON1;

    // Reads the device's parameters and fills every page from its latest record.
    void LoadParameters();
    // After a battery-type change: reads the parameters again and refills the two advanced pages.
    void ReloadBatteryParameters();
    // Enable states of the output and input controls by their pages' modes.
    void UpdateOutputPages();
    void UpdateInputPages();

    TW_Device* tw_device = nullptr;
    wxNotebook* notebook = nullptr;
    wxButton* save_button = nullptr;
    wxButton* cancel_button = nullptr;
    std::unique_ptr<TwInfoPages> info_pages;
    std::unique_ptr<TwBatteryPages> battery_pages;
    std::unique_ptr<TwOutputPages> output_pages;
    std::unique_ptr<TwInputPages> input_pages;
    std::unique_ptr<TwLightingPage> lighting_page;
    std::unique_ptr<TwLocalBusPage> local_bus_page;

  private:
    void BuildLayout(wxWindow* parent);
    void BindHandlers();

    void OnSaveClick(wxCommandEvent& event);
    void OnCancelClick(wxCommandEvent& event);
    void OnBatteryTypeSelect(wxCommandEvent& event);
    void OnEqualizeEnableClick(wxCommandEvent& event);
    void OnOutputModeSelect(wxCommandEvent& event);
    void OnInputModeSelect(wxCommandEvent& event);
    void OnReductionMinuteSpin(wxSpinEvent& event);
    void OnAbsorptionVoltageChange(wxSpinDoubleEvent& event);
    void OnFloatVoltageChange(wxSpinDoubleEvent& event);
    void OnCutoffVoltageChange(wxSpinDoubleEvent& event);

    // The parameter read behind the progress window. False when it failed (reported, and Save
    // disabled) or when the device has no record to fill from.
    bool ReadParameters();
    const TwRegisterImage& LatestRecord() const;
    bool HasRecord() const;
    // The writes of a save; false at the first one not acknowledged, named in `failed`.
    bool WriteParameters(const TwRegisterImage& working, wxString& failed);
    // The cell type of the latest record, -1 without a record.
    int CellType() const;
    void FillPages(const TwRegisterImage& record);
    void StorePages(TwRegisterImage& working) const;
};
