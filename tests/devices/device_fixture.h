// Shared set-up of the device-model tests: a private data folder, a log control, free server ports
// and, where the environment offers one, a private MariaDB database.
#pragma once

#include <gtest/gtest.h>
#include <mysql.h>
#include <wx/frame.h>
#include <wx/string.h>
#include <wx/textctrl.h>

#include <ctime>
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

// The header lines of the two CSV files, as the file format has them.
constexpr const char* tw_header_line =
    "Date;Time;Device_id;Charger_mode;U_bat;I_in;I_out;I_bat;U_in;Bat_temp;U_absorption;U_absorption_exit;"
    "U_float;U_float_exit;U_cutoff;U_cutoff_recovery;U_equalize;I_limit_bat;AH_counter;PWM;MPP_PWM;GPS_"
    "latitude;GPS_longitude;GPS_altitude;P_in_act;P_out_act;P_in_last_day;P_out_last_day;P_in_total;P_out_"
    "total;Output_state;Input1;Input2;Input3;Input4;Internal_temp;Internal_temp_err;HVP_bat_error;LVP_bat_"
    "error;UVP_bat_error;I_limit_warn;CLVP_cell_err;COVP_cell_err;HIV_input_err;Temp_sensor_bat_err;Temp_"
    "bat_err;Communication_err;Reset_status;SL_current_led_pwm;SL_bat_mode;Div_pwm_out;U_cell1;U_cell2;U_"
    "cell3;U_cell4;U_cell5;U_cell6;U_cell7;U_cell8;U_cell9;U_cell10;U_cell11;U_cell12;U_cell13;U_cell14;U_"
    "cell15;U_cell16;";
constexpr const char* celvo_header_line =
    "Date_Time;U;Umin;Umax;T;Tmin;Tmax;PWM;Mode;OVP;LVP;Ushutdown;Tshutdown;DelayCnt";

// A charge controller's CSV file holding the header line and one record line, both ended by CR LF,
// whose date and time lie between `before` and now and whose other fields are `rest`.
void expect_one_tw_record(const std::string& content, std::time_t before, const std::string& rest);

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
