// A device's connection record: what the settings file and the connection dialog hold per device.
#pragma once

#include <wx/string.h>

#include "link/link_types.h"

struct ConnectionSettings {
    wxString name;
    int interface_kind = IF_COM;
    wxString com_port;
    wxString gateway_name;  // empty: the device is reached directly
    int bus_id = 1;
    wxString tcp_id;  // GSM module identification, 11 "%02X" pairs separated by blanks
    wxString dest_ip;
    int dest_port = 8899;
    bool send_to_server = false;
};
