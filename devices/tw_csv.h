// The charge controller's CSV log line: 67 record fields, then one field per new event entry.
#pragma once

#include <deque>
#include <string>

#include "devices/tw_register_image.h"

// Header line (without line end), written when the file is created.
const std::string& tw_csv_header();

// The 67 record fields of `r`, separated by ";" (no trailing separator, no line end).
std::string tw_csv_record_line(const TwRegisterImage& r);

// One event field: "yy-mm-dd hh:mm:ss,code".
std::string tw_csv_event_field(const TwEventEntry& e);

// Reads one line back into `record` (registers the line does not hold stay as they are; callers pass
// a zeroed image) and appends its event fields to `events`. Never fails: a malformed field reads as
// far as it can, a missing one as an empty text.
void tw_csv_parse_line(const std::string& line, TwRegisterImage& record, std::deque<TwEventEntry>& events);
