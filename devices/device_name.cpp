/*
 * Checks and sanitizes device names character by character; a name is valid exactly when
 * sanitizing leaves it unchanged and it is not empty.
 */
#include "devices/device_name.h"

bool is_valid_device_name(const wxString& name) {
    return !name.empty() && file_safe_device_name(name) == name;
}

wxString file_safe_device_name(const wxString& name) {
    wxString safe;
    const size_t length = name.length();
    for (size_t i = 0; i < length; ++i) {
        const wxUniChar c = name[i];
        const wxUint32 code = c.GetValue();
        // Only a dot next to another dot is replaced, so "a..b" becomes "a__b" while "a.b" stays
        // as it is.
        const bool in_dots =
            c == '.' && ((i > 0 && name[i - 1] == '.') || (i + 1 < length && name[i + 1] == '.'));
        safe += (code < 0x20 || code == 0x7F || c == '/' || c == '\\' || in_dots) ? wxUniChar('_') : c;
    }
    return safe;
}
