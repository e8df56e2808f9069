#include "devices/sql_values.h"

bool send_mysql_statement(MYSQL* connection, const std::string& statement, std::string* error) {
    if (mysql_real_query(connection, statement.data(), statement.size()) == 0) {
        return true;
    }
    if (error) {
        *error = mysql_error(connection);
    }
    return false;
}
