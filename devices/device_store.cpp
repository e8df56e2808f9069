#include "devices/device_store.h"

#include <wx/textctrl.h>

#include "devices/csv_store.h"
#include "devices/device_globals.h"
#include "devices/device_name.h"
#include "devices/sql_values.h"

bool device_csv_file(const wxString& prefix, const wxString& name, wxFileName& file) {
    if (!is_valid_device_name(name)) {
        file.Clear();
        return false;
    }
    file.Assign(GetDataFolder(), prefix + name + ".csv");
    return true;
}

wxString refused_name_text(const wxString& name) {
    if (is_valid_device_name(name)) {
        return wxString();
    }
    wxString shown;
    for (wxUniChar c : name) {
        shown += (c.GetValue() < 0x20 || c.GetValue() == 0x7F) ? wxUniChar('?') : c;
    }
    return "Device name \"" + shown +
           "\" refused: a name must not be empty or contain a path separator, \"..\" or a control "
           "character\n";
}

bool accept_device_name(const wxString& name, wxTextCtrl* log_ctrl) {
    const wxString refused = refused_name_text(name);
    if (refused.empty()) {
        return true;
    }
    if (log_ctrl) {
        log_ctrl->AppendText(refused);
    }
    return false;
}

wxString store_csv_line(const wxFileName& file, const std::string& header, const std::string& line) {
    if (!file.IsOk()) {
        return "Error writing CSV file: no valid file name\n";
    }
    const wxString path = file.GetFullPath();
    std::string error;
    if (!append_csv_line(std::string(path.fn_str()), header, line, &error)) {
        return "Error writing CSV file " + path + ": " + wxString::FromUTF8(error.c_str()) + "\n";
    }
    return wxString();
}

wxString send_mysql_row(MYSQL* connection, const std::string& statement, const wxString& prefix) {
    std::string error;
    bool reopened = false;
    const bool sent = send_mysql_statement(connection, statement, &error, &reopened);
    const wxString notice = reopened ? wxString("MySQL: Connect OK!\n") : wxString();
    if (sent) {
        return notice;
    }
    return notice + prefix + wxString::FromUTF8(error.c_str()) +
           " with: " + wxString::FromUTF8(statement.c_str()) + "\n";
}
