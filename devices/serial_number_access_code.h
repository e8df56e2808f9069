// The setting `serial_number_access_code`: what a user must type before a balancer's serial number is
// changed. Read from and written back to the settings file; never logged or shown.
#pragma once

#include <wx/string.h>

extern const char* const default_serial_number_access_code;
extern wxString g_serial_number_access_code;
