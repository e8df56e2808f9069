/*
 * Builds the SQL side of a record from its field table. table_columns and sql_values walk the rows
 * that have sql_column in the same order, so the i-th value belongs to the i-th column. The CREATE
 * and INSERT statements are then put together from those lists.
 */
#include "devices/record_sql.h"

#include "devices/register_words.h"
#include "devices/sql_values.h"

std::vector<table_column> table_columns(field_table fields) {
    std::vector<table_column> columns;
    for (const record_field& f : fields) {
        for (int k = 0; f.sql_column && k < f.count; ++k) {
            // A repeated row gives numbered columns: "t" with count 2 becomes t1 and t2.
            columns.push_back({numbered_name(f.sql_column, f, k), f.sql_type, f.sql_list_separator});
        }
    }
    return columns;
}

std::vector<std::string> sql_values(field_table fields, const uint16_t* regs) {
    std::vector<std::string> values;
    for (const record_field& f : fields) {
        const text_function text = f.sql_text ? f.sql_text : f.text;
        for (int k = 0; f.sql_column && k < f.count; ++k) {
            const int reg = field_register(f, k);
            std::string value = text(field_value(regs, reg, f.encoding));
            if (f.encoding == field_form::real) {
                // For a real, sql_number gets the float itself as well as its text, and its result
                // replaces the text.
                value = sql_number(register_words::real(regs, reg), value);
            }
            // Quotes are added after the real handling, around the final text.
            values.push_back(f.sql_quoted ? "'" + value + "'" : value);
        }
    }
    return values;
}

std::string sql_create_statement(const char* table, const std::vector<table_column>& columns) {
    std::string s = std::string("CREATE TABLE IF NOT EXISTS `") + table +
                    "` (`id` bigint(20) unsigned NOT NULL auto_increment,";
    for (const table_column& c : columns) {
        s += "`" + c.name + "` " + c.type + ",";
    }
    return s + "PRIMARY KEY  (`id`)) ENGINE=MyISAM  DEFAULT CHARSET=utf8 AUTO_INCREMENT=6544";
}

std::string sql_insert_statement(const sql_table& table, const std::vector<table_column>& columns,
                                 const std::vector<std::string>& values) {
    std::string s = std::string("INSERT INTO `") + table.name + "` (`id`";
    for (const table_column& c : columns) {
        // A column's own separator replaces the table's, the first column's included, since it
        // follows `id`.
        s += c.list_separator ? c.list_separator : table.column_separator;
        s += "`" + c.name + "`";
    }
    s += table.columns_end;
    // id is given as NULL so that auto_increment assigns it; the values are always joined with ","
    // whatever the column separators are.
    s += "VALUES (NULL";
    for (const std::string& v : values) {
        s += "," + v;
    }
    return s + ")";
}
