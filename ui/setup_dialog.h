// "Settings": the GSM server port, the poll interval and the MySQL logging settings.
#pragma once

#include <wx/dialog.h>

#include "mainwindow/mysql_settings.h"

class wxButton;
class wxCheckBox;
class wxPanel;
class wxSpinCtrl;
class wxStaticText;
class wxTextCtrl;

// The caller creates it with new, runs ShowModal (its result is meaningless), reads the result members
// only when `ok_pressed` is set, and deletes it. The dialog changes no setting by itself.
class SetupDlg : public wxDialog {
  public:
    // Filled from the main window's public members `server_port`, `poll_interval` and `mysql_settings`.
    // The id, position and size are accepted and not used: the dialog fits itself and centres.
    template <class Frame>
    explicit SetupDlg(Frame* frame, wxWindow* parent = nullptr, wxWindowID id = -1,
                      const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize)
        : SetupDlg(frame->server_port, frame->poll_interval, frame->mysql_settings, parent, id, pos, size) {}

    SetupDlg(const wxString& server_port, int poll_interval, const MySqlSettings& mysql_settings,
             wxWindow* parent = nullptr, wxWindowID id = -1, const wxPoint& pos = wxDefaultPosition,
             const wxSize& size = wxDefaultSize);
    ~SetupDlg() override;

    static const long ID_STATICTEXT1;
    static const long ID_TEXTCTRL1;
    static const long ID_STATICTEXT2;
    static const long ID_SPINCTRLINTERVAL;
    static const long ID_CHECKBOX_MYSQL_ENABLE;
    static const long ID_STATICTEXT4;
    static const long ID_TEXTCTRL_MYSQL_HOST;
    static const long ID_STATICTEXT3;
    static const long ID_TEXTCTRL_MYSQL_PORT;
    static const long ID_STATICTEXT5;
    static const long ID_TEXTCTRL2;
    static const long ID_STATICTEXT6;
    static const long ID_TEXTCTRL_MYSQL_PW;
    static const long ID_STATICTEXT7;
    static const long ID_TEXTCTRL_MYSQL_DB;
    static const long ID_STATICTEXT8;
    static const long ID_BUTTON_OK;
    static const long ID_BUTTON_CANCEL;
    static const long ID_PANEL1;

    static constexpr int MIN_POLL_INTERVAL = 10;
    static constexpr int MAX_POLL_INTERVAL = 6000;
    static constexpr unsigned SERVER_PORT_LENGTH = 4;

    // Controls (owned by the panel).
    wxPanel* panel = nullptr;
    wxTextCtrl* server_port_text = nullptr;
    wxSpinCtrl* interval_spin = nullptr;
    wxCheckBox* mysql_enable_check = nullptr;
    wxTextCtrl* mysql_host_text = nullptr;
    wxTextCtrl* mysql_port_text = nullptr;
    wxTextCtrl* mysql_user_text = nullptr;
    wxTextCtrl* mysql_password_text = nullptr;
    wxTextCtrl* mysql_db_text = nullptr;
    wxStaticText* restart_note = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    // Results, written only by OK.
    wxString server_port;
    int poll_interval = MIN_POLL_INTERVAL;
    MySqlSettings mysql_settings;
    bool ok_pressed = false;

    void OnDatabaseText(wxCommandEvent& event);
    void OnOkButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);

  private:
    void BuildLayout(wxWindow* parent);
    void Fill(const wxString& port, int interval, const MySqlSettings& mysql);

    // The interval as it came in, so OK can tell a clamped value the user never chose.
    int opened_poll_interval = MIN_POLL_INTERVAL;

    wxDECLARE_EVENT_TABLE();
};
