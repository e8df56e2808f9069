/*
 * Edits the connection settings of one device. The constructor builds the controls, copies its
 * arguments into settings, and FillFromSettings fills the interface and gateway choices and picks
 * the saved entries. The two choice handlers enable or disable the gateway choice and the address
 * fields and rewrite the bus id box for the chosen interface. OK checks the name, writes every
 * field back into settings, sets ok_pressed and closes; Cancel only clears ok_pressed. The
 * interface texts TCP_SERVER_TEXT and TCP_CLIENT_TEXT, and DIRECT_CONNECTION for the gateway,
 * steer every branch.
 */
#include "ui/connect_dialog.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valtext.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "devices/device_name.h"
#include "platform/ctb/portlist.h"

// wxNewId gives each id a fresh number at static initialisation. The same ids name the controls
// and route the Connect calls in BuildLayout.
const long frameConnectDlg::ID_TEXTCTRL1 = wxNewId();
const long frameConnectDlg::ID_CHOICE_INTERFACE = wxNewId();
const long frameConnectDlg::ID_CHOICE_GATEWAY = wxNewId();
const long frameConnectDlg::ID_TEXTCTRL_IP = wxNewId();
const long frameConnectDlg::ID_TEXTCTRL_DEST_PORT = wxNewId();
const long frameConnectDlg::ID_TEXTCTRL2 = wxNewId();
const long frameConnectDlg::ID_CHECKBOX_SEND_TO_ORVEX = wxNewId();
const long frameConnectDlg::ID_STATICTEXT1 = wxNewId();
const long frameConnectDlg::ID_BUTTON_OK = wxNewId();
const long frameConnectDlg::ID_BUTTON_CANCEL = wxNewId();
const long frameConnectDlg::ID_PANEL1 = wxNewId();

// These texts label the interface choice's entries and are stored as com_port for the two TCP
// modes. That is how FillFromSettings tells a saved TCP mode from a serial port name.
const wxString frameConnectDlg::TCP_SERVER_TEXT = "TCP SERVER";
const wxString frameConnectDlg::TCP_CLIENT_TEXT = "TCP CLIENT";
const wxString frameConnectDlg::DIRECT_CONNECTION = "Direct connection";
// Shown in the bus id box as a placeholder when a direct GSM connection has no usable id.
const wxString frameConnectDlg::SAMPLE_GSM_ID = "73 33 26 69 80 77 11 3D 52 33 65";

wxBEGIN_EVENT_TABLE(frameConnectDlg, wxDialog) wxEND_EVENT_TABLE()

    namespace {
    // 300 pixels wide; the height is the toolkit's own, since GTK cuts the text of a 21-pixel choice.
    const wxSize k_field_size(300, -1);

    // A complete GSM identification: 11 groups "XX" with single blanks between them.
    constexpr size_t k_gsm_id_length = 32;

    // Reads a field the way atoi does (leading blanks, sign, digits up to the first other character,
    // 0 without digits), but saturates instead of overflowing on absurdly long numbers.
    int read_number(const wxString& text) {
        // strtoll itself stops at LLONG_MAX or LLONG_MIN on overflow, and the checks below narrow
        // that to int. For example, "99999999999" gives INT_MAX, "12abc" gives 12 and "" gives 0.
        const std::string narrow(text.mb_str(wxConvLibc));
        const long long value = std::strtoll(narrow.c_str(), nullptr, 10);
        if (value > INT_MAX) {
            return INT_MAX;
        }
        if (value < INT_MIN) {
            return INT_MIN;
        }
        return static_cast<int>(value);
    }

    wxString choice_text(const wxChoice* choice) {
        const int sel = choice->GetSelection();
        // With no selection the result is empty, so it matches none of the mode texts.
        return sel == wxNOT_FOUND ? wxString() : choice->GetString(sel);
    }

}  // namespace

