// "Set connection properties": name, link and bus id of one device, for the add and edit commands.
#pragma once

#include <wx/arrstr.h>
#include <wx/dialog.h>

#include "devices/connection_settings.h"
#include "link/link_types.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxPanel;
class wxStaticText;
class wxTextCtrl;

// The caller creates it with new, runs ShowModal (its result is meaningless: a forced close always ends
// with the cancel code), reads `settings` only when `ok_pressed` is set, and deletes it.
class frameConnectDlg : public wxDialog {
  public:
    frameConnectDlg(wxWindow* parent, device_type mode, const wxArrayString& gateway_names,
                    const wxString& name, const wxString& com_port, const wxString& dest_ip, int dest_port,
                    int interface_kind, const wxString& gateway_name, int bus_id, const wxString& tcp_id,
                    bool send_to_server, wxWindowID id = -1);
    ~frameConnectDlg() override;

    static const long ID_TEXTCTRL1;
    static const long ID_CHOICE_INTERFACE;
    static const long ID_CHOICE_GATEWAY;
    static const long ID_TEXTCTRL_IP;
    static const long ID_TEXTCTRL_DEST_PORT;
    static const long ID_TEXTCTRL2;
    static const long ID_CHECKBOX_SEND_TO_ORVEX;
    static const long ID_STATICTEXT1;
    static const long ID_BUTTON_OK;
    static const long ID_BUTTON_CANCEL;
    static const long ID_PANEL1;

    // Texts of the choices and fields that carry meaning.
    static const wxString TCP_SERVER_TEXT;    // "TCP SERVER"
    static const wxString TCP_CLIENT_TEXT;    // "TCP CLIENT"
    static const wxString DIRECT_CONNECTION;  // "Direct connection"
    static const wxString SAMPLE_GSM_ID;      // "73 33 26 69 80 77 11 3D 52 33 65"

    // Controls (owned by the panel).
    wxPanel* panel = nullptr;
    wxTextCtrl* name_text = nullptr;
    wxChoice* interface_choice = nullptr;
    wxChoice* gateway_choice = nullptr;
    wxTextCtrl* ip_text = nullptr;
    wxTextCtrl* dest_port_text = nullptr;
    wxTextCtrl* bus_id_text = nullptr;
    wxCheckBox* send_to_orvex_check = nullptr;
    wxStaticText* orvex_note_text = nullptr;
    wxButton* ok_button = nullptr;
    wxButton* cancel_button = nullptr;

    // Results.
    wxArrayString gateway_names;
    ConnectionSettings settings;
    device_type mode;
    bool ok_pressed = false;

    void OnInterfaceChoice(wxCommandEvent& event);
    void OnGatewayChoice(wxCommandEvent& event);
    void OnOkButton(wxCommandEvent& event);
    void OnCancelButton(wxCommandEvent& event);

  private:
    void BuildLayout(wxWindow* parent);
    void FillFromSettings();
    wxString SelectedInterface() const;
    wxString SelectedGateway() const;
    int DefaultBusId() const;
    bool BusIdInRange(int value) const;
    // Takes the bus id from its field; one out of range becomes the default (false).
    bool ReadBusId();
    void SetAddressEnabled(bool enable);

    wxDECLARE_EVENT_TABLE();
};
