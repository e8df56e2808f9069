#include "devices/tw_sql.h"

#include "devices/c_number.h"
#include "devices/record_sql.h"
#include "devices/tw_fields.h"

namespace {

// The column lists of the two INSERTs are spelled differently: "`a`,`b`" for records, "`a`, `b`" for
// events.
const sql_table record_table{"tarnwell", ",", ") "};
const sql_table event_table{"tarnwell_events", ", ", ") "};

const std::vector<table_column>& record_columns() {
    static const std::vector<table_column> columns = table_columns(tw_fields);
    return columns;
}

// An event row fills these in this order: the station id, the entry's date and time, its code.
const std::vector<table_column>& event_columns() {
    static const std::vector<table_column> columns = {{"device_id", field_form::id_column},
                                                      {"date", field_form::date_column},
                                                      {"time", field_form::time_column},
                                                      {"log_id", "varchar(20) NOT NULL default 'NONE'"}};
    return columns;
}

}  // namespace

std::string tw_event_row_statement(const std::string& station_id, const TwEventEntry& e) {
    // Date and time without leading zeros, the year counted from 2000.
    const PackedDateTime& t = e.time;
    return sql_insert_statement(
        event_table, event_columns(),
        {"'" + station_id + "'", c_format("'%d-%d-%d'", t.year, t.month, t.day),
         c_format("'%d:%d:%d'", t.hour, t.minute, t.second), c_format("%u", static_cast<unsigned>(e.code))});
}

std::string tw_record_row_statement(const TwRegisterImage& r) {
    return sql_insert_statement(record_table, record_columns(), sql_values(tw_fields, r.reg));
}

std::string tw_record_table_statement() {
    return sql_create_statement(record_table.name, record_columns());
}

std::string tw_event_table_statement() {
    return sql_create_statement(event_table.name, event_columns());
}
