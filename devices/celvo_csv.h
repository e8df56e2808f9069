// The balancer's CSV log line (14 fields).
#pragma once

#include <string>

#include "devices/celvo_register_image.h"

const std::string& celvo_csv_header();

// The 14 fields of `r`, separated by ";" (no line end).
std::string celvo_csv_line(const CelvoRegisterImage& r);

// Reads one line back into `record` (callers pass a zeroed image). Never fails.
void celvo_csv_parse_line(const std::string& line, CelvoRegisterImage& record);
