// Date and time as the devices and the records carry them: six bytes, year counted from 2000.
#pragma once

#include <cstdint>
#include <string>

struct PackedDateTime {
    uint8_t year = 0;  // year - 2000
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;

    bool operator==(const PackedDateTime& o) const {
        return year == o.year && month == o.month && day == o.day && hour == o.hour && minute == o.minute &&
               second == o.second;
    }
    bool operator!=(const PackedDateTime& o) const { return !(*this == o); }
};
static_assert(sizeof(PackedDateTime) == 6, "six bytes on the wire and in the image");

// The PC's local time, to the second.
PackedDateTime packed_local_now();

// The year byte is read as a signed 8-bit number, so 2000-2127 print correctly.
std::string packed_timestamp_text(const PackedDateTime& t);  // "%04d-%02d-%02d %02d:%02d:%02d"
std::string packed_date_text(const PackedDateTime& t);       // "%04d-%02d-%02d"
std::string packed_time_text(const PackedDateTime& t);       // "%02d:%02d:%02d"

// Strict readers of "YYYY-MM-DD" and "HH:MM:SS" (also "YYYY-MM-DD HH:MM:SS"). On a text that does
// not parse they return false and leave the fields they could not read unchanged.
bool parse_packed_date(const std::string& text, PackedDateTime& t);
bool parse_packed_time(const std::string& text, PackedDateTime& t);
bool parse_packed_date_time(const std::string& text, PackedDateTime& t);
