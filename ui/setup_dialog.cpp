/*
 * Builds and runs the Settings dialog. The constructor lays out the controls, then copies the
 * caller's server port, poll interval and MySQL settings into them. Nothing is written back while
 * the dialog is open: only the OK handler copies the control values into the public result members
 * and sets ok_pressed, and Cancel just clears the flag. The incoming interval is kept unclamped,
 * so OK can tell a value the spin control had to clamp from one the user chose, and asks before
 * replacing it. Handlers are connected at run time after layout, which is why the event table is
 * empty.
 */
#include "ui/setup_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <algorithm>

// wxNewId hands out a fresh id on each call during static initialisation, so every control in the
// dialog gets a distinct id. The Connect calls in BuildLayout depend on that to route events.
const long SetupDlg::ID_STATICTEXT1 = wxNewId();
const long SetupDlg::ID_TEXTCTRL1 = wxNewId();
const long SetupDlg::ID_STATICTEXT2 = wxNewId();
const long SetupDlg::ID_SPINCTRLINTERVAL = wxNewId();
const long SetupDlg::ID_CHECKBOX_MYSQL_ENABLE = wxNewId();
const long SetupDlg::ID_STATICTEXT4 = wxNewId();
const long SetupDlg::ID_TEXTCTRL_MYSQL_HOST = wxNewId();
const long SetupDlg::ID_STATICTEXT3 = wxNewId();
const long SetupDlg::ID_TEXTCTRL_MYSQL_PORT = wxNewId();
const long SetupDlg::ID_STATICTEXT5 = wxNewId();
const long SetupDlg::ID_TEXTCTRL2 = wxNewId();
const long SetupDlg::ID_STATICTEXT6 = wxNewId();
const long SetupDlg::ID_TEXTCTRL_MYSQL_PW = wxNewId();
const long SetupDlg::ID_STATICTEXT7 = wxNewId();
const long SetupDlg::ID_TEXTCTRL_MYSQL_DB = wxNewId();
const long SetupDlg::ID_STATICTEXT8 = wxNewId();
const long SetupDlg::ID_BUTTON_OK = wxNewId();
const long SetupDlg::ID_BUTTON_CANCEL = wxNewId();
const long SetupDlg::ID_PANEL1 = wxNewId();

// The table has no entries; the three handlers are attached with Connect at the end of BuildLayout
// instead.
wxBEGIN_EVENT_TABLE(SetupDlg, wxDialog) wxEND_EVENT_TABLE()

    namespace {
    // Shared flags for plain cells: a 5-pixel border on every side, and the item centred in its
    // slot rather than stretched.
    const int k_cell = wxALL | wxALIGN_CENTER;

    // One "label  field" row of the MySQL box.
    wxBoxSizer* labelled_row(wxWindow * parent, long label_id, const wxString& label_name,
                             const wxString& label, wxWindow* field) {
        // Both the label and the field get proportion 1, so they split the row's width equally.
        // The returned sizer has no owner until the caller adds it to a parent sizer, which then
        // deletes it.
        wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(parent, label_id, label, wxDefaultPosition, wxDefaultSize, 0, label_name),
                 1, k_cell, 5);
        row->Add(field, 1, k_cell, 5);
        return row;
    }

}  // namespace

// Two-step creation: wxDialog is default-constructed, and BuildLayout calls Create. Fill must come
// second because it writes into controls that BuildLayout creates. The id, position and size
// arguments are dropped.
SetupDlg::SetupDlg(const wxString& port, int interval, const MySqlSettings& mysql, wxWindow* parent,
                   wxWindowID, const wxPoint&, const wxSize&) {
    BuildLayout(parent);
    Fill(port, interval, mysql);
}

// The controls are children of the panel, and the panel is a child of the dialog, so wx destroys
// them all. Nothing is freed here.
SetupDlg::~SetupDlg() {}

