/*
 * Turns a charge controller's event list into log text. event_code_text looks a code up in a fixed
 * table, append_event_line adds a timestamp from the entry's packed date and ends the line with
 * CRLF, and event_log_text applies that to each entry of a deque in order.
 */
#include "mainwindow/event_log_texts.h"

#include <cstdio>

const char* const EVENT_CODE_TEXTS[58] = {
    "",
    "DOOR OPEN",
    "DOOR CLOSED",
    "CHG MODE UNKNOWN",
    "CHG MODE NIGHTMODE",
    "CHG MODE BULK",
    "CHG MODE ABSORPTION",
    "CHG MODE EQUALIZE",
    "CHG MODE FLOAT",
    "BATT EMPTY",
    "LOAD OVER CURRENT",
    "BATT VOLTAGE TOO LOW",
    "TEMP TOO HIGH",
    "BATT EMPTY, LOAD DISCONNECTED",
    "SET APN OK",
    "SET APN FAIL",
    "GSM MODEM ONLINE",
    "GOING ONLINE FAIL",
    "AGPS SERVER FAIL",
    "AGPS SERVER OK",
    "START GPS FAIL",
    "START GPS OK",
    "SET GPS INTERVALL FAIL",
    "SET GPS INTERVALL OK",
    "SET GPS MODE OK",
    "SET GPS MODE FAIL",
    "DATA TRANSFER OK",
    "DATA TRANSFER FAILED",
    "CONNECT TO SERVER FAILED",
    "CONNECT TO SERVER OK",
    "SET DNS NAME OK",
    "SET DNS NAME FAILED",
    "TCP CONNECTION CLOSED",
    "HV DISCONNECT",
    "BATT CELL EMPTY, LOAD DISCONNECTED",
    "BATT CELL EMPTY",
    "INPUT VOLTAGE VERY HIGH",
    "BATTERY TEMP HIGH",
    "CELL OVP ACTIVE",
    "SD RESET",
    "S RESET",
    "PDI RESET",
    "WD RESET",
    "BO RESET",
    "EXT RESET",
    "PO RESET",
    "PORT CLOSED",
    "GSM NETWORK DISCONNECT",
    "BMS COMMUNICATION TIMEOUT ERROR",
    "BMS COMMUNICATION CRC ERROR",
    "BMS COMMUNICATION SLAVE ADR ERROR",
    "BMS COMMUNICATION FC ERROR",
    "BMS COMMUNICATION BYTE COUNT ERROR",
    "TW COMMUNICATION TIMEOUT ERROR",
    "TW COMMUNICATION CRC ERROR",
    "TW COMMUNICATION SLAVE ADR ERROR",
    "TW COMMUNICATION FC ERROR",
    "TW COMMUNICATION BYTE COUNT ERROR",
};

// The bound comes from the array itself (58 entries), so code 57 gives the last text and 58 or
// more gives "".
const char* event_code_text(uint16_t code) {
    // The code comes from the device: anything past the table gets the empty text.
    return code < sizeof EVENT_CODE_TEXTS / sizeof EVENT_CODE_TEXTS[0] ? EVENT_CODE_TEXTS[code] : "";
}

void append_event_line(wxString& text, const TwEventEntry& entry) {
    const PackedDateTime& t = entry.time;
    // Fields are single bytes, so the text has at most 3 + 2 x 5 digits beyond the fixed layout.
    char stamp[40];
    // The year is stored as an offset from 2000: year 24, month 3, day 5, 7:08:09 gives
    // "2024-03-05 07:08:09 : ".
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d:%02d : ", 2000 + t.year, t.month, t.day,
                  t.hour, t.minute, t.second);
    text += stamp;
    text += event_code_text(entry.code);
    text += "\r\n";
}

wxString event_log_text(const std::deque<TwEventEntry>& events) {
    wxString text;
    // The longest line is 58 characters with in-range fields: a 22-character stamp, the
    // 34-character longest text and CRLF. So 64 per entry usually avoids regrowth.
    text.reserve(events.size() * 64);
    for (const TwEventEntry& entry : events) {
        append_event_line(text, entry);
    }
    return text;
}