// The trailing window id is not used; BuildLayout creates the dialog with wxID_ANY.
frameConnectDlg::frameConnectDlg(wxWindow* parent, device_type mode_arg, const wxArrayString& gateways,
                                 const wxString& name, const wxString& com_port, const wxString& dest_ip,
                                 int dest_port, int interface_kind, const wxString& gateway_name, int bus_id,
                                 const wxString& tcp_id, bool send_to_server, wxWindowID)
    : mode(mode_arg) {
    // The controls have to exist before FillFromSettings reads and writes them, so the layout
    // comes first.
    BuildLayout(parent);

    ok_pressed = false;
    gateway_names = gateways;
    settings.name = name;
    settings.com_port = com_port;
    settings.dest_ip = dest_ip;
    settings.dest_port = dest_port;
    settings.interface_kind = interface_kind;
    settings.gateway_name = gateway_name;
    settings.bus_id = bus_id;
    settings.tcp_id = tcp_id;
    settings.send_to_server = send_to_server;
    // All settings are copied in before the fill, because FillFromSettings reads several of them
    // at once.
    FillFromSettings();
}

frameConnectDlg::~frameConnectDlg() {}

void frameConnectDlg::BuildLayout(wxWindow* parent) {
    Create(parent, wxID_ANY, _("Set connection properties"), wxDefaultPosition, wxDefaultSize,
           wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX | wxRESIZE_BORDER | wxMAXIMIZE_BOX | wxMINIMIZE_BOX |
               wxCLIP_CHILDREN,
           "wxID_ANY");

    wxBoxSizer* top_sizer = new wxBoxSizer(wxVERTICAL);
    panel = new wxPanel(this, ID_PANEL1, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL, "ID_PANEL1");
    wxBoxSizer* panel_sizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    wxBoxSizer* column = new wxBoxSizer(wxVERTICAL);
    // Inside the boxes: centred both ways, except what expands (the toolkit refuses both at once).
    const int centred = wxALL | wxALIGN_CENTER;
    const int expanded = wxALL | wxEXPAND;

    wxStaticBoxSizer* name_box = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("Name"));
    name_text = new wxTextCtrl(panel, ID_TEXTCTRL1, wxEmptyString, wxDefaultPosition, k_field_size, 0,
                               wxDefaultValidator, "ID_TEXTCTRL1");
    name_text->SetToolTip(_("Choose a name"));
    name_box->Add(name_text, 1, centred, 1);
    column->Add(name_box, 1, expanded, 1);

    wxStaticBoxSizer* interface_box = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("Interface:"));
    interface_choice = new wxChoice(panel, ID_CHOICE_INTERFACE, wxDefaultPosition, k_field_size, 0, nullptr,
                                    0, wxDefaultValidator, "ID_CHOICE_INTERFACE");
    interface_choice->SetHelpText(
        _("Which interface from your PC?\n- Use comx for USB to RS485 Converter\n- Use Client for Wifi to "
          "RS485 "
          "Converter\n- Use Server if you want to use GSM Module from Tarnwell"));
    interface_box->Add(interface_choice, 1, centred, 1);
    column->Add(interface_box, 1, expanded, 1);

    wxStaticBoxSizer* gateway_box = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("Gateway"));
    gateway_choice = new wxChoice(panel, ID_CHOICE_GATEWAY, wxDefaultPosition, k_field_size, 0, nullptr, 0,
                                  wxDefaultValidator, "ID_CHOICE_GATEWAY");
    gateway_choice->SetHelpText(
        _("Is there are direct connection to the pc? Or do you use an other device as gateway?\nDefault is "
          "direct "
          "connection. If you want to access localbus devices on a tarnwell which is connected via GSM use "
          "Gateway."));
    gateway_box->Add(gateway_choice, 1, centred, 1);
    column->Add(gateway_box, 1, expanded, 1);

    wxStaticBoxSizer* address_box = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("Hostname and port"));
    // The address box accepts only digits and dots. The port box below accepts letters too, and
    // read_number in OnOkButton stops at the first letter.
    wxTextValidator ip_filter(wxFILTER_INCLUDE_CHAR_LIST);
    ip_filter.SetCharIncludes("0123456789.");
    ip_text = new wxTextCtrl(panel, ID_TEXTCTRL_IP, _("127.0.0.1"), wxDefaultPosition, wxDefaultSize, 0,
                             ip_filter, "ID_TEXTCTRL_IP");
    ip_text->SetToolTip(
        _("Four [0-255] decimal numbers separated by periods\nFormat: A.B.C.D\nEx.: 192.168.1.1"));
    ip_text->SetHelpText(_("IP Adress of your Wifi or Ethernet Converter"));
    address_box->Add(ip_text, 1, centred, 1);
    dest_port_text = new wxTextCtrl(panel, ID_TEXTCTRL_DEST_PORT, _("8899"), wxDefaultPosition, wxDefaultSize,
                                    0, wxTextValidator(wxFILTER_ALPHANUMERIC), "ID_TEXTCTRL_DEST_PORT");
    dest_port_text->SetHelpText(
        _("Port of your wireless or ethernet converter.\n- Ethernet converter default is: 23\n- Wireless "
          "converter default is: 8899"));
    address_box->Add(dest_port_text, 1, centred, 1);
    column->Add(address_box, 1, expanded, 1);

    wxStaticBoxSizer* bus_box = new wxStaticBoxSizer(wxHORIZONTAL, panel, _("BUS ID"));
    bus_id_text = new wxTextCtrl(panel, ID_TEXTCTRL2, wxEmptyString, wxDefaultPosition, k_field_size, 0,
                                 wxDefaultValidator, "ID_TEXTCTRL2");
    bus_id_text->SetToolTip(_("RS485 bus id or device id, if connect via tcp-ip"));
    bus_id_text->SetHelpText(
        _("Device ID:\n- Default for devices connected via RS485 bus is 100 (Tarnwell) or 1 (Celvo).\n- For "
          "devices connected via GSM use the 11 digit id code (See label on the device).\n"));
    bus_box->Add(bus_id_text, 1, centred, 1);
    column->Add(bus_box, 1, expanded, 1);

    wxStaticBoxSizer* orvex_box = new wxStaticBoxSizer(wxVERTICAL, panel, _("Orvex Server"));
    send_to_orvex_check =
        new wxCheckBox(panel, ID_CHECKBOX_SEND_TO_ORVEX, _("Send data to Orvex Server. "), wxDefaultPosition,
                       wxDefaultSize, 0, wxDefaultValidator, "ID_CHECKBOX_SEND_TO_ORVEX");
    // The check box starts off and disabled; FillFromSettings enables it unless the mode is
    // DEVICE_TYPE_CELVO.
    send_to_orvex_check->SetValue(false);
    send_to_orvex_check->Disable();
    orvex_box->Add(send_to_orvex_check, 1, expanded, 1);
    orvex_note_text =
        new wxStaticText(panel, ID_STATICTEXT1,
                         _("This helps us to improve our service. It allows you to view the data\nof "
                           "your device from any location, through our web portal as well."),
                         wxDefaultPosition, wxDefaultSize, 0, "ID_STATICTEXT1");
    orvex_note_text->SetFont(
        wxFont(8, wxFONTFAMILY_SWISS, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL, false, "Arial"));
    orvex_box->Add(orvex_note_text, 0, expanded, 1);
    column->Add(orvex_box, 1, expanded, 1);

    wxBoxSizer* button_row = new wxBoxSizer(wxHORIZONTAL);
    ok_button = new wxButton(panel, ID_BUTTON_OK, _("OK"), wxDefaultPosition, wxDefaultSize, 0,
                             wxDefaultValidator, "ID_BUTTON_OK");
    ok_button->SetFocus();
    button_row->Add(ok_button, 1, wxALL | wxALIGN_CENTER, 5);
    cancel_button = new wxButton(panel, ID_BUTTON_CANCEL, _("Cancel"), wxDefaultPosition, wxDefaultSize, 0,
                                 wxDefaultValidator, "ID_BUTTON_CANCEL");
    button_row->Add(cancel_button, 1, wxALL | wxALIGN_CENTER, 5);
    column->Add(button_row, 1, wxALL | wxALIGN_CENTER, 5);

    row->Add(column, 1, wxALL | wxALIGN_CENTER, 5);
    panel_sizer->Add(row, 1, wxALL | wxALIGN_CENTER, 5);
    panel->SetSizer(panel_sizer);
    panel_sizer->Fit(panel);
    panel_sizer->SetSizeHints(panel);
    top_sizer->Add(panel, 1, wxALL | wxALIGN_CENTER, 5);
    SetSizer(top_sizer);
    top_sizer->Fit(this);
    top_sizer->SetSizeHints(this);
    Center();

    // The handlers are connected at run time; the static event table is empty.
    Connect(ID_CHOICE_INTERFACE, wxEVT_COMMAND_CHOICE_SELECTED,
            wxCommandEventHandler(frameConnectDlg::OnInterfaceChoice));
    Connect(ID_CHOICE_GATEWAY, wxEVT_COMMAND_CHOICE_SELECTED,
            wxCommandEventHandler(frameConnectDlg::OnGatewayChoice));
    Connect(ID_BUTTON_OK, wxEVT_COMMAND_BUTTON_CLICKED, wxCommandEventHandler(frameConnectDlg::OnOkButton));
    Connect(ID_BUTTON_CANCEL, wxEVT_COMMAND_BUTTON_CLICKED,
            wxCommandEventHandler(frameConnectDlg::OnCancelButton));
}

