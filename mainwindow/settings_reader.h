// Reading the settings file: global settings and one group per device. Needs the toolkit's base
// library only (its config file class), not the GUI, so any file can be read without a display.
#pragma once

#include <wx/fileconf.h>
#include <wx/string.h>

#include <memory>
#include <vector>

#include "devices/connection_settings.h"
#include "mainwindow/mysql_settings.h"

// One "DEVICE" + n group as read; the caller decides what to make of it.
struct settings_device {
    wxString group;
    int type = 0;
    ConnectionSettings settings;
};

struct settings_values {
    wxString server_port;
    int poll_interval = 10;
    int device_count = 0;
    MySqlSettings mysql;
    wxString serial_number_access_code;
    wxString orvex_server_host;
    int orvex_server_port = 0;
    // The device groups below the device count that exist, in index order.
    std::vector<settings_device> devices;
};

// The settings file `file_name` as a config object, for reading or writing.
std::unique_ptr<wxFileConfig> open_settings(const wxString& file_name);
// Every value the program takes from a settings file, each with its default where missing.
settings_values read_settings(wxFileConfig& config);
