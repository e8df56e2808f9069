// The exact spelling of what the field tables make: the CSV header, the three CREATE statements and the
// column lists of the INSERTs, written out here piece by piece from the schema and row descriptions,
// so that an edit of a table that changes one byte of a log's or a table's form fails here.
#include <gtest/gtest.h>

#include "devices/celvo_sql.h"
#include "devices/tw_csv.h"
#include "devices/tw_sql.h"
#include "mainwindow/mysql_tables.h"

namespace {

// Closes every CREATE statement here; the two blanks after KEY and after MyISAM are part of the
// pinned spelling, and AUTO_INCREMENT=6544 is why the first row of each table gets id 6544 in the
// MySQL row tests.
const char* const table_end = "PRIMARY KEY  (`id`)) ENGINE=MyISAM  DEFAULT CHARSET=utf8 AUTO_INCREMENT=6544";

// Builds the charge controller table's statement column by column; the last column line keeps its
// trailing comma because table_end supplies the primary key and the closing parenthesis.
std::string tarnwell_create() {
    // The SL_ and Div_ columns spell their type "int (3)", with a blank, unlike the "int(4)" of
    // the cells; the comparison is byte for byte, so the blank is part of what is checked.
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
        "`Div_pwm_out` int (3) NOT NULL default '0',"
        "`U_cell1` int(4) NOT NULL default '0',"
        "`U_cell2` int(4) NOT NULL default '0',"
        "`U_cell3` int(4) NOT NULL default '0',"
        "`U_cell4` int(4) NOT NULL default '0',"
        "`U_cell5` int(4) NOT NULL default '0',"
        "`U_cell6` int(4) NOT NULL default '0',"
        "`U_cell7` int(4) NOT NULL default '0',"
        "`U_cell8` int(4) NOT NULL default '0',"
        "`U_cell9` int(4) NOT NULL default '0',"
        "`U_cell10` int(4) NOT NULL default '0',"
        "`U_cell11` int(4) NOT NULL default '0',"
        "`U_cell12` int(4) NOT NULL default '0',"
        "`U_cell13` int(4) NOT NULL default '0',"
        "`U_cell14` int(4) NOT NULL default '0',"
        "`U_cell15` int(4) NOT NULL default '0',"
        "`U_cell16` int(4) NOT NULL default '0',";
    return s + table_end;
}

// The balancer table has the same id, date and time head as the charge controller table but names
// its device column device_id; pwm, mode and delay_counter carry the blank in "int (".
std::string celvo_create() {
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

// mysql_table_statements gives the statements in a fixed order: charge controller table, its
// events table, balancer table; each is compared whole, so a change to any column, default or
// blank fails here.
TEST(LogSpelling, CreateStatementsOfTheThreeTables) {
    const auto& tables = mysql_table_statements();
    // ASSERT rather than EXPECT: with a count other than three the test stops before indexing
    // tables[1] and tables[2] past the end.
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables[0], tarnwell_create());
    // The events table puts device_id before date and time, unlike the other two tables, and
    // declares log_id as a varchar with default 'NONE' although the event rows insert the code as
    // a bare number.
    EXPECT_EQ(tables[1], std::string("CREATE TABLE IF NOT EXISTS `tarnwell_events` ("
                                     "`id` bigint(20) unsigned NOT NULL auto_increment,"
                                     "`device_id` varchar(22) NOT NULL default 'NONE',"
                                     "`date` date NOT NULL,"
                                     "`time` time NOT NULL,"
                                     "`log_id` varchar(20) NOT NULL default 'NONE',") +
                             table_end);
    EXPECT_EQ(tables[2], celvo_create());
}

// The CSV header and the SQL column list spell names differently, e.g. Bat_temp against Batt_temp
// and I_limit_bat against I_lim_bat, and only the header has Communication_err; the header also
// ends with a semicolon.
TEST(LogSpelling, ChargeControllerHeaderAndRecordColumnList) {
    EXPECT_EQ(tw_csv_header(),
              "Date;Time;Device_id;Charger_mode;U_bat;I_in;I_out;I_bat;U_in;Bat_temp;U_absorption;"
              "U_absorption_exit;U_float;U_float_exit;U_cutoff;U_cutoff_recovery;U_equalize;I_limit_bat;"
              "AH_counter;PWM;MPP_PWM;GPS_latitude;GPS_longitude;GPS_altitude;P_in_act;P_out_act;"
              "P_in_last_day;P_out_last_day;P_in_total;P_out_total;Output_state;Input1;Input2;Input3;Input4;"
              "Internal_temp;Internal_temp_err;HVP_bat_error;LVP_bat_error;UVP_bat_error;I_limit_warn;"
              "CLVP_cell_err;COVP_cell_err;HIV_input_err;Temp_sensor_bat_err;Temp_bat_err;"
              "Communication_err;Reset_status;SL_current_led_pwm;SL_bat_mode;Div_pwm_out;U_cell1;U_cell2;"
              "U_cell3;U_cell4;U_cell5;U_cell6;U_cell7;U_cell8;U_cell9;U_cell10;U_cell11;U_cell12;U_cell13;"
              "U_cell14;U_cell15;U_cell16;");

    // A default image is enough here: only the column list before the values is compared, and the
    // values are checked in the MySQL row tests.
    const std::string row = tw_record_row_statement(TwRegisterImage{});
    // "VALUES (" is 8 characters, so the prefix ends just after its opening parenthesis; should
    // the text be missing, npos + 8 wraps to 7 and the prefix "INSERT " cannot match.
    EXPECT_EQ(row.substr(0, row.find("VALUES (") + 8),
              "INSERT INTO `tarnwell` (`id`,`date`,`time`,`Station_ID`,`Charger_Mode`,`U_bat`,`I_in`,`I_out`,"
              "`I_bat`,`U_in`,`Batt_temp`,`U_absorption`,`U_absorption_exit`,`U_float`,`U_float_exit`,"
              "`U_cutoff`,`U_cutoff_recovery`,`U_equalize`,`I_lim_bat`,`Ah_counter`,`PWM`,`MPP_PWM`,"
              "`GPSlatitude`,`GPSlongitude`,`GPSaltitude`,`p_in_act`,`p_out_act`,`p_in_last_day`,"
              "`p_out_last_day`,`p_in_total`,`p_out_total`,`output_state`,`input1`,`input2`,`input3`,"
              "`input4`,`Internal_temp`,`Internal_temp_err`,`HVP_batt_err`,`LVP_batt_err`,`UVP_batt_err`,"
              "`I_lim_warn`,`CLVP_cell_err`,`COVP_cell_err`,`HIV_input_err`,`Temp_sensor_batt_err`,"
              "`Temp_batt_err`,`Reset_status`,`SL_current_led_pwm`,`SL_low_batt_mode`,`Div_pwm_out`,"
              "`U_cell1`,`U_cell2`,`U_cell3`,`U_cell4`,`U_cell5`,`U_cell6`,`U_cell7`,`U_cell8`,`U_cell9`,"
              "`U_cell10`,`U_cell11`,`U_cell12`,`U_cell13`,`U_cell14`,`U_cell15`,`U_cell16`) VALUES (");
}

// A balancer's statement: its column list has ", " between the names but none between `ovp` and
// `lvp`, and a blank before ")"; the values are the CSV line's fields after the date and time.
TEST(LogSpelling, BalancerRow) {
    // Registers not set here read as 0, which the expected text shows as voltages of 0.000000 and,
    // since temperature is the register over 5 minus 60, temperatures of -60.000000.
    CelvoRegisterImage r;
    r.reg[celvo_reg::serial_number] = 1234;
    // Voltage is the register over 250: 825 gives 3.300000, printed with six decimals.
    r.reg[celvo_reg::u] = 825;
    // An lvp register of 2 shows as ovp 0 and lvp 1 in the values.
    r.reg[celvo_reg::lvp] = 2;
    // The packed year 14 is written as 2014, and date and time are zero-padded here, unlike the
    // charge controller's event rows.
    r.set_reception_time(PackedDateTime{14, 2, 14, 12, 0, 0});
    EXPECT_EQ(
        celvo_row_statement(r),
        "INSERT INTO `celvo` (`id`, `date`, `time`, `device_id`, `voltage`, `voltage_min`, `voltage_max`, "
        "`temp`, `temp_min`, `temp_max`, `pwm`, `mode`, `ovp`,`lvp`, `voltage_shutdown`, "
        "`temperature_shutdown`, `delay_counter` ) VALUES (NULL,'2014-02-14','12:00:00','1234',3.300000,"
        "0.000000,0.000000,-60.000000,-60.000000,-60.000000,0,0,0,1,0,0,0)");
}