void frameConnectDlg::FillFromSettings() {
    send_to_orvex_check->SetValue(settings.send_to_server);
    // Only modes other than DEVICE_TYPE_CELVO get the "Direct connection" entry, and it is
    // appended first, so it is entry 0 of the gateway choice. In DEVICE_TYPE_CELVO mode entry 0 is
    // the first listed gateway.
    if (mode == DEVICE_TYPE_CELVO) {
        send_to_orvex_check->Disable();
        send_to_orvex_check->SetValue(false);
    } else {
        gateway_choice->Append(_(DIRECT_CONNECTION));
        send_to_orvex_check->Enable();
    }

    // A device is never offered as its own gateway.
    for (const wxString& gateway : gateway_names) {
        if (!settings.name.empty() && gateway == settings.name) {
            continue;
        }
        const int index = gateway_choice->Append(gateway);
        if (gateway == settings.gateway_name) {
            gateway_choice->SetSelection(index);
        }
    }
    // With no saved gateway, entry 0 is picked: "Direct connection" in the modes that have it. A
    // saved gateway that is missing from the list, or that is the device's own name, leaves the
    // choice without a selection.
    if (gateway_choice->GetCount() > 0 && settings.gateway_name.empty()) {
        gateway_choice->SetSelection(0);
    }

    // The server entry is offered only in DEVICE_TYPE_TW mode or when gateways exist. The client
    // entry and the serial ports follow it, so entry 0 is the server entry when it is offered and
    // the client entry otherwise.
    if (mode == DEVICE_TYPE_TW || !gateway_names.empty()) {
        interface_choice->Append(_(TCP_SERVER_TEXT));
    }
    interface_choice->Append(_(TCP_CLIENT_TEXT));
    std::vector<std::string> ports;
    ctb::GetAvailablePorts(ports);
    for (const std::string& port : ports) {
        interface_choice->Append(wxString(port.c_str(), wxConvLibc));
    }
    // The device's own port stays on offer when the list lacks it (an adapter unplugged right now, a
    // name the list does not know), so that OK without a new pick keeps it.
    const bool own_port = !settings.com_port.empty() && settings.com_port != TCP_SERVER_TEXT &&
                          settings.com_port != TCP_CLIENT_TEXT;
    if (own_port && interface_choice->FindString(settings.com_port, true) == wxNOT_FOUND) {
        interface_choice->Append(settings.com_port);
    }
    interface_choice->Enable();

    // An empty saved port picks entry 0. A saved value that matches no entry leaves the choice
    // without a selection, and SelectedInterface then returns empty and takes the last branch
    // below.
    if (settings.com_port.empty()) {
        interface_choice->SetSelection(0);
    } else {
        // Device paths are case-sensitive: /dev/ttyS0 and /dev/ttys0 are different devices.
        for (unsigned i = 0; i < interface_choice->GetCount(); ++i) {
            if (interface_choice->GetString(i) == settings.com_port) {
                interface_choice->SetSelection(i);
                break;
            }
        }
    }

    if (settings.name.empty()) {
        // A new device gets the default name "Tarnwell 1" in DEVICE_TYPE_TW mode and "Cell 1"
        // otherwise.
        name_text->SetValue(mode == DEVICE_TYPE_TW ? _("Tarnwell 1") : _("Cell 1"));
    } else {
        name_text->SetValue(settings.name);
    }

    const wxString selected_interface = SelectedInterface();
    // A bus id of 0 counts as unset: it shows 100 in DEVICE_TYPE_TW mode and 1 otherwise. Any
    // other saved value is shown as it is.
    const wxString bus_text = settings.bus_id != 0 ? wxString::Format("%d", settings.bus_id)
                                                   : wxString::Format("%d", DefaultBusId());
    if (selected_interface == TCP_SERVER_TEXT) {
        gateway_choice->Enable();
        SetAddressEnabled(false);
        if (SelectedGateway() == DIRECT_CONNECTION) {
            // OnOkButton stores 255 as the bus id of a direct GSM device, so a device saved that
            // way shows its tcp_id here. A bus id of 0 shows the sample id instead.
            bus_id_text->SetValue(settings.bus_id != 0 ? settings.tcp_id : SAMPLE_GSM_ID);
        } else {
            bus_id_text->SetValue(bus_text);
        }
    } else if (selected_interface == TCP_CLIENT_TEXT) {
        gateway_choice->Disable();
        SetAddressEnabled(true);
        if (!settings.dest_ip.empty()) {
            ip_text->SetValue(settings.dest_ip);
        }
        if (settings.dest_port != 0) {
            dest_port_text->SetValue(wxString::Format("%d", settings.dest_port));
        }
        bus_id_text->SetValue(bus_text);
    } else {
        gateway_choice->Disable();
        SetAddressEnabled(false);
        bus_id_text->SetValue(bus_text);
    }
    // The bus id box is enabled in every branch.
    bus_id_text->Enable();
}

