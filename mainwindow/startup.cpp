// Start-up: data folder, settings file, MySQL, the GSM listening server, the first parameter pass
// and polling.
#include <sys/stat.h>
#include <wx/intl.h>
#include <wx/textctrl.h>

#include <cstdlib>

#include "devices/mysql_link.h"
#include "mainwindow/mysql_tables.h"
#include "mainwindow/tarnwell_frame.h"

MYSQL g_mysql;

namespace {

// Narrow text for the client library; a text that cannot be converted is passed as "".
std::string narrow(const wxString& text) {
    const wxCharBuffer buffer = text.mb_str(wxConvLibc);
    return buffer.data() ? std::string(buffer.data()) : std::string();
}

}  // namespace

void tarnwellFrame::OnStartupTimer(wxTimerEvent&) {
    startup_timer.Stop();
    // The folder will hold the MySQL password ("default.ini"): created owner-only when missing.
    const mode_t old_mask = ::umask(077);
    const wxString folder = GetDataFolder();
    ::umask(old_mask);
    settings_file = wxFileName(folder, "default.ini");

    LoadSettingsFile(settings_file.GetFullPath());
    if (mysql_settings.enabled) {
        ConnectMySql();
    }
    StartGsmServer();
    RunParameterPass();
    if (!g_device_list.empty()) {
        g_poll_cursor = g_device_list.begin();
        UpdateDisplay(true);
        RestartPollTimer();
    }
    startup_done = true;
}

void tarnwellFrame::ConnectMySql() {
    mysql_login login;
    login.host = narrow(mysql_settings.host);
    login.user = narrow(mysql_settings.user);
    login.password = narrow(mysql_settings.password);
    login.database = narrow(mysql_settings.database);
    login.port = static_cast<unsigned>(std::atoi(narrow(mysql_settings.port).c_str()));
    // With time-outs: a server that does not answer must not hold the window for good.
    g_mysql_connection = mysql_open(&g_mysql, login);
    mysql_initialised = true;
    if (g_mysql_connection) {
        g_mysql_link.watch(g_mysql_connection, login);
        communication_log->AppendText("MySQL: Connect OK!\n");
        CreateMySqlTables();
    } else {
        communication_log->AppendText("MySQL: ");
        communication_log->AppendText(wxString(mysql_error(&g_mysql), wxConvLibc));
        communication_log->AppendText("\n");
    }
}

void tarnwellFrame::CreateMySqlTables() {
    create_mysql_tables(g_mysql_connection, communication_log);
}

void tarnwellFrame::RunParameterPass() {
    // A position of its own, not g_poll_cursor: poll ticks run during the waits and move the cursor,
    // yet every device that is not on a GSM link is asked exactly once.
    for (auto it = g_device_list.begin(); it != g_device_list.end(); ++it) {
        device* dev = it->get();
        if (dev->get_interface() == IF_TCP_SERVER) {
            continue;
        }
        // A tick during the last wait may have started this device; a request now would be refused.
        while (dev->is_busy() && !g_waiting_for_idle) {
            WaitForDevicesIdle();
        }
        dev->request_parameters();
        WaitForDevicesIdle();
    }
}

void tarnwellFrame::OnDeviceDisplayUpdate(wxCommandEvent& event) {
    UpdateDisplay(event.GetInt() != 0);
}
