/*
 * Builds each device's CSV path in the data folder, appends record lines and sends MySQL rows,
 * turning every failure into a log line that ends in a newline. device_csv_file refuses an invalid
 * name outright. kept_device_csv_file instead maps such a name to a sanitized file name and
 * reports the change. An empty returned text means success or nothing to report.
 */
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

wxString kept_device_csv_file(const wxString& prefix, const wxString& name, wxFileName& file) {
    if (name.empty()) {
        file.Clear();
        // An empty name cannot be made into a file name, so no file is set and the refusal text is
        // returned.
        return refused_name_text(name);
    }
    const wxString file_name = prefix + file_safe_device_name(name) + ".csv";
    file.Assign(GetDataFolder(), file_name);
    return is_valid_device_name(name)
               ? wxString()
               : "Device name can not be a file name, its records go to " + file_name + "\n";
}

wxString refused_name_text(const wxString& name) {
    if (is_valid_device_name(name)) {
        return wxString();
    }
    wxString shown;
    for (wxUniChar c : name) {
        // Control characters are shown as '?' so that the log line stays readable.
        shown += (c.GetValue() < 0x20 || c.GetValue() == 0x7F) ? wxUniChar('?') : c;
    }
    return "Device name \"" + shown +
           "\" refused: a name must not be empty or contain a path separator, \"..\" or a control "
           "character\n";
}

wxString store_csv_line(const wxFileName& file, const std::string& header, const std::string& line) {
    // A file cleared for a refused or empty name ends here, so no path is opened for it.
    if (!file.IsOk()) {
        return "Error writing CSV file: no valid file name\n";
    }
    const wxString path = file.GetFullPath();
    std::string error;
    // fn_str converts the path to the file-name encoding that open() expects.
    if (!append_csv_line(std::string(path.fn_str()), header, line, &error)) {
        return "Error writing CSV file " + path + ": " + wxString::FromUTF8(error.c_str()) + "\n";
    }
    return wxString();
}

wxString send_mysql_row(MYSQL* connection, const std::string& statement, const wxString& prefix) {
    std::string error;
    bool reopened = false;
    const bool sent = send_mysql_statement(connection, statement, &error, &reopened);
    // The reconnect notice is kept even when the statement then fails, and it comes before the
    // error text.
    const wxString notice = reopened ? wxString("MySQL: Connect OK!\n") : wxString();
    if (sent) {
        return notice;
    }
    return notice + prefix + wxString::FromUTF8(error.c_str()) +
           " with: " + wxString::FromUTF8(statement.c_str()) + "\n";
}
