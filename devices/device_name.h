// A device name becomes part of a file name ("tw_" + name + ".csv") in the data folder,
// so names that could leave that folder or hide in it are refused where devices are created.
#pragma once

#include <wx/string.h>

// True when `name` is non-empty and has no path separator, no "..", and no control character.
bool is_valid_device_name(const wxString& name);
