// Shared set-up of the device-model tests: a private data folder, a log control, free server ports
// and, where the environment offers one, a private MariaDB database.
#pragma once

#include <gtest/gtest.h>
#include <mysql.h>
#include <wx/frame.h>
#include <wx/string.h>
#include <wx/textctrl.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/mysql_env.h"

namespace device_test {

// A fresh data folder (XDG_DATA_HOME in a temporary folder), removed at the end.
class data_folder {
  public:
    data_folder();
    ~data_folder();
    std::string path() const;  // the "quillet" folder, with trailing '/'
    std::string file(const std::string& name) const { return path() + name; }

  private:
    quillet_test::temp_folder root_{"devices"};
};

// The communication log in a hidden frame.
class log_window {
  public:
    log_window();
    ~log_window();
    wxTextCtrl* ctrl() const { return log_; }
    wxString text() const { return log_->GetValue(); }
    void clear() { log_->Clear(); }

  private:
    wxFrame* frame_;
    wxTextCtrl* log_;
};

using quillet_test::read_file;
using quillet_test::write_file;
std::vector<std::string> split_crlf_lines(const std::string& content);

// A database of its own on the test server, made the program's connection (g_mysql_connection) and
// dropped at the end. available() is false when the environment names no server.
class mysql_database {
  public:
    mysql_database();
    ~mysql_database();
    bool available() const { return conn_ != nullptr; }
    MYSQL* connection() const { return conn_; }
    // Runs a query and returns its rows, each field as text ("NULL" for SQL NULL).
    std::vector<std::vector<std::string>> query(const std::string& sql);
    void exec(const std::string& sql);

  private:
    MYSQL* conn_ = nullptr;
    std::string name_;
};

#define SKIP_WITHOUT_MYSQL(db) QUILLET_SKIP_WITHOUT_MYSQL((db).available())

}  // namespace device_test
