// A device name becomes part of a file name ("tw_" + name + ".csv") in the data folder, so names that
// could leave that folder or hide in it are refused where devices are added or renamed. A device with
// such a name from a settings file is kept; its file takes the name with those characters replaced.
#pragma once

#include <wx/string.h>

// True when `name` is non-empty and has no path separator, no "..", and no control character.
bool is_valid_device_name(const wxString& name);

// The name as it can stand in a file name: every path separator, control character and dot of a
// ".." replaced by '_'. A valid name comes back unchanged.
wxString file_safe_device_name(const wxString& name);
