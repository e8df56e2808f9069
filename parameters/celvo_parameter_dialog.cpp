/*
 * Builds a dialog that reads a balancer's parameters, shows them on four notebook pages and writes
 * edited values back. The constructor lays out the pages and buttons, connects the spin and button
 * handlers, stores the device, and then loads: LoadParameters requests the parameters, fills the
 * controls from the device's record and disables Save when the request or the record is missing.
 * Spin buttons hold raw register values, and their handlers find the row by the event's source and
 * redraw the row's read-only box as text. Saving reads the form, passes the serial-number gate and
 * writes the parameter image, then, when armed, the serial number and its commit, and it stops at
 * the first write that is not acknowledged.
 */
#include "parameters/celvo_parameter_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinbutt.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>

#include "devices/celvo.h"
#include "devices/device_wait.h"
#include "devices/serial_number_access_code.h"
#include "parameters/celvo_parameter_record.h"
#include "ui/comm_progress.h"

// The numbers come from wxNewId when statics are initialised, so the layout and BindHandlers refer
// to controls only through these names and never through fixed numbers.
const long config_celvo_parameter::ID_STATICTEXT5 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_HARDWARE_ID = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT2 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_CELVO_FIRMWARE = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT1 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_CELVO_SN = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT64 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL6 = wxNewId();
const long config_celvo_parameter::ID_PANEL2 = wxNewId();
const long config_celvo_parameter::ID_CHECKBOX_RESET_MIN_MAX_VALUES = wxNewId();
const long config_celvo_parameter::ID_PANEL9 = wxNewId();
const long config_celvo_parameter::ID_CHOICE_BAUDRATE = wxNewId();
const long config_celvo_parameter::ID_CHOICE_PARITY_BIT_MODE = wxNewId();
const long config_celvo_parameter::ID_CHOICE_STOP_BIT_MODE = wxNewId();
const long config_celvo_parameter::ID_SPINCTRL1 = wxNewId();
const long config_celvo_parameter::ID_PANEL1 = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT4 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_BALANCER_VOLTAGE = wxNewId();
const long config_celvo_parameter::ID_SPINBUTTON_DFAULT_BALANCER_VOLTAGE = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT14 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL1 = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT3 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_OVP_ALARM = wxNewId();
const long config_celvo_parameter::ID_SPINBUTTON_OVP_ALARM_VOLTAGE = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT7 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_LVP_ALARM = wxNewId();
const long config_celvo_parameter::ID_SPINBUTTON_LVP_ALARM_VOLTAGE = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT6 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_OVP_START_VOLTAGE = wxNewId();
const long config_celvo_parameter::ID_SPINBUTTON_OVP_START_VOLTAGE = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT8 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_OVP_STOP_VOLTAGE = wxNewId();
const long config_celvo_parameter::ID_SPINBUTTON_OVP_STOP_VOLTAGE = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT9 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_LVP_START_VOLTAGE = wxNewId();
const long config_celvo_parameter::ID_SPINBUTTON_LVP_START_VOLTAGE = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT10 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_LVP_STOP_VOLTAGE = wxNewId();
const long config_celvo_parameter::ID_SPINBUTTON_LVP_STOP_VOLTAGE = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT13 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_LVP_DELAY_TIME = wxNewId();
const long config_celvo_parameter::ID_SPINBUTTON_LVP_DELAY_TIME = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT11 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_TEMP_SHUTDOWN_START = wxNewId();
const long config_celvo_parameter::ID_SPINBUTTON_TEMP_SHUTDOWN_START = wxNewId();
const long config_celvo_parameter::ID_STATICTEXT12 = wxNewId();
const long config_celvo_parameter::ID_TEXTCTRL_TEMP_SHUTDOWN_STOP = wxNewId();
const long config_celvo_parameter::ID_SPINBUTTON_TEMP_SHUTDOWN_STOP = wxNewId();
const long config_celvo_parameter::ID_PANEL4 = wxNewId();
const long config_celvo_parameter::ID_NOTEBOOK2 = wxNewId();
const long config_celvo_parameter::ID_BUTTON_SAVE = wxNewId();
const long config_celvo_parameter::ID_BUTTON_CANCEL = wxNewId();

