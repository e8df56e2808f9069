/*
 * Holds the access-code setting, which starts from the built-in default.
 */
#include "devices/serial_number_access_code.h"

const char* const default_serial_number_access_code = "6381";
wxString g_serial_number_access_code = default_serial_number_access_code;