wxString frameConnectDlg::SelectedInterface() const {
    return choice_text(interface_choice);
}

wxString frameConnectDlg::SelectedGateway() const {
    return choice_text(gateway_choice);
}

int frameConnectDlg::DefaultBusId() const {
    // These defaults are the lowest values that BusIdInRange accepts in each mode.
    return mode == DEVICE_TYPE_TW ? 100 : 1;
}

bool frameConnectDlg::BusIdInRange(int value) const {
    // DEVICE_TYPE_TW ids run from 100 to 254 and other modes from 1 to 99. For example, 255 is out
    // of range in both.
    return mode == DEVICE_TYPE_TW ? (value >= 100 && value <= 254) : (value >= 1 && value <= 99);
}

// Always writes settings.bus_id: the value read when it is in range, otherwise the default. For
// example, "abc" reads as 0, which is out of range, so a mode other than DEVICE_TYPE_TW stores 1
// and the call returns false.
bool frameConnectDlg::ReadBusId() {
    settings.bus_id = read_number(bus_id_text->GetValue());
    if (BusIdInRange(settings.bus_id)) {
        return true;
    }
    settings.bus_id = DefaultBusId();
    return false;
}

void frameConnectDlg::SetAddressEnabled(bool enable) {
    ip_text->Enable(enable);
    dest_port_text->Enable(enable);
}