void SetupDlg::BuildLayout(wxWindow* parent) {
    Create(parent, wxID_ANY, _("Settings"), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE,
           "wxID_ANY");
    wxBoxSizer* top_sizer = new wxBoxSizer(wxHORIZONTAL);
    panel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    wxBoxSizer* panel_sizer = new wxBoxSizer(wxVERTICAL);

    wxStaticBoxSizer* server_box = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("Server settings:"));
    server_box->Add(new wxStaticText(panel, ID_STATICTEXT1, _("Port"), wxDefaultPosition, wxDefaultSize, 0,
                                     "ID_STATICTEXT1"),
                    1, k_cell, 5);
    // The length limit and the character filter for this field are set only at the end of
    // BuildLayout, after the dialog has been fitted.
    server_port_text = new wxTextCtrl(panel, ID_TEXTCTRL1, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                      wxDefaultValidator, "ID_TEXTCTRL1");
    server_box->Add(server_port_text, 1, k_cell, 5);
    panel_sizer->Add(server_box, 0, wxALL | wxEXPAND, 5);

    wxStaticBoxSizer* comm_box = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("Communication"));
    comm_box->Add(new wxStaticText(panel, ID_STATICTEXT2, _("Intervall"), wxDefaultPosition, wxDefaultSize, 0,
                                   "ID_STATICTEXT2"),
                  1, k_cell, 5);
    // The range is MIN_POLL_INTERVAL to MAX_POLL_INTERVAL (10 to 6000), and the start value is
    // MIN_POLL_INTERVAL. Fill replaces it with the clamped incoming interval.
    interval_spin =
        new wxSpinCtrl(panel, ID_SPINCTRLINTERVAL, "10", wxDefaultPosition, wxDefaultSize, 0,
                       MIN_POLL_INTERVAL, MAX_POLL_INTERVAL, MIN_POLL_INTERVAL, "ID_SPINCTRLINTERVAL");
    comm_box->Add(interval_spin, 1, k_cell, 5);
    panel_sizer->Add(comm_box, 0, wxALL | wxEXPAND, 5);

    wxStaticBoxSizer* mysql_box = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("MySQL Logging"));
    wxBoxSizer* mysql_column = new wxBoxSizer(wxVERTICAL);
    mysql_enable_check =
        new wxCheckBox(panel, ID_CHECKBOX_MYSQL_ENABLE, _("Enable Logging to MySQL Server"),
                       wxDefaultPosition, wxDefaultSize, 0, wxDefaultValidator, "ID_CHECKBOX_MYSQL_ENABLE");
    // This is only the state before Fill runs; Fill always sets it from mysql.enabled.
    mysql_enable_check->SetValue(false);
    mysql_column->Add(mysql_enable_check, 1, wxALL | wxEXPAND, 5);

    mysql_host_text = new wxTextCtrl(panel, ID_TEXTCTRL_MYSQL_HOST, wxEmptyString, wxDefaultPosition,
                                     wxDefaultSize, 0, wxDefaultValidator, "ID_TEXTCTRL_MYSQL_HOST");
    mysql_column->Add(labelled_row(panel, ID_STATICTEXT4, "ID_STATICTEXT4", _("Hostname"), mysql_host_text),
                      1, wxALL | wxEXPAND, 5);
    // This field accepts letters as well as digits, unlike the server port field, which uses the
    // digit-and-sign filter built at the end of BuildLayout.
    mysql_port_text =
        new wxTextCtrl(panel, ID_TEXTCTRL_MYSQL_PORT, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                       wxTextValidator(wxFILTER_ALPHANUMERIC), "ID_TEXTCTRL_MYSQL_PORT");
    mysql_column->Add(labelled_row(panel, ID_STATICTEXT3, "ID_STATICTEXT3", _("Port"), mysql_port_text), 1,
                      wxALL | wxEXPAND, 5);
    mysql_user_text = new wxTextCtrl(panel, ID_TEXTCTRL2, wxEmptyString, wxDefaultPosition, wxDefaultSize, 0,
                                     wxDefaultValidator, "ID_TEXTCTRL2");
    mysql_column->Add(labelled_row(panel, ID_STATICTEXT5, "ID_STATICTEXT5", _("User"), mysql_user_text), 1,
                      wxALL | wxEXPAND, 5);
    // wxTE_PASSWORD masks what is typed. GetValue in the OK handler still returns the real text.
    mysql_password_text =
        new wxTextCtrl(panel, ID_TEXTCTRL_MYSQL_PW, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                       wxTE_PASSWORD, wxDefaultValidator, "ID_TEXTCTRL_MYSQL_PW");
    mysql_column->Add(
        labelled_row(panel, ID_STATICTEXT6, "ID_STATICTEXT6", _("Password"), mysql_password_text), 1,
        wxALL | wxEXPAND, 5);
    mysql_db_text = new wxTextCtrl(panel, ID_TEXTCTRL_MYSQL_DB, wxEmptyString, wxDefaultPosition,
                                   wxDefaultSize, 0, wxDefaultValidator, "ID_TEXTCTRL_MYSQL_DB");
    mysql_column->Add(labelled_row(panel, ID_STATICTEXT7, "ID_STATICTEXT7", _("db_name"), mysql_db_text), 1,
                      wxALL | wxEXPAND, 5);
    restart_note =
        new wxStaticText(panel, ID_STATICTEXT8, _("Please restart the program to apply MySQL changes!"),
                         wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT8");
    restart_note->SetForegroundColour(wxColour(255, 0, 0));
    mysql_column->Add(restart_note, 1, k_cell, 5);
    // The MySQL box is the only one added to panel_sizer with proportion 1, so any extra height
    // goes to it. The server, communication and button rows keep their natural height.
    mysql_box->Add(mysql_column, 1, k_cell, 5);
    panel_sizer->Add(mysql_box, 1, wxALL | wxEXPAND, 5);

    wxBoxSizer* button_row = new wxBoxSizer(wxHORIZONTAL);
    ok_button = new wxButton(panel, ID_BUTTON_OK, _("OK"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "ID_BUTTON_OK");
    // Focus goes to OK, so pressing Enter right after opening accepts the values Fill put in.
    ok_button->SetFocus();
    button_row->Add(ok_button, 1, k_cell, 5);
    cancel_button = new wxButton(panel, ID_BUTTON_CANCEL, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ID_BUTTON_CANCEL");
    button_row->Add(cancel_button, 1, k_cell, 5);
    panel_sizer->Add(button_row, 0, k_cell, 5);

    // Fit sizes the panel, and then the dialog, to their sizers' minimum. SetSizeHints makes that
    // size the smallest the user can shrink the window to. The panel must be fitted before the top
    // sizer measures it.
    panel->SetSizer(panel_sizer);
    panel_sizer->Fit(panel);
    panel_sizer->SetSizeHints(panel);
    top_sizer->Add(panel, 1, k_cell, 5);
    SetSizer(top_sizer);
    top_sizer->Fit(this);
    top_sizer->SetSizeHints(this);
    Center();

    // SERVER_PORT_LENGTH is 4 characters. Fill raises the limit when the stored port is longer.
    server_port_text->SetMaxLength(SERVER_PORT_LENGTH);

    // The database field's text-updated event goes to OnDatabaseText, which does nothing. Fill
    // uses ChangeValue, which raises no such event.
    Connect(ID_TEXTCTRL_MYSQL_DB, wxEVT_COMMAND_TEXT_UPDATED,
            wxCommandEventHandler(SetupDlg::OnDatabaseText));
    Connect(ID_BUTTON_OK, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(SetupDlg::OnOkButton));
    Connect(ID_BUTTON_CANCEL, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(SetupDlg::OnCancelButton));

    // The filter lets only digits and the characters . , e E + - be typed into the server port.
    // SetValidator keeps its own copy, so this local object may go out of scope.
    wxTextValidator numeric(wxFILTER_INCLUDE_CHAR_LIST);
    numeric.SetCharIncludes("0123456789.,eE+-");
    server_port_text->SetValidator(numeric);
}

void SetupDlg::Fill(const wxString& port, int interval, const MySqlSettings& mysql) {
    // Reset on every fill, so a dialog is never taken as confirmed before OK is pressed.
    ok_pressed = false;
    // A longer port from the settings file is shown and returned whole; the toolkit would cut it.
    if (port.length() > SERVER_PORT_LENGTH) {
        server_port_text->SetMaxLength(port.length());
    }
    // ChangeValue sets the text without sending a text-updated event, unlike SetValue.
    server_port_text->ChangeValue(port);
    // The raw value is kept; the spin only shows the clamped one. For example, 5 is shown as 10,
    // and 9000 is shown as 6000.
    opened_poll_interval = interval;
    interval_spin->SetValue(std::clamp(interval, MIN_POLL_INTERVAL, MAX_POLL_INTERVAL));
    mysql_enable_check->SetValue(mysql.enabled);
    mysql_host_text->ChangeValue(mysql.host);
    mysql_port_text->ChangeValue(mysql.port);
    mysql_user_text->ChangeValue(mysql.user);
    mysql_password_text->ChangeValue(mysql.password);
    mysql_db_text->ChangeValue(mysql.database);
}

void SetupDlg::OnDatabaseText(wxCommandEvent&) {}

// Copies every control into the result members, then closes the dialog. The caller reads those
// members only when ok_pressed is true.
void SetupDlg::OnOkButton(wxCommandEvent&) {
    ok_pressed = true;
    server_port = server_port_text->GetValue();
    poll_interval = interval_spin->GetValue();
    // An interval from the file that the spin control could not show is changed only on the user's word.
    const bool opened_out_of_range =
        opened_poll_interval < MIN_POLL_INTERVAL || opened_poll_interval > MAX_POLL_INTERVAL;
    // The question is asked only when the stored interval was out of range and the spin still
    // holds exactly its clamped value. For example, stored 5 with the spin left at 10 asks the
    // user, while the spin changed to 20 asks nothing and gives 20. An interval that was in range
    // is never questioned.
    if (opened_out_of_range &&
        poll_interval == std::clamp(opened_poll_interval, MIN_POLL_INTERVAL, MAX_POLL_INTERVAL)) {
        const wxString question = wxString::Format(
            _("The poll interval from the settings file (%d s) is outside the range of %d to %d s.\n"
              "Change it to %d s?"),
            opened_poll_interval, MIN_POLL_INTERVAL, MAX_POLL_INTERVAL, poll_interval);
        // Any answer other than Yes keeps the stored value. For example, stored 5 with the answer
        // No returns 5, even though the spin showed 10.
        if (wxMessageBox(question, _("Poll interval"), wxYES_NO | wxCENTRE) != wxYES) {
            poll_interval = opened_poll_interval;
        }
    }
    mysql_settings.enabled = mysql_enable_check->GetValue();
    mysql_settings.host = mysql_host_text->GetValue();
    mysql_settings.port = mysql_port_text->GetValue();
    mysql_settings.user = mysql_user_text->GetValue();
    mysql_settings.password = mysql_password_text->GetValue();
    mysql_settings.database = mysql_db_text->GetValue();
    // Close(true) forces the close. The result reaches the caller through the members, not through
    // the ShowModal return value.
    Close(true);
}

void SetupDlg::OnCancelButton(wxCommandEvent&) {
    // The result members are left as they are, so a caller that checks ok_pressed ignores them.
    ok_pressed = false;
    Close(true);
}
