#include "devices/celvo_sql.h"

#include "devices/celvo_fields.h"
#include "devices/record_sql.h"

namespace {

// Its INSERT spells the column list "`a`, `b`" and ends it with a blank before ")".
const sql_table table{"celvo", ", ", " ) "};

const std::vector<table_column>& columns() {
    static const std::vector<table_column> all = table_columns(celvo_fields);
    return all;
}

}  // namespace

std::string celvo_row_statement(const CelvoRegisterImage& r) {
    return sql_insert_statement(table, columns(), sql_values(celvo_fields, r.reg));
}

std::string celvo_table_statement() {
    return sql_create_statement(table.name, columns());
}
