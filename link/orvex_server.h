// Where the Orvex Server, the maker's data server, is reached. The settings file ("ORVEX_SERVER" group)
// sets host and port; the defaults below stand while it does not. The maker's real host is not known
// here, so the default host is a reserved name that never reaches a stranger's machine.
#pragma once

#include <wx/string.h>

constexpr const char* orvex_server_default_host = "orvex-server.invalid";
constexpr unsigned short orvex_server_default_port = 9756;

extern wxString g_orvex_server_host;
extern unsigned short g_orvex_server_port;
