// What both device models share around a store: the CSV file name from the device name, the
// appended CSV line and the MySQL row, each reporting a failure as a log text.
#pragma once

#include <mysql.h>
#include <wx/filename.h>
#include <wx/string.h>

#include <string>

class wxTextCtrl;

// The CSV file `prefix` + name + ".csv" in the data folder. False (and `file` cleared) for a name that
// is_valid_device_name refuses, so such a name never becomes a path.
bool device_csv_file(const wxString& prefix, const wxString& name, wxFileName& file);

// The CSV file of a device that exists under `name` (one met in a settings file may have a name that
// add and edit never accept): `prefix` + the name + ".csv" in the data folder, with the characters
// that cannot stand in a file name replaced (file_safe_device_name). Returns the log text telling
// that the name was changed for the file ("" when it was not); an empty name gets no file.
wxString kept_device_csv_file(const wxString& prefix, const wxString& name, wxFileName& file);

// Log text for a refused device name ("" when the name is valid).
wxString refused_name_text(const wxString& name);

// Appends one record line; returns the log text of a failure, or "" when the line was written.
wxString store_csv_line(const wxFileName& file, const std::string& header, const std::string& line);

// Sends one row and returns what it gives the log: "" when the row reached the table; else `prefix`
// (the device's name and ": ") and "<error> with: <statement>\n". When a lost connection was opened
// again for the row, the main window's line "MySQL: Connect OK!\n" comes first.
wxString send_mysql_row(MYSQL* connection, const std::string& statement, const wxString& prefix);
