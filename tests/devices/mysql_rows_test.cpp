/*
 * Tests the SQL side of a stored record: the text of event and record INSERTs, and, against a
 * MySQL database when one is available, the tables made from the schema, the rows a charge
 * controller and a balancer store, and what happens when a value is not finite, a statement is
 * refused or the CSV file cannot be written. The fixture creates the tables in SetUp, so each
 * database test starts with them present, and those tests skip without a database. Every device
 * here is made on a COM interface and stores once through save_data after answer_ok is set.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <ctime>

#include "device_fixture.h"
#include "devices/celvo.h"
#include "devices/device_globals.h"
#include "devices/tw_device.h"
#include "devices/tw_sql.h"
#include "link/modbus.h"
#include "mainwindow/mysql_tables.h"
#include "support/local_time.h"
#include "support/ports.h"

using namespace device_test;

namespace {

// The size check comes first so that s.size() - end.size() cannot wrap around for a short s.
bool ends_with(const std::string& s, const std::string& end) {
    return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// Each date field is narrowed to a byte, so the year is passed as two digits, e.g. 14, and the
// code is narrowed to 16 bits.
TwEventEntry event(int y, int mo, int d, int h, int mi, int s, int code) {
    TwEventEntry e;
    e.time = PackedDateTime{static_cast<uint8_t>(y), static_cast<uint8_t>(mo), static_cast<uint8_t>(d),
                            static_cast<uint8_t>(h), static_cast<uint8_t>(mi), static_cast<uint8_t>(s)};
    e.code = static_cast<uint16_t>(code);
    return e;
}

class MySqlRows : public ::testing::Test {
  protected:
    void SetUp() override {
        quillet_test::take_device_ports(4);
        // Without a database the tables are not created, and every test that uses db skips at its
        // start.
        if (db.available()) {
            create_mysql_tables(db.connection(), log.ctrl());
        }
    }
    void TearDown() override { g_current_device = nullptr; }

    data_folder folder;
    log_window log;
    mysql_database db;
};

}  // namespace

// The statements are only built as text here, so this test runs with or without a database.
TEST(MySqlStatements, EventRowAndRecordRowText) {
    // The event code goes in unquoted, 7, although log_id is a varchar column.
    EXPECT_EQ(tw_event_row_statement("733326698077113D523365", event(14, 12, 31, 23, 59, 58, 7)),
              "INSERT INTO `tarnwell_events` (`id`, `device_id`, `date`, `time`, `log_id`) VALUES "
              "(NULL,'733326698077113D523365','14-12-31','23:59:58',7)");
    // Date and time are written as given, not zero-padded: year 14, month 2, day 5 appear as
    // '14-2-5', which MySQL reads as 2014-02-05 by its two-digit-year rule, as the store test
    // below shows.
    EXPECT_TRUE(ends_with(tw_event_row_statement("X", event(14, 2, 5, 1, 2, 3, 12)),
                          "VALUES (NULL,'X','14-2-5','1:2:3',12)"));

    TwRegisterImage r;
    r.set_real(tw_reg::u_bat, 12.5f);
    // Cell registers lie 7 apart, so cell_first + 7 * 15 is U_cell16, the last value of the row.
    r.reg[tw_reg::cell_first + 7 * 15] = 3312;
    const std::string s = tw_record_row_statement(r);
    EXPECT_EQ(s.rfind("INSERT INTO `tarnwell` (`id`,`date`,`time`,`Station_ID`,`Charger_Mode`,`U_bat`,", 0),
              0u);
    EXPECT_NE(
        s.find(
            "`U_cell15`,`U_cell16`) VALUES (NULL,'2000-00-00','00:00:00','0000000000000000000000',0,12.50,"),
        std::string::npos);
    EXPECT_TRUE(ends_with(s, ",0,0,3312)"));  // cells in millivolts, like the CSV line
    // Communication_err is in the CSV header but has no column in the table, so it must not appear
    // in the statement.
    EXPECT_EQ(s.find("Communication_err"), std::string::npos);

    const auto& tables = mysql_table_statements();
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(
        tables[1],
        "CREATE TABLE IF NOT EXISTS `tarnwell_events` (`id` bigint(20) unsigned NOT NULL auto_increment,"
        "`device_id` varchar(22) NOT NULL default 'NONE',`date` date NOT NULL,`time` time NOT NULL,"
        "`log_id` varchar(20) NOT NULL default 'NONE',PRIMARY KEY  (`id`)) ENGINE=MyISAM  DEFAULT "
        "CHARSET=utf8 AUTO_INCREMENT=6544");
    // Only the seams are checked here: the blank in "int (3)" next to "int(4)", and the last
    // column of each table running straight into the primary key.
    EXPECT_NE(
        tables[0].find("`Div_pwm_out` int (3) NOT NULL default '0',`U_cell1` int(4) NOT NULL default '0',"),
        std::string::npos);
    EXPECT_NE(tables[0].find("`U_cell16` int(4) NOT NULL default '0',PRIMARY KEY  (`id`)) ENGINE"),
              std::string::npos);
    EXPECT_NE(tables[2].find("`delay_counter` int (5) NOT NULL default '0',PRIMARY KEY  (`id`))"),
              std::string::npos);
}

// create_mysql_tables logs nothing on success; with IF NOT EXISTS the second call meets the
// existing tables without an error, and a null connection makes it do nothing at all.
TEST_F(MySqlRows, TablesAreCreatedOnceAndAgainWithoutComplaint) {
    SKIP_WITHOUT_MYSQL(db);
    EXPECT_TRUE(log.text().empty()) << log.text();
    create_mysql_tables(db.connection(), log.ctrl());
    EXPECT_TRUE(log.text().empty()) << log.text();
    EXPECT_EQ(db.query("SHOW TABLES").size(), 3u);
    create_mysql_tables(nullptr, log.ctrl());  // logging off: nothing at all
    EXPECT_TRUE(log.text().empty());
}

TEST_F(MySqlRows, ChargeControllerStoreInsertsEventsThenTheRecord) {
    SKIP_WITHOUT_MYSQL(db);
    TW_Device dev(nullptr, "sql", log.ctrl(), IF_COM, "", "", 1, "", "", 0, false);
    TwRegisterImage& im = dev.image;
    // Registers 2 to 7 hold the station id, two bytes each, low byte first: 0x3373 gives the
    // leading 73 33, and only the low byte of register 7 is used, for 11 bytes or 22 hex digits.
    im.reg[2] = 0x3373;
    im.reg[3] = 0x6926;
    im.reg[4] = 0x7780;
    im.reg[5] = 0x3D11;
    im.reg[6] = 0x3352;
    im.reg[7] = 0x0065;
    im.reg[tw_reg::charger_mode] = 5;
    im.set_real(tw_reg::u_bat, 12.75f);
    im.set_real(tw_reg::i_in, 3.25f);
    // Stored as the 16-bit two's complement of -123; the row reads it as tenths of a degree,
    // -12.3.
    im.reg[tw_reg::bat_temp] = static_cast<uint16_t>(-123);
    im.set_real(tw_reg::u_equalize, 14.4f);
    im.reg[tw_reg::i_limit_bat] = 30;
    im.set_real(tw_reg::gps_latitude, 48.5f);
    im.set_real(tw_reg::p_in_total, 123456.0f);
    // Only the high byte counts here: 0x0200 comes out as 2.
    im.reg[tw_reg::output_state] = 0x0200;
    im.reg[tw_reg::internal_temp] = static_cast<uint16_t>(-7);
    im.reg[tw_reg::uvp_covp] = 0x0300;  // COVP set, UVP clear
    im.reg[tw_reg::sl_bat_mode] = 0x0001;
    im.reg[tw_reg::cell_first] = 3312;
    // Three event slots are filled; save_data inserts them into tarnwell_events before the record
    // row.
    im.set_event_slot(0, event(14, 12, 31, 23, 59, 58, 7));
    im.set_event_slot(1, event(14, 2, 5, 1, 2, 3, 12));
    im.set_event_slot(2, event(15, 1, 1, 0, 0, 0, 57));
    const std::time_t before = std::time(nullptr);
    dev.answer_ok = true;
    dev.save_data();
    EXPECT_FALSE(log.text().Contains("with:")) << log.text();

    // Ordered by id, the rows run from the last slot to the first: slot 2's 2015 event gets id
    // 6544, the table's AUTO_INCREMENT start.
    const auto events = db.query("SELECT id, device_id, date, time, log_id FROM tarnwell_events ORDER BY id");
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0],
              (std::vector<std::string>{"6544", "733326698077113D523365", "2015-01-01", "00:00:00", "57"}));
    // The two-digit year 14 is stored as 2014, and the unpadded '14-2-5' and '1:2:3' become
    // 2014-02-05 and 01:02:03.
    EXPECT_EQ(events[1][2], "2014-02-05");
    EXPECT_EQ(events[1][3], "01:02:03");
    EXPECT_EQ(events[2][2], "2014-12-31");
    EXPECT_EQ(events[2][4], "7");

    const auto rows = db.query(
        "SELECT id, date, time, Station_ID, Charger_Mode, U_bat, I_in, Batt_temp, U_equalize, I_lim_bat, "
        "GPSlatitude, p_in_total, output_state, Internal_temp, UVP_batt_err, COVP_cell_err, "
        "SL_low_batt_mode, "
        "U_cell1, U_cell2 FROM tarnwell");
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    EXPECT_EQ(row[0], "6544");
    // The record's date and time are the local time of the store, so they must fall between the
    // time taken before save_data and now.
    EXPECT_TRUE(quillet_test::is_local_time_within(row[1] + " " + row[2], before, std::time(nullptr)));
    EXPECT_EQ(row[3], "733326698077113D523365");
    EXPECT_EQ(row[4], "5");
    EXPECT_EQ(row[5], "12.75");
    EXPECT_EQ(row[6], "3.2");    // "%.1lf" of 3.25
    EXPECT_EQ(row[7], "-12.3");  // degrees, one decimal
    EXPECT_EQ(row[8], "14.4");
    EXPECT_EQ(row[9], "30");
    // GPSlatitude is a varchar, so the text keeps the six decimals it was written with.
    EXPECT_EQ(row[10], "48.500000");
    EXPECT_EQ(row[11], "123456");
    EXPECT_EQ(row[12], "2");
    EXPECT_EQ(row[13], "-7");
    EXPECT_EQ(row[14], "0");
    EXPECT_EQ(row[15], "1");
    EXPECT_EQ(row[16], "1");
    EXPECT_EQ(row[17], "3312");
    // Only cell 1 was set, so cell 2 keeps 0.
    EXPECT_EQ(row[18], "0");

    dev.answer_ok = true;
    // The first store took the events, so the second one adds a record row but no further events.
    dev.save_data();  // events already taken: just the record row
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM tarnwell_events")[0][0], "3");
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM tarnwell")[0][0], "2");
}

TEST_F(MySqlRows, NotANumberKeepsTheRowWithTheColumnDefault) {
    SKIP_WITHOUT_MYSQL(db);
    TW_Device dev(nullptr, "nan", log.ctrl(), IF_COM, "", "", 1, "", "", 0, false);
    dev.image.set_real(tw_reg::u_bat, NAN);
    dev.image.set_real(tw_reg::i_in, INFINITY);
    dev.image.set_real(tw_reg::gps_latitude, -INFINITY);
    dev.image.set_real(tw_reg::p_out_total, NAN);
    dev.image.set_real(tw_reg::u_in, 18.5f);
    dev.answer_ok = true;
    dev.save_data();
    EXPECT_FALSE(log.text().Contains("with:")) << log.text();
    const auto rows = db.query("SELECT U_bat, I_in, GPSlatitude, p_out_total, U_in FROM tarnwell");
    ASSERT_EQ(rows.size(), 1u);
    // Each non-finite field ends with its column's default from the CREATE statement, '0' for the
    // numeric columns and '0.00000000' for the GPS varchar, while the finite U_in keeps its value
    // in the same row.
    EXPECT_EQ(rows[0], (std::vector<std::string>{"0", "0", "0.00000000", "0", "18.5"}));
    // The CSV line keeps what the device sent.
    EXPECT_NE(read_file(folder.file("tw_nan.csv")).find(";nan;inf;"), std::string::npos);
}

TEST_F(MySqlRows, RefusedStatementIsLoggedAndTheCsvLineStillWritten) {
    SKIP_WITHOUT_MYSQL(db);
    // Dropping the table makes the record INSERT fail; the log then shows the server's message
    // followed by "with:" and the statement.
    db.exec("DROP TABLE tarnwell");
    TW_Device dev(nullptr, "refused", log.ctrl(), IF_COM, "", "", 1, "", "", 0, false);
    dev.answer_ok = true;
    dev.save_data();
    const wxString text = log.text();
    EXPECT_TRUE(text.Contains("refused: ")) << text;
    EXPECT_TRUE(text.Contains("tarnwell' doesn't exist with: INSERT INTO `tarnwell` (`id`,")) << text;
    EXPECT_TRUE(text.Contains("Data saved\n"));
    // The refused row does not stop the CSV write: the file still holds its two lines.
    EXPECT_EQ(split_crlf_lines(read_file(folder.file("tw_refused.csv"))).size(), 2u);
}

TEST_F(MySqlRows, UnwritableCsvFileStillSendsTheRow) {
    SKIP_WITHOUT_MYSQL(db);
    // A directory at the CSV file's path makes the file impossible to open for writing, yet the
    // record is counted and its row reaches the table.
    mkdir(folder.file("tw_nofile.csv").c_str(), 0755);
    TW_Device dev(nullptr, "nofile", log.ctrl(), IF_COM, "", "", 1, "", "", 0, false);
    dev.answer_ok = true;
    dev.save_data();
    EXPECT_EQ(dev.get_record_count(), 1);
    EXPECT_EQ(db.query("SELECT COUNT(*) FROM tarnwell")[0][0], "1");
}

TEST_F(MySqlRows, BalancerRowMatchesItsCsvLine) {
    SKIP_WITHOUT_MYSQL(db);
    Celvo dev(nullptr, "cell", log.ctrl(), IF_COM, "", "", 1, "", "", 0, true);
    uint16_t* g = dev.image.reg;
    g[celvo_reg::serial_number] = 1234;
    // Voltages are the register over 250 (825 gives 3.3, 820 gives 3.28, 830 gives 3.32),
    // temperatures the register over 5 minus 60 (425 gives 25, 420 gives 24, 430 gives 26).
    g[celvo_reg::u] = 825;
    g[celvo_reg::u_min] = 820;
    g[celvo_reg::u_max] = 830;
    g[celvo_reg::t] = 425;
    g[celvo_reg::t_min] = 420;
    g[celvo_reg::t_max] = 430;
    g[celvo_reg::pwm] = 12;
    g[celvo_reg::u_shutdown] = 1;
    g[celvo_reg::delay_counter] = 3;
    const std::time_t before = std::time(nullptr);
    dev.answer_ok = true;
    dev.save_data();
    EXPECT_FALSE(log.text().Contains("with:")) << log.text();
    const auto rows = db.query(
        "SELECT id, date, time, device_id, voltage, voltage_min, voltage_max, temp, temp_min, temp_max, pwm, "
        "mode, ovp, lvp, voltage_shutdown, temperature_shutdown, delay_counter FROM celvo");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_TRUE(
        quillet_test::is_local_time_within(rows[0][1] + " " + rows[0][2], before, std::time(nullptr)));
    // The id is again the AUTO_INCREMENT start, 6544; date and time are taken from the row itself,
    // having been checked just above.
    EXPECT_EQ(rows[0],
              (std::vector<std::string>{"6544", rows[0][1], rows[0][2], "1234", "3.3", "3.28", "3.32", "25",
                                        "24", "26", "12", "0", "0", "0", "1", "0", "3"}));
}
