/*
 * Writes and reads back the CSV line through the shared tw_fields table; the event fields after
 * the record fields are formatted and parsed here.
 */
#include "devices/tw_csv.h"

#include "devices/c_number.h"
#include "devices/csv_fields.h"
#include "devices/tw_fields.h"

const std::string& tw_csv_header() {
    // Built on the first call and kept from then on.
    static const std::string header = csv_header(tw_fields, true);
    return header;
}

std::string tw_csv_record_line(const TwRegisterImage& r) {
    return csv_record_fields(tw_fields, r.reg);
}

std::string tw_csv_event_field(const TwEventEntry& e) {
    return c_format("%02d-%02d-%02d %02d:%02d:%02d,%u", e.time.year, e.time.month, e.time.day, e.time.hour,
                    e.time.minute, e.time.second, static_cast<unsigned>(e.code));
}

void tw_csv_parse_line(const std::string& line, TwRegisterImage& record, std::deque<TwEventEntry>& events) {
    csv_field_splitter fields(line);
    csv_read_record_fields(tw_fields, fields, record.reg);
    // Each field left after the record fields is one event; the first empty field ends the list,
    // so a trailing separator adds no event.
    while (!fields.at_end()) {
        const std::string field = fields.next();
        if (field.empty()) {
            break;
        }
        const size_t comma = field.find(',');
        TwEventEntry e;
        // The two-digit year gets "20" in front: "24-05-01 12:00:00" is parsed as "2024-05-01
        // 12:00:00".
        parse_packed_date_time("20" + field.substr(0, comma), e.time);
        if (comma != std::string::npos) {
            e.code = static_cast<uint16_t>(c_atol(field.substr(comma + 1)));
        }
        events.push_back(e);
    }
}
