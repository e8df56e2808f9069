// Menu commands on the selected device and on the whole tool.
#include "mainwindow/menu_commands.h"

#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>

#include <memory>
#include <vector>

#include "devices/tw_device.h"
#include "platform/ctb/iobase.h"
#include "platform/program_folder.h"
#include "firmware/fw_updater.h"
#include "mainwindow/tarnwell_frame.h"
#include "parameters/celvo_parameter_dialog.h"
#include "parameters/tw_parameter_dialog.h"
#include "ui/about_dialog.h"
#include "ui/setup_dialog.h"

namespace {

// The main window's message boxes: caption "Message", OK, centred, no parent.
void message(const wxString& text) {
    wxMessageBox(text, _("Message"), wxOK | wxCENTRE);
}

// An RTU frame and its CRC must fit the link's 8-bit frame lengths; longer ones it refuses.
constexpr size_t max_rtu_command = 253;
// A GSM link sends the whole Modbus TCP frame from the device's 256-byte command buffer.
constexpr size_t max_gsm_command = 256;

bool is_hex_digit(wxUniChar c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool is_separator(wxUniChar c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool is_hex_byte(const wxString& token) {
    wxString digits = token;
    if (digits.length() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits = digits.Mid(2);
    }
    if (digits.empty() || digits.length() > 2) {
        return false;
    }
    for (wxUniChar c : digits) {
        if (!is_hex_digit(c)) {
            return false;
        }
    }
    return true;
}

// A token as the message quotes it: long ones are shortened so the box stays readable.
wxString quoted(const wxString& token) {
    constexpr size_t shown = 16;
    return token.length() > shown ? token.Left(shown) + "..." : token;
}

}  // namespace

user_command_check check_user_command(const wxString& text, size_t max_bytes) {
    user_command_check result;
    std::vector<wxString> tokens;
    wxString token;
    for (wxUniChar c : text) {
        if (is_separator(c)) {
            if (!token.empty()) {
                tokens.push_back(token);
                token.clear();
            }
        } else {
            token += c;
        }
    }
    if (!token.empty()) {
        tokens.push_back(token);
    }
    for (const wxString& t : tokens) {
        if (!is_hex_byte(t)) {
            result.error = wxString::Format(
                _("\"%s\" is not a hex byte.\nPlease enter each byte as one or two hex digits, separated by "
                  "blanks (for example 01 03 00 00 00 01).\nNothing was sent."),
                quoted(t));
            return result;
        }
    }
    result.byte_count = tokens.size();
    if (tokens.size() > max_bytes) {
        result.error = wxString::Format(
            _("The command has %lu bytes, but one frame on this link holds at most %lu.\nNothing was sent."),
            static_cast<unsigned long>(tokens.size()), static_cast<unsigned long>(max_bytes));
        return result;
    }
    result.ok = true;
    return result;
}

size_t max_user_command_bytes(int interface_kind) {
    return interface_kind == IF_TCP_SERVER ? max_gsm_command : max_rtu_command;
}

void tarnwellFrame::OnSettings(wxCommandEvent&) {
    std::unique_ptr<SetupDlg> dialog = std::make_unique<SetupDlg>(this, nullptr, -1);
    dialog->ShowModal();
    if (!dialog->ok_pressed) {
        return;
    }
    server_port = dialog->server_port;
    poll_interval = dialog->poll_interval;
    mysql_settings = dialog->mysql_settings;
    dialog.reset();
    // Modules already attached keep their sockets; only the listening socket is new.
    StartGsmServer();
    RestartPollTimer();
}

void tarnwellFrame::OnAutoPollStatus(wxCommandEvent&) {
    MyITemData* data = SelectedItemData();
    if (!data || !data->base_device) {
        return;
    }
    data->base_device->set_active(auto_poll_item->IsChecked());
}

void tarnwellFrame::OnSendUserCommand(wxCommandEvent&) {
    MyITemData* data = SelectedItemData();
    if (!data || !data->base_device) {
        return;
    }
    device* dev = data->base_device;
    const wxString text =
        wxGetTextFromUser(_("Please enter command to send"), _("Send user command"),
                          "01 0B 00 00 00 06 FF 03 00 00 00 01", this, wxDefaultCoord, wxDefaultCoord, true);
    if (text.empty()) {
        return;
    }
    const user_command_check check = check_user_command(text, max_user_command_bytes(dev->get_interface()));
    if (!check.ok) {
        message(check.error);
        return;
    }
    SuspendPolling();
    WaitForDevicesIdle();
    dev->ignore_next_answer = true;
    dev->send_hex_command(text);
    WaitForDevicesIdle();
    // The exchange is over. When no answer came (nothing sent, or a timeout) the flag is still set
    // and would swallow the answer of the next poll.
    dev->ignore_next_answer = false;
    ResumePolling();
}

void tarnwellFrame::OnOutputCommand(wxCommandEvent& event) {
    MyITemData* data = SelectedItemData();
    const int code = OutputCommandCode(event.GetId());
    if (!data || !data->tw_device || code == 0) {
        return;
    }
    TW_Device* dev = data->tw_device;
    SuspendPolling();
    WaitForDevicesIdle();
    dev->write_command(code);
    WaitForDevicesIdle();
    ResumePolling();
}

void tarnwellFrame::OnDeviceParameter(wxCommandEvent&) {
    MyITemData* data = SelectedItemData();
    if (!data || !data->base_device) {
        return;
    }
    SuspendPolling();
    WaitForDevicesIdle();
    // The dialog reads the device while it is built and writes to it on Save; it returns nothing.
    if (data->tw_device) {
        ConfigTWParameter dialog(data->tw_device, this, -1);
        dialog.ShowModal();
    } else if (data->celvo_device) {
        config_celvo_parameter dialog(data->celvo_device, this, -1);
        dialog.ShowModal();
    }
    WaitForDevicesIdle();
    ResumePolling();
}

void tarnwellFrame::OnFirmwareUpdate(wxCommandEvent&) {
    SuspendPolling();
    WaitForDevicesIdle();
    MyITemData* data = SelectedItemData();
    TW_Device* dev = data ? data->tw_device : nullptr;
    int kind = IF_COM;
    wxString port;
    wxString ip = "127.0.0.1";
    int dest_port = 8899;
    int bus = -1;
    if (dev) {
        if (dev->get_interface() == IF_TCP_SERVER) {
            message(_("Please connect device via RS485 Bus"));
        }
        kind = dev->get_interface();
        port = dev->get_com_port();
        ip = dev->dest_ip;
        dest_port = dev->dest_port;
        bus = dev->bus_id;
    }
    // The dialog opens the controller's line itself: no device link may hold a port meanwhile.
    // Idle links reopen their ports with their next request.
    for (const auto& each : g_device_list) {
        if (each->current_port && each->current_port->IsOpen()) {
            each->current_port->Close();
        }
    }
    {
        fwUpdater dialog(kind, port, ip, dest_port, bus, this, -1, wxDefaultPosition, wxDefaultSize,
                         options_.firmware);
        dialog.ShowModal();
    }
    ResumePolling();
}

void tarnwellFrame::OnAbout(wxCommandEvent&) {
    ShowQuilletAbout(this);
}

void tarnwellFrame::OnNotebookPageChanged(wxNotebookEvent&) {}

wxString GetExeDirectory() {
    return program_folder();
}