namespace {
// A border on every side with centred alignment, used with a border of 5 throughout the layout.
const int k_cell = wxALL | wxALIGN_CENTER;

// Shown when loading fails. Save is disabled at the same time, which is why the text speaks of
// writing.
const char* const read_failed_text =
    "MODBUS COMMUNICATION ERROR, WRITE PARAMETER DISABLED! PLEASE CHECK IF CONNECTION IS LOST";

// The celvo formatting helpers return std::string, and FromAscii reads it as 7-bit text.
wxString from_c(const std::string& s) {
    return wxString::FromAscii(s.c_str());
}

wxPanel* new_page(wxNotebook* notebook, long id, const char* name) {
    return new wxPanel(notebook, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, name);
}

// Sizes the page to its content and makes that its minimum size, so the notebook is at least as
// large as its largest page.
void fit_page(wxPanel* page, wxSizer* sizer) {
    page->SetSizer(sizer);
    sizer->Fit(page);
    sizer->SetSizeHints(page);
}

// One "label  value box" row of the "Information" page.
wxTextCtrl* add_information_row(wxWindow* page, wxSizer* page_sizer, wxStaticText*& label, long label_id,
                                const char* label_name, const wxString& text, const wxSize& label_size,
                                long box_id, const char* box_name, const wxSize& box_size, long box_style) {
    // The label and the box both take proportion 1 and so share the row's width. The label is
    // handed back through the reference parameter, and the box is the return value.
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    label = new wxStaticText(page, label_id, text, wxDefaultPosition, label_size, 0, label_name);
    row->Add(label, 1, k_cell, 5);
    wxTextCtrl* box = new wxTextCtrl(page, box_id, wxEmptyString, wxDefaultPosition, box_size, box_style,
                                     wxDefaultValidator, box_name);
    row->Add(box, 1, k_cell, 5);
    page_sizer->Add(row, 0, wxALL | wxEXPAND, 0);
    return box;
}

// A framed group of the "Interface" page holding one control.
wxStaticBoxSizer* interface_group(wxWindow* page, wxSizer* page_sizer, const wxString& title) {
    wxStaticBoxSizer* group = new wxStaticBoxSizer(wxHORIZONTAL, page, title);
    page_sizer->Add(group, 0, wxALL | wxEXPAND, 5);
    return group;
}

wxChoice* add_choice(wxStaticBoxSizer* group, long id, const char* name, const wxArrayString& items) {
    wxChoice* choice = new wxChoice(group->GetStaticBox(), id, wxDefaultPosition, wxDefaultSize, items, 0,
                                    wxDefaultValidator, name);
    group->Add(choice, 1, k_cell, 5);
    return choice;
}

// Everything one setpoint row needs to be built, gathered so that the Setpoints page can be
// described as a table.
struct setpoint_ids {
    long label_id;
    const char* label_name;
    const char* text;
    long box_id;
    const char* box_name;
    long spin_id;  // 0: no spin button
    const char* spin_name;
    int spin_max;
};

// A setpoint row: label, read-only value box and spin button touching it. Without a spin button an
// empty spacer keeps the box in line with the other rows.
config_celvo_parameter::setpoint_row add_setpoint_row(wxStaticBoxSizer* group, const setpoint_ids& ids,
                                                      int spacer_width = 0) {
    // The controls are created as children of the group's static box, which is the parent
    // wxStaticBoxSizer expects for the windows it holds.
    wxWindow* parent = group->GetStaticBox();
    config_celvo_parameter::setpoint_row row;
    wxBoxSizer* line = new wxBoxSizer(wxHORIZONTAL);
    row.label = new wxStaticText(parent, ids.label_id, wxGetTranslation(ids.text), wxDefaultPosition,
                                 wxDefaultSize, 0, ids.label_name);
    line->Add(row.label, 1, k_cell, 5);
    row.box = new wxTextCtrl(parent, ids.box_id, _("Text"), wxDefaultPosition, wxDefaultSize, wxTE_READONLY,
                             wxDefaultValidator, ids.box_name);
    line->Add(row.box, 1, wxTOP | wxBOTTOM | wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
    if (ids.spin_id) {
        // GTK draws its two step buttons side by side: at its best size, so that neither is cut off.
        row.spin = new wxSpinButton(parent, ids.spin_id, wxDefaultPosition, wxDefaultSize,
                                    wxSP_VERTICAL | wxSP_ARROW_KEYS, ids.spin_name);
        // Spin positions are raw register values from 0 up to spin_max, and the formatting helpers
        // turn them into text.
        row.spin->SetRange(0, ids.spin_max);
        line->Add(row.spin, 0, wxTOP | wxBOTTOM | wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    } else {
        // The spacer is as wide as the caller says: zero, or the width of a real spin button.
        line->Add(spacer_width, 0, 0, wxTOP | wxBOTTOM | wxRIGHT | wxALIGN_CENTER_VERTICAL, 5);
    }
    group->Add(line, 1, wxALL | wxEXPAND, 0);
    return row;
}

// The registers of the save's two writes, as the messages name them.
wxString registers_text(int first, int count) {
    // For example, first 10 with count 3 gives "registers 10-12", and count 1 gives "register 10".
    return count == 1 ? wxString::Format("register %d", first)
                      : wxString::Format("registers %d-%d", first, first + count - 1);
}

wxString parameter_registers_text() {
    return registers_text(celvo_reg::write_first, celvo_reg::write_count);
}

wxString serial_register_text() {
    return registers_text(celvo_reg::serial_number, 1);
}

// What the user is told when a write of the save fails: which write, why, and what went before it.
wxString write_failure_text(request_outcome outcome, const wxString& what,
                            const wxString& written_before = wxString()) {
    // A device_busy outcome reads "was not sent", and every other outcome that is not acknowledged
    // reads "was not acknowledged". written_before lists the writes of the same save that have
    // already succeeded.
    wxString text = "MODBUS COMMUNICATION ERROR!\n";
    text << "The " << what
         << (outcome == request_outcome::device_busy ? " was not sent: the balancer is still busy.\n"
                                                     : " was not acknowledged by the balancer.\n");
    if (!written_before.empty()) {
        text << "Already written: " << written_before << ".\n";
    }
    text << "Nothing further was written.";
    return text;
}

}  // namespace

config_celvo_parameter::config_celvo_parameter(Celvo* device, wxWindow* parent, wxWindowID, const wxPoint&,
                                               const wxSize&) {
    BuildLayout(parent);
    BindHandlers();
    celvo_device = device;
    LoadParameters();
}

config_celvo_parameter::~config_celvo_parameter() {}

// ---- construction ----

void config_celvo_parameter::BuildLayout(wxWindow* parent) {
    // The dialog is created in two steps: the constructor does not pass a parent to the base
    // class, and Create makes the window here before any child control is added.
    Create(parent, wxID_ANY, _("Celvo Parameter"), wxDefaultPosition, wxDefaultSize,
           wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP, "wxID_ANY");
    wxBoxSizer* top_sizer = new wxBoxSizer(wxVERTICAL);
    // The notebook must exist before the pages are built, because each page is created as a child
    // of it.
    notebook = new wxNotebook(this, ID_NOTEBOOK2, wxDefaultPosition, wxDefaultSize, 0, "ID_NOTEBOOK2");
    BuildInformationPage();
    BuildMinMaxPage();
    BuildInterfacePage();
    BuildSetpointsPage();
    // The order of AddPage is the order of the tabs. The pages are only attached here; each was
    // built and sized above.
    notebook->AddPage(information_panel, _("Information"), false);
    notebook->AddPage(min_max_panel, _("Min / Max Values"), false);
    notebook->AddPage(interface_panel, _("Interface"), false);
    notebook->AddPage(setpoints_panel, _("Setpoints"), false);
    top_sizer->Add(notebook, 1, wxALL | wxEXPAND, 5);

    wxBoxSizer* button_row = new wxBoxSizer(wxHORIZONTAL);
    save_button = new wxButton(this, ID_BUTTON_SAVE, _("Save"), wxDefaultPosition, wxDefaultSize, 0,
                               wxDefaultValidator, "ID_BUTTON_SAVE");
    button_row->Add(save_button, 1, k_cell, 5);
    cancel_button = new wxButton(this, ID_BUTTON_CANCEL, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ID_BUTTON_CANCEL");
    button_row->Add(cancel_button, 1, k_cell, 5);
    top_sizer->Add(button_row, 0, k_cell, 5);

    // The dialog's size and minimum size follow the notebook and the button row, and only then is
    // it centred on the parent.
    SetSizer(top_sizer);
    top_sizer->Fit(this);
    top_sizer->SetSizeHints(this);
    CentreOnParent();
    save_button->SetFocus();
}

void config_celvo_parameter::BuildInformationPage() {
    information_panel = new_page(notebook, ID_PANEL2, "ID_PANEL2");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    // The first two labels get a fixed width so that their boxes line up. The last argument, the
    // box style, is 0 for every row except the remote port, which is read-only.
    hardware_id_text = add_information_row(
        information_panel, sizer, hardware_id_label, ID_STATICTEXT5, "ID_STATICTEXT5", _("Hardware ID"),
        wxSize(171, -1), ID_TEXTCTRL_HARDWARE_ID, "ID_TEXTCTRL_HARDWARE_ID", wxSize(132, -1), 0);
    firmware_text = add_information_row(
        information_panel, sizer, firmware_label, ID_STATICTEXT2, "ID_STATICTEXT2", _("Firmware"),
        wxSize(171, -1), ID_TEXTCTRL_CELVO_FIRMWARE, "ID_TEXTCTRL_CELVO_FIRMWARE", wxSize(132, -1), 0);
    // The serial-number box stays editable because PassSerialNumberGate reads a changed number
    // from it when saving.
    serial_number_text = add_information_row(information_panel, sizer, serial_number_label, ID_STATICTEXT1,
                                             "ID_STATICTEXT1", _("SN"), wxDefaultSize, ID_TEXTCTRL_CELVO_SN,
                                             "ID_TEXTCTRL_CELVO_SN", wxSize(100, -1), 0);
    remote_port_text = add_information_row(information_panel, sizer, remote_port_label, ID_STATICTEXT64,
                                           "ID_STATICTEXT64", _("Modbus remote port"), wxDefaultSize,
                                           ID_TEXTCTRL6, "ID_TEXTCTRL6", wxSize(45, -1), wxTE_READONLY);
    fit_page(information_panel, sizer);
}

void config_celvo_parameter::BuildMinMaxPage() {
    min_max_panel = new_page(notebook, ID_PANEL9, "ID_PANEL9");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    reset_min_max_check = new wxCheckBox(min_max_panel, ID_CHECKBOX_RESET_MIN_MAX_VALUES,
                                         _("Reset Min and Max Values"), wxDefaultPosition, wxDefaultSize, 0,
                                         wxDefaultValidator, "ID_CHECKBOX_RESET_MIN_MAX_VALUES");
    // Left unchecked, so that a save resets the min and max values only when the user asks for it.
    reset_min_max_check->SetValue(false);
    sizer->Add(reset_min_max_check, 0, k_cell, 5);
    fit_page(min_max_panel, sizer);
}

void config_celvo_parameter::BuildInterfacePage() {
    interface_panel = new_page(notebook, ID_PANEL1, "ID_PANEL1");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);

    // The position of each item is what FillControls selects through celvo_baud_rate_item and what
    // ReadForm passes on as baud_rate_item, so the order of these lists must match those mappings.
    // The same holds for parity and stop bits below.
    wxArrayString rates;
    rates.Add(_("9600"));
    rates.Add(_("14400"));
    rates.Add(_("19200  (Default)"));
    rates.Add(_("28800"));
    rates.Add(_("38400"));
    rates.Add(_("57600"));
    rates.Add(_("76800"));
    rates.Add(_("115200"));
    baud_rate_choice = add_choice(interface_group(interface_panel, sizer, _("Baud Rate")), ID_CHOICE_BAUDRATE,
                                  "ID_CHOICE_BAUDRATE", rates);

    wxArrayString parities;
    parities.Add(_("NONE"));
    parities.Add(_("EVEN (Default)"));
    parities.Add(_("ODD"));
    parity_choice = add_choice(interface_group(interface_panel, sizer, _("Parity Bit Mode")),
                               ID_CHOICE_PARITY_BIT_MODE, "ID_CHOICE_PARITY_BIT_MODE", parities);

    wxArrayString stop_bits;
    stop_bits.Add(_("1 Stopbit (Default)"));
    stop_bits.Add(_("2 Stopbit"));
    stop_bits_choice = add_choice(interface_group(interface_panel, sizer, _("Stop Bit Mode")),
                                  ID_CHOICE_STOP_BIT_MODE, "ID_CHOICE_STOP_BIT_MODE", stop_bits);

    // The spin control starts at 22 and keeps that value unless FillControls sets the device's
    // address.
    wxStaticBoxSizer* address_group = interface_group(interface_panel, sizer, _("Slave Adress"));
    // No wxSP_ARROW_KEYS: the address changes only on purpose.
    slave_address_spin =
        new wxSpinCtrl(address_group->GetStaticBox(), ID_SPINCTRL1, "22", wxDefaultPosition, wxDefaultSize, 0,
                       celvo_form::slave_address_min, celvo_form::slave_address_max, 22, "ID_SPINCTRL1");
    address_group->Add(slave_address_spin, 1, k_cell, 5);

    fit_page(interface_panel, sizer);
}

void config_celvo_parameter::BuildSetpointsPage() {
    setpoints_panel = new_page(notebook, ID_PANEL4, "ID_PANEL4");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    // These titles are translated at 923, when each group box is created. Each row's group field
    // indexes this array.
    const char* const groups[] = {"Balancer", "Alarm Voltage (Red LED)", "OVP (Over Voltage Protection)",
                                  "LVP (Low Voltage Protection)", "Temperature Shutdown"};
    const int v = celvo_form::setpoint_max;
    // The rows in page order: group, row, label, value box, spin button (none: 0) and its top.
    const struct {
        int group;
        setpoint_row* row;
        setpoint_ids ids;
    } rows[] = {
        {0,
         &default_balancer_voltage,
         {ID_STATICTEXT4, "ID_STATICTEXT4", "Default Balancer Voltage", ID_TEXTCTRL_BALANCER_VOLTAGE,
          "ID_TEXTCTRL_BALANCER_VOLTAGE", ID_SPINBUTTON_DFAULT_BALANCER_VOLTAGE,
          "ID_SPINBUTTON_DFAULT_BALANCER_VOLTAGE", v}},
        {0,
         &current_balancer_voltage,
         {ID_STATICTEXT14, "ID_STATICTEXT14", "Current Balancer Voltage", ID_TEXTCTRL1, "ID_TEXTCTRL1", 0,
          nullptr, 0}},
        {1,
         &ovp_alarm,
         {ID_STATICTEXT3, "ID_STATICTEXT3", "OVP Alarm", ID_TEXTCTRL_OVP_ALARM, "ID_TEXTCTRL_OVP_ALARM",
          ID_SPINBUTTON_OVP_ALARM_VOLTAGE, "ID_SPINBUTTON_OVP_ALARM_VOLTAGE", v}},
        {1,
         &lvp_alarm,
         {ID_STATICTEXT7, "ID_STATICTEXT7", "LVP Alarm", ID_TEXTCTRL_LVP_ALARM, "ID_TEXTCTRL_LVP_ALARM",
          ID_SPINBUTTON_LVP_ALARM_VOLTAGE, "ID_SPINBUTTON_LVP_ALARM_VOLTAGE", v}},
        {2,
         &ovp_start,
         {ID_STATICTEXT6, "ID_STATICTEXT6", "OVP Start Voltage", ID_TEXTCTRL_OVP_START_VOLTAGE,
          "ID_TEXTCTRL_OVP_START_VOLTAGE", ID_SPINBUTTON_OVP_START_VOLTAGE, "ID_SPINBUTTON_OVP_START_VOLTAGE",
          v}},
        {2,
         &ovp_stop,
         {ID_STATICTEXT8, "ID_STATICTEXT8", "OVP Stop Voltage", ID_TEXTCTRL_OVP_STOP_VOLTAGE,
          "ID_TEXTCTRL_OVP_STOP_VOLTAGE", ID_SPINBUTTON_OVP_STOP_VOLTAGE, "ID_SPINBUTTON_OVP_STOP_VOLTAGE",
          v}},
        {3,
         &lvp_start,
         {ID_STATICTEXT9, "ID_STATICTEXT9", "LVP Start Voltage", ID_TEXTCTRL_LVP_START_VOLTAGE,
          "ID_TEXTCTRL_LVP_START_VOLTAGE", ID_SPINBUTTON_LVP_START_VOLTAGE, "ID_SPINBUTTON_LVP_START_VOLTAGE",
          v}},
        {3,
         &lvp_stop,
         {ID_STATICTEXT10, "ID_STATICTEXT10", "LVP Stop Voltage", ID_TEXTCTRL_LVP_STOP_VOLTAGE,
          "ID_TEXTCTRL_LVP_STOP_VOLTAGE", ID_SPINBUTTON_LVP_STOP_VOLTAGE, "ID_SPINBUTTON_LVP_STOP_VOLTAGE",
          v}},
        {3,
         &lvp_delay,
         {ID_STATICTEXT13, "ID_STATICTEXT13", "LVP Delay Time", ID_TEXTCTRL_LVP_DELAY_TIME,
          "ID_TEXTCTRL_LVP_DELAY_TIME", ID_SPINBUTTON_LVP_DELAY_TIME, "ID_SPINBUTTON_LVP_DELAY_TIME",
          celvo_form::lvp_delay_max}},
        {4,
         &shutdown_start_temp,
         {ID_STATICTEXT11, "ID_STATICTEXT11", "Shutdown Start Temperature", ID_TEXTCTRL_TEMP_SHUTDOWN_START,
          "ID_TEXTCTRL_TEMP_SHUTDOWN_START", ID_SPINBUTTON_TEMP_SHUTDOWN_START,
          "ID_SPINBUTTON_TEMP_SHUTDOWN_START", v}},
        {4,
         &shutdown_stop_temp,
         {ID_STATICTEXT12, "ID_STATICTEXT12", "Shutdown Stop Temperature", ID_TEXTCTRL_TEMP_SHUTDOWN_STOP,
          "ID_TEXTCTRL_TEMP_SHUTDOWN_STOP", ID_SPINBUTTON_TEMP_SHUTDOWN_STOP,
          "ID_SPINBUTTON_TEMP_SHUTDOWN_STOP", v}},
    };
    // A new group box starts whenever the group index changes, so rows of one group must be next
    // to each other in the table. Splitting a group would create a second box with the same title.
    wxStaticBoxSizer* group = nullptr;
    int group_index = -1;
    for (const auto& r : rows) {
        if (r.group != group_index) {
            group_index = r.group;
            group = new wxStaticBoxSizer(wxVERTICAL, setpoints_panel, wxGetTranslation(groups[group_index]));
            sizer->Add(group, 0, wxALL | wxEXPAND, 5);
        }
        // A row without a spin button keeps its box in line with the boxes above it.
        *r.row = add_setpoint_row(group, r.ids,
                                  r.ids.spin_id ? 0 : default_balancer_voltage.spin->GetBestSize().x);
    }
    // The current balancer voltage is only displayed: its placeholder text is cleared and the box
    // is disabled. FillControls writes the value into it later.
    current_balancer_voltage.box->ChangeValue(wxEmptyString);
    current_balancer_voltage.box->Disable();
    fit_page(setpoints_panel, sizer);
}

void config_celvo_parameter::BindHandlers() {
    // Seven spin buttons share OnVoltageSpin, and the two temperature buttons share
    // OnTemperatureSpin. The handlers find their row through the event's source, so the id here
    // only picks the handler.
    const struct {
        long id;
        wxEventType type;
        wxObjectEventFunction handler;
    } bindings[] = {
        {ID_SPINBUTTON_DFAULT_BALANCER_VOLTAGE, wxEVT_SPIN,
         wxSpinEventHandler(config_celvo_parameter::OnVoltageSpin)},
        {ID_SPINBUTTON_OVP_ALARM_VOLTAGE, wxEVT_SPIN,
         wxSpinEventHandler(config_celvo_parameter::OnVoltageSpin)},
        {ID_SPINBUTTON_LVP_ALARM_VOLTAGE, wxEVT_SPIN,
         wxSpinEventHandler(config_celvo_parameter::OnVoltageSpin)},
        {ID_SPINBUTTON_OVP_START_VOLTAGE, wxEVT_SPIN,
         wxSpinEventHandler(config_celvo_parameter::OnVoltageSpin)},
        {ID_SPINBUTTON_OVP_STOP_VOLTAGE, wxEVT_SPIN,
         wxSpinEventHandler(config_celvo_parameter::OnVoltageSpin)},
        {ID_SPINBUTTON_LVP_START_VOLTAGE, wxEVT_SPIN,
         wxSpinEventHandler(config_celvo_parameter::OnVoltageSpin)},
        {ID_SPINBUTTON_LVP_STOP_VOLTAGE, wxEVT_SPIN,
         wxSpinEventHandler(config_celvo_parameter::OnVoltageSpin)},
        {ID_SPINBUTTON_LVP_DELAY_TIME, wxEVT_SPIN,
         wxSpinEventHandler(config_celvo_parameter::OnLvpDelaySpin)},
        {ID_SPINBUTTON_TEMP_SHUTDOWN_START, wxEVT_SPIN,
         wxSpinEventHandler(config_celvo_parameter::OnTemperatureSpin)},
        {ID_SPINBUTTON_TEMP_SHUTDOWN_STOP, wxEVT_SPIN,
         wxSpinEventHandler(config_celvo_parameter::OnTemperatureSpin)},
        {ID_BUTTON_SAVE, wxEVT_BUTTON, wxCommandEventHandler(config_celvo_parameter::OnSaveClick)},
        {ID_BUTTON_CANCEL, wxEVT_BUTTON, wxCommandEventHandler(config_celvo_parameter::OnCancelClick)},
    };
    for (const auto& b : bindings) {
        // Connect routes events of that type from the given id to the handler on this dialog.
        Connect(b.id, b.type, b.handler);
    }
}

// ---- load ----

void config_celvo_parameter::LoadParameters() {
    // The progress window stays up while the request blocks, and it is destroyed on every path at
    // the end.
    comm_progress* progress = new comm_progress(this, -1);
    progress->Show(true);
    // Any outcome other than acknowledged counts as no answer.
    const bool answered = AnsweredRequest(celvo_device, [this] { celvo_device->request_parameters(); }) ==
                          request_outcome::acknowledged;
    // A balancer that never answered has no record to fill from: the controls stay as built.
    const bool has_record = celvo_device->get_record_count() > 0;
    // The two checks act separately. A request without an answer, while a record from before
    // exists, still shows the message and disables Save, but the controls are filled from that
    // record. An answer without a record leaves the controls as built.
    if (!answered || !has_record) {
        wxMessageBox(read_failed_text, "Message", wxOK | wxCENTRE);
        save_button->Disable();
    }
    if (has_record) {
        FillControls();
    }
    progress->Destroy();
}

void config_celvo_parameter::FillControls() {
    const Celvo* dev = celvo_device;
    // Each helper maps the device's setting to the item position used by the lists in
    // BuildInterfacePage.
    baud_rate_choice->SetSelection(celvo_baud_rate_item(dev->get_baud_rate()));
    parity_choice->SetSelection(celvo_parity_item(dev->get_parity()));
    stop_bits_choice->SetSelection(celvo_stop_bits_item(dev->get_stop_bits()));
    slave_address_spin->SetValue(dev->get_slave_address_text());
    hardware_id_text->ChangeValue(dev->get_hardware_id_text());
    firmware_text->ChangeValue(dev->get_firmware_text());
    serial_number_text->ChangeValue(celvo_device->get_device_id());
    remote_port_text->ChangeValue(celvo_device->get_remote_port());

    // Only the current balancer voltage row was built without a spin button, so only a row whose
    // spin is set gets a position.
    auto voltage = [](const setpoint_row& row, uint16_t raw) {
        if (row.spin) {
            row.spin->SetValue(raw);
        }
        row.box->ChangeValue(from_c(celvo_setpoint_voltage_text(raw)));
    };
    // Both temperature rows have a spin button, so this lambda sets the spin without checking for
    // one.
    auto temperature = [](const setpoint_row& row, uint16_t raw) {
        row.spin->SetValue(raw);
        row.box->ChangeValue(from_c(celvo_setpoint_temperature_text(raw)));
    };
    voltage(default_balancer_voltage, dev->get_default_balancer_voltage());
    voltage(current_balancer_voltage, dev->get_current_balancer_voltage());
    voltage(ovp_alarm, dev->get_ovp_alarm());
    voltage(lvp_alarm, dev->get_lvp_alarm());
    voltage(ovp_start, dev->get_ovp_start());
    voltage(ovp_stop, dev->get_ovp_stop());
    voltage(lvp_start, dev->get_lvp_start());
    voltage(lvp_stop, dev->get_lvp_stop());
    temperature(shutdown_start_temp, dev->get_shutdown_start_temp());
    temperature(shutdown_stop_temp, dev->get_shutdown_stop_temp());
    // The LVP delay gets its own text helper, so it is filled here rather than through the
    // lambdas.
    lvp_delay.spin->SetValue(dev->get_lvp_delay());
    lvp_delay.box->ChangeValue(from_c(celvo_lvp_delay_text(dev->get_lvp_delay())));
}

// ---- spin handlers ----

std::array<const config_celvo_parameter::setpoint_row*, 10> config_celvo_parameter::SpinRows() const {
    // These are the ten rows built with a spin button, which leaves out the current balancer
    // voltage. RowOf compares pointers, so the order does not matter.
    return {&default_balancer_voltage,
            &ovp_alarm,
            &ovp_start,
            &ovp_stop,
            &lvp_alarm,
            &lvp_start,
            &lvp_stop,
            &lvp_delay,
            &shutdown_start_temp,
            &shutdown_stop_temp};
}

// Gives nullptr for an event whose source is not one of these spin buttons, and the handlers then
// do nothing.
const config_celvo_parameter::setpoint_row* config_celvo_parameter::RowOf(const wxObject* spin) const {
    for (const setpoint_row* row : SpinRows()) {
        if (row->spin == spin) {
            return row;
        }
    }
    return nullptr;
}

// The box is redrawn from the spin's raw position. ChangeValue sets the text without sending a
// text-change event.
void config_celvo_parameter::OnVoltageSpin(wxSpinEvent& event) {
    if (const setpoint_row* row = RowOf(event.GetEventObject())) {
        row->box->ChangeValue(
            from_c(celvo_setpoint_voltage_text(static_cast<unsigned>(row->spin->GetValue()))));
    }
}

void config_celvo_parameter::OnTemperatureSpin(wxSpinEvent& event) {
    if (const setpoint_row* row = RowOf(event.GetEventObject())) {
        row->box->ChangeValue(
            from_c(celvo_setpoint_temperature_text(static_cast<unsigned>(row->spin->GetValue()))));
    }
}

void config_celvo_parameter::OnLvpDelaySpin(wxSpinEvent& event) {
    if (const setpoint_row* row = RowOf(event.GetEventObject())) {
        row->box->ChangeValue(from_c(celvo_lvp_delay_text(static_cast<unsigned>(row->spin->GetValue()))));
    }
}

// ---- save ----

void config_celvo_parameter::OnCancelClick(wxCommandEvent&) {
    // Closes the dialog without writing anything; values changed in the form are lost.
    Close(true);
}

celvo_parameter_form config_celvo_parameter::ReadForm() const {
    // ReadForm reads the spin positions, not the box text, so the values written are the raw
    // positions. Every row read here has a spin button.
    auto position = [](const setpoint_row& row) { return static_cast<uint16_t>(row.spin->GetValue()); };
    celvo_parameter_form form;
    form.reset_min_max = reset_min_max_check->GetValue();
    form.baud_rate_item = baud_rate_choice->GetSelection();
    form.parity_item = parity_choice->GetSelection();
    form.stop_bits_item = stop_bits_choice->GetSelection();
    form.slave_address = slave_address_spin->GetValue();
    form.default_balancer_voltage = position(default_balancer_voltage);
    form.ovp_alarm = position(ovp_alarm);
    form.lvp_alarm = position(lvp_alarm);
    form.ovp_start = position(ovp_start);
    form.ovp_stop = position(ovp_stop);
    form.lvp_start = position(lvp_start);
    form.lvp_stop = position(lvp_stop);
    form.lvp_delay = position(lvp_delay);
    form.shutdown_start_temp = position(shutdown_start_temp);
    form.shutdown_stop_temp = position(shutdown_stop_temp);
    return form;
}

// armed and serial first get the "keep the current serial" result. The function returns false only
// when the box does not hold a serial number. The same number returns true and leaves the gate
// unarmed. A changed number asks for the access code: a match arms the gate with the new register
// value, and a mismatch still returns true with the old serial, so the parameters are saved
// anyway.
bool config_celvo_parameter::PassSerialNumberGate(uint16_t current, bool& armed, uint16_t& serial) {
    armed = false;
    serial = current;
    long entered = 0;
    if (!celvo_serial_number_from_text(std::string(serial_number_text->GetValue().utf8_str()), entered)) {
        return false;
    }
    if (entered == current) {
        return true;
    }
    wxPasswordEntryDialog password(
        this,
        "The serial number has been changed.\nThe serial number may be changed only "
        "by Orvex. Please enter your password.",
        "Enter Password", wxEmptyString, wxOK | wxCANCEL | wxCENTRE);
    // Cancel counts as a wrong entry, whatever was typed.
    const std::string code =
        password.ShowModal() == wxID_OK ? std::string(password.GetValue().utf8_str()) : "";
    // Compares the code typed in the password dialog with the stored access code, both as UTF-8.
    if (celvo_access_code_matches(code, std::string(g_serial_number_access_code.utf8_str()))) {
        serial = celvo_serial_number_register(entered);
        armed = true;
        wxMessageBox(wxString::Format("Neue SN: %u wird gesetzt", static_cast<unsigned>(serial)), "Message",
                     wxOK | wxCENTRE);
    } else {
        // The balancer counts wrong entries itself; the tool sends nothing because of one.
        wxMessageBox("Invalid password! Device will be locked after 3 attempts!", "Message", wxOK | wxCENTRE);
    }
    return true;
}

wxString config_celvo_parameter::RunSave() {
    Celvo* dev = celvo_device;
    // The same label is used for a busy device and for a parameter write that is not acknowledged.
    const wxString parameter_write = "parameter write (" + parameter_registers_text() + ")";
    // If the device does not become free, the save stops before anything is sent and reports it as
    // busy.
    if (!WaitForDevice(dev)) {
        return write_failure_text(request_outcome::device_busy, parameter_write);
    }
    // A copy of the register image as last read. The write image below is built from it, from the
    // form and from the serial the gate chose.
    const CelvoRegisterImage as_read = dev->image;
    const uint16_t current_serial = as_read.reg[celvo_reg::serial_number];
    bool armed = false;
    uint16_t serial = current_serial;
    if (!PassSerialNumberGate(current_serial, armed, serial)) {
        return "The serial number must be a number. Nothing was written.";
    }
    // When the gate is not armed, serial is still the current one, so this image carries the
    // unchanged serial number.
    CelvoRegisterImage image = celvo_parameter_write_image(as_read, ReadForm(), serial);

    request_outcome outcome = AcknowledgedWrite(dev, [&] { dev->write_parameters(image); });
    if (outcome != request_outcome::acknowledged) {
        return write_failure_text(outcome, parameter_write);
    }
    // Only an address the balancer has acknowledged is taken over.
    const int new_address = slave_address_spin->GetValue();
    if (new_address != dev->bus_id &&
        wxMessageBox("Device adress changed, do you want to change adress in this tool too?",
                     "New Slave Adress", wxYES_NO | wxCENTRE) == wxYES) {
        dev->bus_id = new_address;
    }
    // When armed, two more writes follow: the serial number, then the parameter image again with
    // the commit code. Each failure message lists what has already gone through. For example, a
    // failed commit reports both the parameters and the serial number as already written.
    if (armed) {
        const wxString parameters = "the parameters (" + parameter_registers_text() + ")";
        outcome = AcknowledgedWrite(dev, [&] { dev->write_serial_number(image); });
        if (outcome != request_outcome::acknowledged) {
            return write_failure_text(outcome, "serial number write (" + serial_register_text() + ")",
                                      parameters);
        }
        // The commit goes out as a command value in the parameter image, so the second parameter
        // write carries it.
        image.reg[celvo_reg::command] = CELVO_SN_COMMIT_CODE;
        outcome = AcknowledgedWrite(dev, [&] { dev->write_parameters(image); });
        if (outcome != request_outcome::acknowledged) {
            return write_failure_text(outcome, "serial number commit (" + parameter_registers_text() + ")",
                                      parameters + " and the serial number (" + serial_register_text() + ")");
        }
    }
    // Polling restarts after a successful save. The wait's result is ignored, because the writes
    // have already been acknowledged.
    dev->request_autopoll();
    WaitForDevice(dev);
    return wxString();
}

void config_celvo_parameter::OnSaveClick(wxCommandEvent&) {
    comm_progress* progress = new comm_progress(this, -1);
    progress->Show(true);
    // RunSave returns an empty string on success and otherwise the message to show.
    const wxString failure = RunSave();
    progress->Destroy();
    if (!failure.empty()) {
        // The dialog stays open: the user may check the connection and save again, or cancel.
        wxMessageBox(failure, "Message", wxOK | wxCENTRE);
        return;
    }
    // The dialog closes only after a save in which every write was acknowledged.
    Close(true);
}

// clang-format off
wxBEGIN_EVENT_TABLE(config_celvo_parameter, wxDialog)
wxEND_EVENT_TABLE()
