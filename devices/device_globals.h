// Program-wide state that the main window owns and the device models use, and the data folder.
#pragma once

#include <mysql.h>
#include <wx/string.h>

class device;

// The device that last saved a data set; the display refresh shows it.
extern device* g_current_device;
// The MySQL connection opened at start-up; the device models insert rows only while it is set.
extern MYSQL* g_mysql_connection;

// The folder of "default.ini", the CSV logs and the EEPROM backup, with a trailing '/':
// $XDG_DATA_HOME/quillet/, else ~/.local/share/quillet/. Created when missing.
wxString GetDataFolder();
