/*
 * Hands each statement to the program-wide g_mysql_link, which keeps the connection's outage
 * rules.
 */
#include "devices/sql_values.h"

#include "devices/mysql_link.h"

bool send_mysql_statement(MYSQL* connection, const std::string& statement, std::string* error,
                          bool* reopened) {
    return g_mysql_link.send(connection, statement, error, reopened);
}
