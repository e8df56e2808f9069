// What the firmware dialog is given when it is made. The defaults are the program's values; tests
// pass their own.
#pragma once

#include <wx/string.h>

#include "platform/program_folder.h"

struct fw_updater_options {
    // Where the part description lies, with its trailing '/'.
    wxString part_folder = program_folder();
    // How often the dialog asks for the bootloader's identification before it gives up (about 1.6 s
    // per unanswered try).
    int bootloader_tries = 20;
};
