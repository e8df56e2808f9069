// MySQL logging settings of the main window (settings file group MYSQL).
#pragma once

#include <wx/string.h>

struct MySqlSettings {
    bool enabled = false;
    wxString host = "localhost";
    wxString port = "3306";  // decimal text, converted when connecting
    wxString user = "orvex_quillet";
    wxString password;
    wxString database = "orvex_quillet";
};