void frameConnectDlg::OnInterfaceChoice(wxCommandEvent&) {
    const wxString selected = SelectedInterface();
    // Always writes the box, so text such as a GSM id left over from the direct mode is read up to
    // its first non-digit, then clamped and shown as the resulting number.
    const auto parse_and_clamp = [this] {
        ReadBusId();
        bus_id_text->SetValue(wxString::Format("%d", settings.bus_id));
    };
    if (selected == TCP_SERVER_TEXT) {
        gateway_choice->Enable();
        SetAddressEnabled(false);
        if (SelectedGateway() == DIRECT_CONNECTION) {
            // A tcp_id shorter than a complete id, including an empty one, is replaced by the
            // sample; a full-length id is kept.
            if (settings.tcp_id.length() < k_gsm_id_length) {
                settings.tcp_id = SAMPLE_GSM_ID;
            }
            bus_id_text->SetValue(settings.tcp_id);
        } else {
            parse_and_clamp();
        }
    } else if (selected == TCP_CLIENT_TEXT) {
        gateway_choice->Disable();
        SetAddressEnabled(true);
        parse_and_clamp();
    } else {
        gateway_choice->Disable();
        SetAddressEnabled(false);
        parse_and_clamp();
    }
    bus_id_text->Enable();
}

void frameConnectDlg::OnGatewayChoice(wxCommandEvent&) {
    const wxString selected = SelectedInterface();
    // Unlike the interface handler, this rewrites the box only when the value is out of range, so
    // an id in range keeps its exact text.
    const auto check_range = [this] {
        if (!ReadBusId()) {
            bus_id_text->SetValue(wxString::Format("%d", settings.bus_id));
        }
    };
    if (selected == TCP_SERVER_TEXT) {
        gateway_choice->Enable();
        if (SelectedGateway() == DIRECT_CONNECTION) {
            // Picking "Direct connection" always shows the sample id, even when settings.tcp_id
            // already holds a complete one.
            bus_id_text->SetValue(SAMPLE_GSM_ID);
        } else {
            check_range();
        }
    } else {
        gateway_choice->Disable();
        check_range();
    }
    bus_id_text->Enable();
}

