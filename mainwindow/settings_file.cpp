// The settings file: global settings and one group per device ("default.ini" and the files of
// "Load Settings" / "Save Settings").
#include <sys/stat.h>
#include <wx/filedlg.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/textctrl.h>

#include "devices/serial_number_access_code.h"
#include "link/orvex_server.h"
#include "mainwindow/settings_reader.h"
#include "mainwindow/tarnwell_frame.h"

namespace {

// GTK reports the path only while its chooser holds one; folder and name are kept by the dialog.
wxString chosen_path(const wxFileDialog& dialog) {
    const wxString path = dialog.GetPath();
    // Folder and name are joined: for example, folder /data and name site.ini give /data/site.ini.
    return path.empty() ? wxFileName(dialog.GetDirectory(), dialog.GetFilename()).GetFullPath() : path;
}

}  // namespace

// Replaces the whole device list with the file's devices, in group index order, and copies the
// global values into the frame and the globals. A missing file reads as empty, so every value
// takes its default.
void tarnwellFrame::LoadSettingsFile(const wxString& file_name) {
    ClearDeviceList();
    std::unique_ptr<wxFileConfig> config = open_settings(file_name);
    communication_log->AppendText(_("Reading ini File: ") + file_name);

    const settings_values v = read_settings(*config);
    server_port = v.server_port;
    poll_interval = v.poll_interval;
    mysql_settings = v.mysql;
    g_serial_number_access_code = v.serial_number_access_code;
    g_orvex_server_host = v.orvex_server_host;
    // Kept as int for the range check below. The cast alone would wrap, turning 70000 into 4464,
    // where the check still sees 70000 and falls back to the default.
    const int orvex_port = v.orvex_server_port;
    g_orvex_server_port = static_cast<unsigned short>(orvex_port);

    // Reported after the reading line, which stays one line.
    wxString notes;
    for (const settings_device& d : v.devices) {
        const ConnectionSettings& s = d.settings;
        // A group without NAME adds no device.
        if (s.name.empty()) {
            continue;
        }
        // Only noted; the device is still added with that gateway name.
        if (!s.gateway_name.empty() && s.gateway_name == s.name) {
            notes += d.group + _(": a device can not be its own gateway, it is never linked through it\n");
        }
        // Any type other than these two adds no device and gives no note.
        if (d.type == DEVICE_TYPE_TW) {
            AddTarnwellDevice(s.name, s.interface_kind, s.com_port, s.gateway_name, s.bus_id, s.tcp_id,
                              s.dest_ip, s.dest_port, s.send_to_server);
        } else if (d.type == DEVICE_TYPE_CELVO) {
            AddCelvoDevice(s.name, s.interface_kind, s.com_port, s.gateway_name, s.bus_id, s.tcp_id,
                           s.dest_ip, s.dest_port, s.send_to_server);
        }
    }
    // Ends the "Reading ini File:" line, which was written without a newline.
    communication_log->AppendText("...ok!\n");
    communication_log->AppendText(notes);
    if (orvex_port < 1 || orvex_port > 65535) {
        g_orvex_server_port = orvex_server_default_port;
        communication_log->AppendText(wxString::Format(
            _("Orvex Server port %d can not be used, port %d instead\n"), orvex_port, g_orvex_server_port));
    }
    // Compared as long long so that the product cannot overflow. For example, 0 gives 10000
    // against 0 and 10 s is reported; 3000000 exceeds INT_MAX / 1000, so the period is 6000000 ms
    // and 6000 s is reported.
    if (PollPeriodMs() != static_cast<long long>(poll_interval) * 1000) {
        communication_log->AppendText(
            wxString::Format(_("Poll interval %d s can not be used, polling every %d s instead\n"),
                             poll_interval, PollPeriodMs() / 1000));
    }
}

