// The start-up step that creates the MySQL logging tables `tarnwell`, `tarnwell_events` and `celvo`
// (tarnwellFrame::CreateMySqlTables calls create_mysql_tables); the statements come from the device
// models' field tables.
#pragma once

#include <mysql.h>

#include <string>
#include <vector>

class wxTextCtrl;

// The three CREATE TABLE IF NOT EXISTS statements, in the order tarnwell, tarnwell_events, celvo.
const std::vector<std::string>& mysql_table_statements();

// Sends the three statements on `connection` (nothing when it is null); each refused statement
// appends the server's error text and "\n" to `log` (without a device prefix).
void create_mysql_tables(MYSQL* connection, wxTextCtrl* log);
