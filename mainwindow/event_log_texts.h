// Texts of a charge controller's event codes and the station log lines built from its event list.
#pragma once

#include <wx/string.h>

#include <cstdint>
#include <deque>

#include "devices/tw_register_image.h"

// Indexed by event code; position 0 and codes past the end have no text.
extern const char* const EVENT_CODE_TEXTS[58];

// The text of an event code: empty for 0 and for a code past the table.
const char* event_code_text(uint16_t code);

// One station log line: "YYYY-MM-DD hh:mm:ss : " from the device's own clock, the code's text, "\r\n".
void append_event_line(wxString& text, const TwEventEntry& entry);

// All lines of an event list, first entry on top, built in one string.
wxString event_log_text(const std::deque<TwEventEntry>& events);