// Writes every global value and one DEVICEn group per device in list order, n from 0, with
// DEVICE_COUNT equal to the list size, so a later read visits every group.
void tarnwellFrame::SaveSettingsFile(const wxString& file_name) {
    {
        // The scope ends the config object before the chmod below, so nothing it writes can come
        // after that call.
        std::unique_ptr<wxFileConfig> config = open_settings(file_name);
        // The file holds the MySQL password and the serial-number access code: owner-only.
        config->SetUmask(0077);
        // Drops every entry read before, so a group of a deleted device does not stay behind, such
        // as DEVICE4 after five devices became three.
        config->DeleteAll();
        config->Write("/SERVER/PORT", server_port);
        config->Write("/COMMUNICATION/INTERVALL", static_cast<long>(poll_interval));
        config->Write("/DEVICES/DEVICE_COUNT", static_cast<long>(g_device_list.size()));
        config->Write("/MYSQL/ENABLE", mysql_settings.enabled);
        config->Write("/MYSQL/HOST", mysql_settings.host);
        config->Write("/MYSQL/PORT", mysql_settings.port);
        config->Write("/MYSQL/USER", mysql_settings.user);
        config->Write("/MYSQL/PW", mysql_settings.password);
        config->Write("/MYSQL/DB", mysql_settings.database);
        config->Write("/CELVO/SN_ACCESS_CODE", g_serial_number_access_code);
        config->Write("/ORVEX_SERVER/HOST", g_orvex_server_host);
        config->Write("/ORVEX_SERVER/PORT", static_cast<long>(g_orvex_server_port));
        long n = 0;
        for (const auto& dev : g_device_list) {
            const wxString group = wxString::Format("/DEVICE%ld/", n++);
            config->Write(group + "NAME", dev->get_name());
            config->Write(group + "TYPE", static_cast<long>(dev->get_device_type()));
            config->Write(group + "INTERFACE", static_cast<long>(dev->get_interface()));
            config->Write(group + "COM", dev->get_com_port());
            config->Write(group + "BUS_ID", static_cast<long>(dev->bus_id));
            config->Write(group + "TCP_ID", dev->tcp_id);
            config->Write(group + "DEST_IP_ADRESS", dev->dest_ip);
            config->Write(group + "GATEWAY", dev->get_gateway_name());
            config->Write(group + "DEST_PORT", static_cast<long>(dev->dest_port));
            config->Write(group + "SEND_DATA_TO_ORVEX_SERVER", dev->send_to_server);
        }
        config->Flush();
    }
    // Also when the file existed before with wider permissions.
    ::chmod(file_name.fn_str(), S_IRUSR | S_IWUSR);
}

// After the load, each device not on a GSM link is asked for its parameters, one at a time. Then
// the poll cursor starts at the first device and polling restarts; with an empty list neither
// happens.
void tarnwellFrame::OnLoadSettings(wxCommandEvent&) {
    std::unique_ptr<wxFileDialog> dialog = std::make_unique<wxFileDialog>(
        this, _("Open Ini file"), wxEmptyString, wxEmptyString, _("Ini files (*.ini)|*.ini"),
        wxFD_OPEN | wxFD_FILE_MUST_EXIST, wxDefaultPosition, wxDefaultSize, "filedlg");
    dialog->SetDirectory(settings_file.GetPath());
    dialog->Centre(wxBOTH);
    if (dialog->ShowModal() != wxID_OK) {
        return;
    }
    const wxString path = chosen_path(*dialog);
    // The dialog goes before the load, whose parameter pass waits for the devices.
    dialog.reset();
    LoadSettingsFile(path);
    RunParameterPass();
    if (!g_device_list.empty()) {
        g_poll_cursor = g_device_list.begin();
        UpdateDisplay(true);
        RestartPollTimer();
    }
}

void tarnwellFrame::OnSaveSettings(wxCommandEvent&) {
    std::unique_ptr<wxFileDialog> dialog = std::make_unique<wxFileDialog>(
        this, _("Save Ini file"), wxEmptyString, wxEmptyString, _("Ini files (*.ini)|*.ini"), wxFD_SAVE,
        wxDefaultPosition, wxDefaultSize, "filedlg");
    dialog->Centre(wxBOTH);
    dialog->SetDirectory(settings_file.GetPath());
    if (dialog->ShowModal() != wxID_OK) {
        return;
    }
    wxFileName name(chosen_path(*dialog));
    dialog.reset();
    // "Load Settings" lists *.ini files only: a name typed without extension would not show there.
    if (!name.HasExt()) {
        // For example, "site" becomes "site.ini", while "site.txt" keeps its extension.
        name.SetExt("ini");
    }
    const wxString path = name.GetFullPath();
    communication_log->AppendText(_("Writing ini File ") + path + _(" \n"));
    SaveSettingsFile(path);
}
