// The SQL side of the field tables: a logging table's columns, its CREATE statement and its INSERT.
// Every table has the key `id` first, which the server counts up (the rows always send NULL for it).
#pragma once

#include <string>
#include <vector>

#include "devices/record_fields.h"

struct table_column {
    std::string name;
    const char* type;                      // its definition in the CREATE statement
    const char* list_separator = nullptr;  // before it in the INSERT's column list; nullptr: the table's
};

// How a table's INSERT spells its column list; the tables differ in it.
struct sql_table {
    const char* name;
    const char* column_separator;  // between two names of the column list
    const char* columns_end;       // after the last name, before "VALUES ("
};

// The columns of the rows that the SQL row carries, in table order (`id` not among them).
std::vector<table_column> table_columns(field_table fields);
// Their values for one record: each row's SQL text (its text unless it says otherwise), in single
// quotes where the row says so; a real that is NaN or infinite gives DEFAULT (the column's default),
// since the server would refuse the whole row for its text.
std::vector<std::string> sql_values(field_table fields, const uint16_t* regs);

std::string sql_create_statement(const char* table, const std::vector<table_column>& columns);
std::string sql_insert_statement(const sql_table& table, const std::vector<table_column>& columns,
                                 const std::vector<std::string>& values);
