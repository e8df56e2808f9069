#include "devices/device_name.h"

bool is_valid_device_name(const wxString& name) {
    if (name.empty() || name.Contains("..")) {
        return false;
    }
    for (wxUniChar c : name) {
        const wxUint32 code = c.GetValue();
        if (code < 0x20 || code == 0x7F || c == '/' || c == '\\') {
            return false;
        }
    }
    return true;
}
