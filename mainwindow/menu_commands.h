// Checks of the menu commands that take text from the user.
#pragma once

#include <wx/string.h>

#include <cstddef>

// The text of "Send User Command" as the check sees it.
struct user_command_check {
    bool ok = false;
    size_t byte_count = 0;
    wxString error;  // the message for the user when the text is refused
};

// Accepts hex byte tokens (one or two hex digits, an optional 0x prefix) separated by blanks, tabs,
// CR and LF, at most `max_bytes` of them. Anything else is refused with a message naming the fault.
user_command_check check_user_command(const wxString& text, size_t max_bytes);

// How many bytes a user command may have on a link of that kind.
size_t max_user_command_bytes(int interface_kind);