void frameConnectDlg::OnOkButton(wxCommandEvent&) {
    const wxString name = name_text->GetValue();
    const wxString selected = SelectedInterface();
    const wxString gateway = SelectedGateway();
    // Only the server interface with a real gateway selected counts as behind a gateway. An empty
    // gateway selection counts too, since empty differs from DIRECT_CONNECTION.
    const bool behind_gateway = selected == TCP_SERVER_TEXT && gateway != DIRECT_CONNECTION;

    // The name becomes part of the device's CSV file name: keep it inside the data folder.
    if (!is_valid_device_name(name)) {
        wxMessageBox(_("Please enter a valid device name.\nA name must not be empty and must not contain "
                       "\"/\", \"\\\", \"..\" or control characters."),
                     _("Message"), wxOK | wxCENTRE);
        return;
    }
    if (behind_gateway && !gateway.empty() && gateway == name) {
        wxMessageBox(_("A device can not be its own gateway."), _("Message"), wxOK | wxCENTRE);
        return;
    }

    // From here on every field is written back. The interface's text decides both interface_kind
    // and the stored com_port.
    settings.send_to_server = send_to_orvex_check->GetValue();
    settings.name = name;
    if (selected == TCP_SERVER_TEXT) {
        settings.interface_kind = IF_TCP_SERVER;
        settings.com_port = TCP_SERVER_TEXT;
    } else if (selected == TCP_CLIENT_TEXT) {
        settings.interface_kind = IF_TCP_CLIENT;
        settings.com_port = TCP_CLIENT_TEXT;
        settings.dest_ip = ip_text->GetValue();
        // An empty or non-numeric port reads as 0, which FillFromSettings treats as unset and
        // shows as "8899" next time.
        settings.dest_port = read_number(dest_port_text->GetValue());
    } else {
        settings.interface_kind = IF_COM;
        settings.com_port = selected;
    }
    // Anything other than a real gateway clears the saved gateway name.
    settings.gateway_name = behind_gateway ? gateway : wxString();
    // A direct GSM connection keeps the box's text as tcp_id and stores 255 as bus_id, which is
    // the marker FillFromSettings checks to show that tcp_id again.
    if (selected == TCP_SERVER_TEXT && gateway == DIRECT_CONNECTION) {
        settings.tcp_id = bus_id_text->GetValue();
        settings.bus_id = 255;
    } else {
        // In every other case the box's digits become the bus id as read_number parses them, so
        // "12abc" stores 12.
        settings.bus_id = read_number(bus_id_text->GetValue());
    }
    ok_pressed = true;
    // ok_pressed carries the outcome. Close(true) forces the close, so a close handler cannot veto
    // it.
    Close(true);
}

void frameConnectDlg::OnCancelButton(wxCommandEvent&) {
    ok_pressed = false;
    Close(true);
}
