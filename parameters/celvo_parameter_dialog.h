// The cell balancer's parameter dialog: four pages read from the balancer while the dialog is built,
// written back on Save (parameter block, then the serial number behind the access code), each write
// checked before the next one goes out.
#pragma once

#include <wx/dialog.h>

#include <array>

class Celvo;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxPanel;
class wxSpinButton;
class wxSpinCtrl;
class wxSpinEvent;
class wxStaticText;
class wxTextCtrl;
struct celvo_parameter_form;

class config_celvo_parameter : public wxDialog {
  public:
    // Builds the dialog, reads the balancer and fills the controls before it returns. `id`, `pos` and
    // `size` are not used.
    config_celvo_parameter(Celvo* device, wxWindow* parent, wxWindowID id = -1,
                           const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~config_celvo_parameter() override;

    // ---- control ids, allocated once at program start in this order ----
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL_HARDWARE_ID;
    static const long ID_STATICTEXT2;
    static const long ID_TEXTCTRL_CELVO_FIRMWARE;
    static const long ID_STATICTEXT1;
    static const long ID_TEXTCTRL_CELVO_SN;
    static const long ID_STATICTEXT64;
    static const long ID_TEXTCTRL6;
    static const long ID_PANEL2;
    static const long ID_CHECKBOX_RESET_MIN_MAX_VALUES;
    static const long ID_PANEL9;
    static const long ID_CHOICE_BAUDRATE;
    static const long ID_CHOICE_PARITY_BIT_MODE;
    static const long ID_CHOICE_STOP_BIT_MODE;
    static const long ID_SPINCTRL1;
    static const long ID_PANEL1;
    static const long ID_STATICTEXT4;
    static const long ID_TEXTCTRL_BALANCER_VOLTAGE;
    static const long ID_SPINBUTTON_DFAULT_BALANCER_VOLTAGE;
    static const long ID_STATICTEXT14;
    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL_OVP_ALARM;
    static const long ID_SPINBUTTON_OVP_ALARM_VOLTAGE;
    static const long ID_STATICTEXT7;
    static const long ID_TEXTCTRL_LVP_ALARM;
    static const long ID_SPINBUTTON_LVP_ALARM_VOLTAGE;
    static const long ID_STATICTEXT6;
    static const long ID_TEXTCTRL_OVP_START_VOLTAGE;
    static const long ID_SPINBUTTON_OVP_START_VOLTAGE;
    static const long ID_STATICTEXT8;
    static const long ID_TEXTCTRL_OVP_STOP_VOLTAGE;
    static const long ID_SPINBUTTON_OVP_STOP_VOLTAGE;
    static const long ID_STATICTEXT9;
    static const long ID_TEXTCTRL_LVP_START_VOLTAGE;
    static const long ID_SPINBUTTON_LVP_START_VOLTAGE;
    static const long ID_STATICTEXT10;
    static const long ID_TEXTCTRL_LVP_STOP_VOLTAGE;
    static const long ID_SPINBUTTON_LVP_STOP_VOLTAGE;
    static const long ID_STATICTEXT13;
    static const long ID_TEXTCTRL_LVP_DELAY_TIME;
    static const long ID_SPINBUTTON_LVP_DELAY_TIME;
    static const long ID_STATICTEXT11;
    static const long ID_TEXTCTRL_TEMP_SHUTDOWN_START;
    static const long ID_SPINBUTTON_TEMP_SHUTDOWN_START;
    static const long ID_STATICTEXT12;
    static const long ID_TEXTCTRL_TEMP_SHUTDOWN_STOP;
    static const long ID_SPINBUTTON_TEMP_SHUTDOWN_STOP;
    static const long ID_PANEL4;
    static const long ID_NOTEBOOK2;
    static const long ID_BUTTON_SAVE;
    static const long ID_BUTTON_CANCEL;

    Celvo* celvo_device = nullptr;

    // ---- windows (owned by the window tree) ----
    wxNotebook* notebook = nullptr;
    // "Information"
    wxPanel* information_panel = nullptr;
    wxStaticText* hardware_id_label = nullptr;
    wxTextCtrl* hardware_id_text = nullptr;
    wxStaticText* firmware_label = nullptr;
    wxTextCtrl* firmware_text = nullptr;
    wxStaticText* serial_number_label = nullptr;
    wxTextCtrl* serial_number_text = nullptr;
    wxStaticText* remote_port_label = nullptr;
    wxTextCtrl* remote_port_text = nullptr;
    // "Min / Max Values"
    wxPanel* min_max_panel = nullptr;
    wxCheckBox* reset_min_max_check = nullptr;
    // "Interface"
    wxPanel* interface_panel = nullptr;
    wxChoice* baud_rate_choice = nullptr;
    wxChoice* parity_choice = nullptr;
    wxChoice* stop_bits_choice = nullptr;
    wxSpinCtrl* slave_address_spin = nullptr;
    // "Setpoints": one row per setting; the current balancer voltage has a value box only.
    wxPanel* setpoints_panel = nullptr;
    struct setpoint_row {
        wxStaticText* label = nullptr;
        wxTextCtrl* box = nullptr;
        wxSpinButton* spin = nullptr;
    };
    setpoint_row default_balancer_voltage;
    setpoint_row current_balancer_voltage;
    setpoint_row ovp_alarm;
    setpoint_row lvp_alarm;
    setpoint_row ovp_start;
    setpoint_row ovp_stop;
    setpoint_row lvp_start;
    setpoint_row lvp_stop;
    setpoint_row lvp_delay;
    setpoint_row shutdown_start_temp;
    setpoint_row shutdown_stop_temp;
    wxButton* save_button = nullptr;
    wxButton* cancel_button = nullptr;

    // ---- handlers ----
    void OnSaveClick(wxCommandEvent& event);
    void OnCancelClick(wxCommandEvent& event);
    void OnVoltageSpin(wxSpinEvent& event);
    void OnTemperatureSpin(wxSpinEvent& event);
    void OnLvpDelaySpin(wxSpinEvent& event);

  private:
    void BuildLayout(wxWindow* parent);
    void BuildInformationPage();
    void BuildMinMaxPage();
    void BuildInterfacePage();
    void BuildSetpointsPage();
    void BindHandlers();
    void LoadParameters();
    void FillControls();
    celvo_parameter_form ReadForm() const;
    // The writes of one save; returns what went wrong (empty when the save is complete).
    wxString RunSave();
    // The serial-number gate: false when the save must stop (the text holds no number). `armed` tells
    // whether a new serial number is to be written, `serial` which one.
    bool PassSerialNumberGate(uint16_t current, bool& armed, uint16_t& serial);
    // The row of a setpoint spin button (null for another window).
    const setpoint_row* RowOf(const wxObject* spin) const;
    std::array<const setpoint_row*, 10> SpinRows() const;

    wxDECLARE_EVENT_TABLE();
};
