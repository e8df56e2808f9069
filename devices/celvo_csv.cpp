/*
 * Converts balancer register images to and from CSV lines, all driven by the celvo_fields table.
 */
#include "devices/celvo_csv.h"

#include "devices/celvo_fields.h"
#include "devices/csv_fields.h"

const std::string& celvo_csv_header() {
    // Built once on first call, then returned by reference to every caller.
    static const std::string header = csv_header(celvo_fields, false);
    return header;
}

std::string celvo_csv_line(const CelvoRegisterImage& r) {
    return csv_record_fields(celvo_fields, r.reg);
}

void celvo_csv_parse_line(const std::string& line, CelvoRegisterImage& record) {
    csv_field_splitter fields(line);
    csv_read_record_fields(celvo_fields, fields, record.reg);
}
