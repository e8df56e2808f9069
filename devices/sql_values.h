// Building the VALUES of the logging rows and sending a statement on the MySQL connection.
#pragma once

#include <mysql.h>

#include <cmath>
#include <string>

// A float column's value: its text, or DEFAULT when the device sent NaN or an infinity (the server
// would refuse the whole row for such a text; the column's default keeps the row).
inline std::string sql_number(float value, const std::string& text) {
    return std::isfinite(value) ? text : std::string("DEFAULT");
}

// Sends one statement (on the program's connection with its outage rules, mysql_link). On failure
// returns false and sets `error` to the client library's message; `reopened` is set when a lost
// connection was opened again for it.
bool send_mysql_statement(MYSQL* connection, const std::string& statement, std::string* error,
                          bool* reopened = nullptr);
