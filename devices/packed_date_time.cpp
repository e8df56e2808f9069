/*
 * Converts PackedDateTime to and from text. packed_local_now fills it from the local clock, the
 * text functions print it with c_format, and the parsers read fixed-width fields through a shared
 * position. The parsers copy into the caller's value only after the whole text parsed, so a failed
 * parse leaves every field as it was. Characters after the last expected field are not looked at.
 */
#include "devices/packed_date_time.h"

#include <cctype>
#include <ctime>

#include "devices/c_number.h"

PackedDateTime packed_local_now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    PackedDateTime t;
    // tm_year counts from 1900, so tm_year 131 is the year 2031, stored as the byte 31.
    t.year = static_cast<uint8_t>(local.tm_year + 1900 - 2000);
    t.month = static_cast<uint8_t>(local.tm_mon + 1);
    t.day = static_cast<uint8_t>(local.tm_mday);
    t.hour = static_cast<uint8_t>(local.tm_hour);
    t.minute = static_cast<uint8_t>(local.tm_min);
    t.second = static_cast<uint8_t>(local.tm_sec);
    return t;
}

namespace {

int year_of(const PackedDateTime& t) {
    // The signed reading maps bytes 0-127 to 2000-2127 and 128-255 to 1872-1999, so a year before
    // 2000, stored as year - 2000 through uint8_t, prints back unchanged: 1999 gives 255, read as
    // -1.
    return static_cast<int8_t>(t.year) + 2000;
}

// Reads exactly `digits` decimal digits at `pos`.
bool read_number(const std::string& text, size_t& pos, int digits, int& value) {
    value = 0;
    for (int i = 0; i < digits; ++i, ++pos) {
        if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) {
            return false;
        }
        // Exactly `digits` digits are taken, so "07" gives 7 and "7-" fails; four digits keep the
        // value at most 9999.
        value = value * 10 + (text[pos] - '0');
    }
    return true;
}

bool expect(const std::string& text, size_t& pos, char c) {
    if (pos >= text.size() || text[pos] != c) {
        return false;
    }
    ++pos;
    return true;
}

bool parse_date_at(const std::string& text, size_t& pos, PackedDateTime& t) {
    int year, month, day;
    if (!read_number(text, pos, 4, year) || !expect(text, pos, '-') || !read_number(text, pos, 2, month) ||
        !expect(text, pos, '-') || !read_number(text, pos, 2, day)) {
        return false;
    }
    // Only ranges are checked, so day 31 is accepted in any month.
    if (month < 1 || month > 12 || day < 1 || day > 31) {
        return false;
    }
    // The year is kept modulo 256 from 2000: years 1872-2127 print back as read.
    t.year = static_cast<uint8_t>(year - 2000);
    t.month = static_cast<uint8_t>(month);
    t.day = static_cast<uint8_t>(day);
    return true;
}

bool parse_time_at(const std::string& text, size_t& pos, PackedDateTime& t) {
    int hour, minute, second;
    if (!read_number(text, pos, 2, hour) || !expect(text, pos, ':') || !read_number(text, pos, 2, minute) ||
        !expect(text, pos, ':') || !read_number(text, pos, 2, second)) {
        return false;
    }
    // A second of 60 is accepted, as a leap second.
    if (hour > 23 || minute > 59 || second > 60) {
        return false;
    }
    t.hour = static_cast<uint8_t>(hour);
    t.minute = static_cast<uint8_t>(minute);
    t.second = static_cast<uint8_t>(second);
    return true;
}

}  // namespace

std::string packed_timestamp_text(const PackedDateTime& t) {
    return c_format("%04d-%02d-%02d %02d:%02d:%02d", year_of(t), t.month, t.day, t.hour, t.minute, t.second);
}

std::string packed_date_text(const PackedDateTime& t) {
    return c_format("%04d-%02d-%02d", year_of(t), t.month, t.day);
}

std::string packed_time_text(const PackedDateTime& t) {
    return c_format("%02d:%02d:%02d", t.hour, t.minute, t.second);
}

bool parse_packed_date(const std::string& text, PackedDateTime& t) {
    size_t pos = 0;
    // Parsing into a copy started from `t` is what keeps `t` whole when the text fails halfway.
    PackedDateTime read = t;
    if (!parse_date_at(text, pos, read)) {
        return false;
    }
    t = read;
    return true;
}

bool parse_packed_time(const std::string& text, PackedDateTime& t) {
    size_t pos = 0;
    PackedDateTime read = t;
    if (!parse_time_at(text, pos, read)) {
        return false;
    }
    t = read;
    return true;
}

bool parse_packed_date_time(const std::string& text, PackedDateTime& t) {
    size_t pos = 0;
    PackedDateTime read = t;
    // Date and time must be separated by exactly one blank.
    if (!parse_date_at(text, pos, read) || !expect(text, pos, ' ') || !parse_time_at(text, pos, read)) {
        return false;
    }
    t = read;
    return true;
}
