// Where the Orvex Server, the maker's data server, is reached. The host is built in here and nowhere
// else; tests point host and port at a server of their own on 127.0.0.1.
#pragma once

#include <wx/string.h>

extern wxString g_orvex_server_host;
extern unsigned short g_orvex_server_port;
