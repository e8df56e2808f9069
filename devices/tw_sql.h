// The charge controller's MySQL rows: one `tarnwell` row per record, one `tarnwell_events` row per
// new event entry, and the CREATE statements of the two tables.
#pragma once

#include <string>

#include "devices/tw_register_image.h"

// `station_id` is the 22-digit station id of the newest record.
std::string tw_event_row_statement(const std::string& station_id, const TwEventEntry& e);
std::string tw_record_row_statement(const TwRegisterImage& r);

std::string tw_record_table_statement();
std::string tw_event_table_statement();
