/*
 * Builds the CREATE TABLE statements once and sends them on a MySQL connection; one refused
 * statement does not stop the ones after it.
 */
#include "mainwindow/mysql_tables.h"

#include <wx/textctrl.h>

#include "devices/celvo_sql.h"
#include "devices/tw_sql.h"

const std::vector<std::string>& mysql_table_statements() {
    static const std::vector<std::string> statements = {tw_record_table_statement(),
                                                        tw_event_table_statement(), celvo_table_statement()};
    return statements;
}

void create_mysql_tables(MYSQL* connection, wxTextCtrl* log) {
    if (!connection) {
        return;
    }
    for (const std::string& statement : mysql_table_statements()) {
        // A refused statement is skipped; with a null log its error goes unreported.
        if (mysql_real_query(connection, statement.data(), statement.size()) != 0 && log) {
            log->AppendText(wxString::FromUTF8(mysql_error(connection)));
            log->AppendText("\n");
        }
    }
}
