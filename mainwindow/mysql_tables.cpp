#include "mainwindow/mysql_tables.h"

#include <wx/textctrl.h>

namespace {

const char* const table_end = "PRIMARY KEY  (`id`)) ENGINE=MyISAM  DEFAULT CHARSET=utf8 AUTO_INCREMENT=6544";

std::string tarnwell_table() {
    std::string s =
        "CREATE TABLE IF NOT EXISTS `tarnwell` ("
        "`id` bigint(20) unsigned NOT NULL auto_increment,"
        "`date` date NOT NULL,"
        "`time` time NOT NULL,"
        "`Station_ID` varchar(22) NOT NULL default 'NONE',"
        "`Charger_Mode` int(1) NOT NULL default '0',"
        "`U_bat` float NOT NULL default '0',"
        "`I_in` float NOT NULL default '0',"
        "`I_out` float NOT NULL default '0',"
        "`I_bat` float NOT NULL default '0',"
        "`U_in` float NOT NULL default '0',"
        "`Batt_temp` float NOT NULL default '0',"
        "`U_absorption` float NOT NULL default '0',"
        "`U_absorption_exit` float NOT NULL default '0',"
        "`U_float` float NOT NULL default '0',"
        "`U_float_exit` float NOT NULL default '0',"
        "`U_cutoff` float NOT NULL default '0',"
        "`U_cutoff_recovery` float NOT NULL default '0',"
        "`U_equalize` float NOT NULL default '0',"
        "`I_lim_bat` float NOT NULL default '0',"
        "`Ah_counter` float NOT NULL default '0',"
        "`PWM` int(4) NOT NULL default '0',"
        "`MPP_PWM` int(4) NOT NULL default '0',"
        "`GPSlatitude` varchar(20) NOT NULL default '0.00000000',"
        "`GPSlongitude` varchar(20) NOT NULL default '0.00000000',"
        "`GPSaltitude` varchar(20) NOT NULL default '0.00000000',"
        "`p_in_act` int(5) NOT NULL default '0',"
        "`p_out_act` int(5) NOT NULL default '0',"
        "`p_in_last_day` int(5) NOT NULL default '0',"
        "`p_out_last_day` int(5) NOT NULL default '0',"
        "`p_in_total` int(7) NOT NULL default '0',"
        "`p_out_total` int(7) NOT NULL default '0',"
        "`output_state` int(1) NOT NULL default '0',"
        "`input1` float NOT NULL default '0',"
        "`input2` float NOT NULL default '0',"
        "`input3` float NOT NULL default '0',"
        "`input4` float NOT NULL default '0',"
        "`Internal_temp` float NOT NULL default '0',"
        "`Internal_temp_err` BOOLEAN NOT NULL default '0',"
        "`HVP_batt_err` BOOLEAN NOT NULL default '0',"
        "`LVP_batt_err` BOOLEAN NOT NULL default '0',"
        "`UVP_batt_err` BOOLEAN NOT NULL default '0',"
        "`I_lim_warn` BOOLEAN NOT NULL default '0',"
        "`CLVP_cell_err` BOOLEAN NOT NULL default '0',"
        "`COVP_cell_err` BOOLEAN NOT NULL default '0',"
        "`HIV_input_err` BOOLEAN NOT NULL default '0',"
        "`Temp_sensor_batt_err` BOOLEAN NOT NULL default '0',"
        "`Temp_batt_err` BOOLEAN NOT NULL default '0',"
        "`Reset_status` int(3) NOT NULL default '0',"
        "`SL_current_led_pwm` int (3) NOT NULL default '0',"
        "`SL_low_batt_mode` int (3) NOT NULL default '0',"
        "`Div_pwm_out` int (3) NOT NULL default '0',";
    for (int cell = 1; cell <= 16; ++cell) {
        s += "`U_cell" + std::to_string(cell) + "` int(4) NOT NULL default '0',";
    }
    return s + table_end;
}

std::string tarnwell_events_table() {
    return std::string(
               "CREATE TABLE IF NOT EXISTS `tarnwell_events` ("
               "`id` bigint(20) unsigned NOT NULL auto_increment,"
               "`device_id` varchar(22) NOT NULL default 'NONE',"
               "`date` date NOT NULL,"
               "`time` time NOT NULL,"
               "`log_id` varchar(20) NOT NULL default 'NONE',") +
           table_end;
}

std::string celvo_table() {
    return std::string(
               "CREATE TABLE IF NOT EXISTS `celvo` ("
               "`id` bigint(20) unsigned NOT NULL auto_increment,"
               "`date` date NOT NULL,"
               "`time` time NOT NULL,"
               "`device_id` varchar(22) NOT NULL default 'NONE',"
               "`voltage` float NOT NULL default '0',"
               "`voltage_min` float NOT NULL default '0',"
               "`voltage_max` float NOT NULL default '0',"
               "`temp` float NOT NULL default '0',"
               "`temp_min` float NOT NULL default '0',"
               "`temp_max` float NOT NULL default '0',"
               "`pwm` int (4) NOT NULL default '0',"
               "`mode` int (4) NOT NULL default '0',"
               "`ovp` BOOLEAN NOT NULL default '0',"
               "`lvp` BOOLEAN NOT NULL default '0',"
               "`voltage_shutdown` BOOLEAN NOT NULL default '0',"
               "`temperature_shutdown` BOOLEAN NOT NULL default '0',"
               "`delay_counter` int (5) NOT NULL default '0',") +
           table_end;
}

}  // namespace

const std::vector<std::string>& mysql_table_statements() {
    static const std::vector<std::string> statements = {tarnwell_table(), tarnwell_events_table(),
                                                        celvo_table()};
    return statements;
}

void create_mysql_tables(MYSQL* connection, wxTextCtrl* log) {
    if (!connection) {
        return;
    }
    for (const std::string& statement : mysql_table_statements()) {
        if (mysql_real_query(connection, statement.data(), statement.size()) != 0 && log) {
            log->AppendText(wxString::FromUTF8(mysql_error(connection)));
            log->AppendText("\n");
        }
    }
}
