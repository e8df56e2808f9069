// The folder of the running program's file.
#pragma once

#include <wx/string.h>

// The folder with its trailing '/'; empty when the system does not tell it.
wxString program_folder();
