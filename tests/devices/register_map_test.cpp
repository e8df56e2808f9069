// The register maps checked from outside: for each device kind a table written by hand from the
// register tables (address, words the simulated device serves, the value text, the CSV field and the
// SQL column), served by the simulator, read by the real poll chain and looked up in the value
// texts, the CSV file and a real MariaDB. Every other register the chains read holds a decoy, so a
// field read from a wrong address, a wrong byte or with its words swapped shows a wrong value.
#include <functional>
#include <map>
#include <sstream>

#include "devices/celvo.h"
#include "devices/tw_device.h"
#include "mainwindow/mysql_tables.h"
#include "model_fixture.h"

using namespace device_test;
using quillet_sim::modbus_slave;

namespace {

// A decoy nobody reads: a register number no field of either map holds, never an event code.
uint16_t decoy(int address) {
    return static_cast<uint16_t>(0xA000 | address);
}

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, ';')) {
        fields.push_back(field);
    }
    return fields;
}

std::string last_line(const std::string& path) {
    const auto lines = split_crlf_lines(read_file(path));
    return lines.size() < 2 ? std::string() : lines.back();
}

// A field of one store: where it comes from and how it shows.
template <class Model>
struct field {
    int address;
    std::vector<uint16_t> words;                    // served from `address` on
    std::function<std::string(Model&)> value_text;  // empty: none of its own
    const char* value;
    const char* csv_field;  // nullptr: not in the CSV line
    const char* csv;
    const char* sql_column;  // nullptr: not in the SQL row
    const char* sql;
};

// A 0/1 state of a byte or register: in pass p it holds bit p of `code` (codes differ from each other
// and from every byte around them, so a state read from a wrong place shows in some pass).
struct state {
    int address;
    int byte;  // 0 low, 1 high, -1 the whole register
    unsigned code;
    uint16_t raw_on;  // the raw value for "on"
    const char* csv_field;
    const char* sql_column;
};

class RegisterMap : public ModelTest {
  protected:
    void SetUp() override {
        ModelTest::SetUp();
        QUILLET_SKIP_WITHOUT_MYSQL(db.available());
        create_mysql_tables(db.connection(), log.ctrl());
        ASSERT_TRUE(log_text().empty()) << log_text();
    }

    // The newest row of `table`, each named column as MariaDB gives it back.
    std::map<std::string, std::string> newest_row(const std::string& table,
                                                  const std::vector<std::string>& cols) {
        std::string sql = "SELECT ";
        for (size_t i = 0; i < cols.size(); ++i) {
            sql += (i ? ",`" : "`") + cols[i] + "`";
        }
        sql += " FROM `" + table + "` ORDER BY `id` DESC LIMIT 1";
        const auto rows = db.query(sql);
        std::map<std::string, std::string> row;
        if (rows.size() == 1) {
            for (size_t i = 0; i < cols.size(); ++i) {
                row[cols[i]] = rows[0][i];
            }
        }
        return row;
    }

    // The CSV fields of the newest line by header name, and the fields after the named ones.
    static std::map<std::string, std::string> csv_fields(const std::string& header, const std::string& line,
                                                         std::vector<std::string>* extra = nullptr) {
        const auto names = split(header);
        const auto values = split(line);
        std::map<std::string, std::string> out;
        for (size_t i = 0; i < names.size() && i < values.size(); ++i) {
            out[names[i]] = values[i];
        }
        if (extra) {
            extra->assign(values.begin() + static_cast<long>(std::min(names.size(), values.size())),
                          values.end());
        }
        return out;
    }

    template <class Model>
    void check_fields(Model& dev, const std::vector<field<Model>>& fields,
                      const std::map<std::string, std::string>& csv,
                      const std::map<std::string, std::string>& sql) {
        for (const auto& f : fields) {
            SCOPED_TRACE("register " + std::to_string(f.address));
            if (f.value_text) {
                EXPECT_EQ(f.value_text(dev), f.value);
            }
            if (f.csv_field) {
                ASSERT_EQ(csv.count(f.csv_field), 1u) << f.csv_field;
                EXPECT_EQ(csv.at(f.csv_field), f.csv) << f.csv_field;
            }
            if (f.sql_column) {
                ASSERT_EQ(sql.count(f.sql_column), 1u) << f.sql_column;
                EXPECT_EQ(sql.at(f.sql_column), f.sql) << f.sql_column;
            }
        }
    }

    template <class Model>
    static std::vector<std::string> sql_columns(const std::vector<field<Model>>& fields,
                                                const std::vector<state>& states) {
        std::vector<std::string> cols;
        for (const auto& f : fields) {
            if (f.sql_column) {
                cols.push_back(f.sql_column);
            }
        }
        for (const auto& s : states) {
            cols.push_back(s.sql_column);
        }
        return cols;
    }

    // Serves decoys everywhere, then the fields, then the states of pass `pass`.
    template <class Model>
    static void serve(modbus_slave& slave, int registers, const std::vector<field<Model>>& fields,
                      const std::vector<state>& states, int pass) {
        for (int a = 0; a < registers; ++a) {
            slave.set_register(static_cast<uint16_t>(a), decoy(a));
        }
        for (const auto& f : fields) {
            for (size_t i = 0; i < f.words.size(); ++i) {
                slave.set_register(static_cast<uint16_t>(f.address + i), f.words[i]);
            }
        }
        for (const auto& s : states) {
            const bool on = (s.code >> pass) & 1;
            if (s.byte < 0) {
                slave.set_register(static_cast<uint16_t>(s.address), on ? s.raw_on : 0);
                continue;
            }
            const uint16_t now = slave.get_register(static_cast<uint16_t>(s.address));
            const int shift = 8 * s.byte;
            const uint16_t cleared = static_cast<uint16_t>(now & ~(0xFF << shift));
            slave.set_register(static_cast<uint16_t>(s.address),
                               static_cast<uint16_t>(cleared | (on ? s.raw_on << shift : 0)));
        }
    }

    struct stored {
        std::map<std::string, std::string> csv;
        std::map<std::string, std::string> sql;
        std::vector<std::string> events;  // CSV fields after the named ones
    };
    // `dev` runs its parameter chain; what it stored is read back from the last line of its CSV file
    // (whose first line must be `header`) and from the newest row of `table`.
    template <class Model>
    stored poll_and_read(Model* dev, const std::string& file, const std::string& header,
                         const std::string& table, const std::vector<std::string>& columns) {
        stored out;
        const int before = dev->get_record_count();
        dev->request_parameters();
        if (!quillet_test::wait_until([&] { return dev->get_record_count() == before + 1; }, 10000)) {
            ADD_FAILURE() << "no record stored\n" << log_text();
            return out;
        }
        const auto lines = split_crlf_lines(read_file(file));
        EXPECT_EQ(lines.empty() ? std::string() : lines[0], header);
        out.csv = csv_fields(header, last_line(file), &out.events);
        out.sql = newest_row(table, columns);
        return out;
    }

    static void check_states(const std::vector<state>& states, int pass,
                             const std::map<std::string, std::string>& csv,
                             const std::map<std::string, std::string>& sql) {
        for (const auto& s : states) {
            SCOPED_TRACE(std::string(s.csv_field) + " in pass " + std::to_string(pass));
            const std::string expected = ((s.code >> pass) & 1) ? "1" : "0";
            ASSERT_EQ(csv.count(s.csv_field), 1u);
            EXPECT_EQ(csv.at(s.csv_field), expected);
            EXPECT_EQ(sql.at(s.sql_column), expected);
        }
    }

    mysql_database db;
};

}  // namespace

// Charge controller. Reals are IEEE single precision, low word first.
TEST_F(RegisterMap, ChargeController) {
    using F = field<TW_Device>;
    auto text = [](wxString (TW_Device::*getter)() const) {
        return [getter](TW_Device& d) { return std::string((d.*getter)().utf8_str()); };
    };
    // clang-format off
    std::vector<F> fields = {
        {2, {0x2B1A, 0x4D3C, 0x6F5E, 0x8170, 0xA392, 0xEEB4},  // eleven bytes, low byte first; 7 high unused
            [](TW_Device& d) { return std::string(d.get_device_id().utf8_str()); }, "1A 2B 3C 4D 5E 6F 70 81 92 A3 B4",
            "Device_id", "1A2B3C4D5E6F708192A3B4", "Station_ID", "1A2B3C4D5E6F708192A3B4"},
        {33, {0x0C05}, [](TW_Device& d) { return std::to_string(d.get_battery_type()); }, "5",
            nullptr, nullptr, nullptr, nullptr},
        {502, {37}, text(&TW_Device::get_i_limit_bat_text), "37", "I_limit_bat", "37", "I_lim_bat", "37"},
        {503, {0x0000, 0x4164}, text(&TW_Device::get_u_absorption_text), "14.25", "U_absorption", "14.25", "U_absorption", "14.25"},
        {505, {0x0000, 0x415C}, text(&TW_Device::get_u_absorption_exit_text), "13.75", "U_absorption_exit", "13.75", "U_absorption_exit", "13.75"},
        {507, {0x0000, 0x4158}, text(&TW_Device::get_u_float_text), "13.50", "U_float", "13.50", "U_float", "13.5"},
        {509, {0x0000, 0x4148}, text(&TW_Device::get_u_float_exit_text), "12.50", "U_float_exit", "12.50", "U_float_exit", "12.5"},
        {511, {0x0000, 0x4168}, text(&TW_Device::get_u_equalize_text), "14.50", "U_equalize", "14.5", "U_equalize", "14.5"},
        {513, {0x0000, 0x4134}, text(&TW_Device::get_u_cutoff_text), "11.25", "U_cutoff", "11.25", "U_cutoff", "11.25"},
        {515, {0x0000, 0x4144}, text(&TW_Device::get_u_cutoff_recovery_text), "12.25", "U_cutoff_recovery", "12.25", "U_cutoff_recovery", "12.25"},
        {517, {0x6444}, {}, "", "SL_current_led_pwm", "100", "SL_current_led_pwm", "100"},  // high byte
        {524, {0xA507}, {}, "", "Communication_err", "7", nullptr, nullptr},  // low byte; high byte: see the states
        {525, {0x3304}, {}, "", "Reset_status", "4", "Reset_status", "4"},  // low byte
        {527, {0x2209}, {}, "", "Div_pwm_out", "9", "Div_pwm_out", "9"},  // low byte
        {528, {0x0611}, text(&TW_Device::get_output_state_text), "OUTPUT DEEP DISCHARGE PROTECTION", "Output_state", "6", "output_state", "6"},  // high byte
        {529, {0x5A03}, text(&TW_Device::get_charger_mode_text), "ABSORPTION CHARGING", "Charger_mode", "3", "Charger_Mode", "3"},  // low byte
        {530, {811}, text(&TW_Device::get_mpp_pwm_text), "811", "MPP_PWM", "811", "MPP_PWM", "811"},
        {531, {655}, text(&TW_Device::get_pwm_text), "655", "PWM", "655", "PWM", "655"},
        {536, {0xFFF9}, {}, "", "Internal_temp", "-7", "Internal_temp", "-7"},
        {537, {0xFF83}, text(&TW_Device::get_bat_temp_text), "-12.5", "Bat_temp", "-125", "Batt_temp", "-12.5"},
        {538, {0x0000, 0x3FC0}, text(&TW_Device::get_input1_text), "1.5", "Input1", "1.5", "input1", "1.5"},
        {540, {0x0000, 0x4020}, text(&TW_Device::get_input2_text), "2.5", "Input2", "2.5", "input2", "2.5"},
        {542, {0x0000, 0x4090}, text(&TW_Device::get_input3_text), "4.5", "Input3", "4.5", "input3", "4.5"},
        {544, {0x0000, 0x4108}, text(&TW_Device::get_input4_text), "8.5", "Input4", "8.5", "input4", "8.5"},
        {546, {0x0000, 0x414C}, text(&TW_Device::get_u_bat_text), "12.75", "U_bat", "12.75", "U_bat", "12.75"},
        {548, {0x0000, 0x4194}, text(&TW_Device::get_u_in_text), "18.5", "U_in", "18.5", "U_in", "18.5"},
        {552, {0x0000, 0x40D0}, text(&TW_Device::get_i_in_text), "6.5", "I_in", "6.5", "I_in", "6.5"},
        {554, {0x0000, 0x4060}, text(&TW_Device::get_i_out_text), "3.5", "I_out", "3.5", "I_out", "3.5"},
        {556, {0x0000, 0xC020}, text(&TW_Device::get_i_bat_text), "-2.5", "I_bat", "-2.5", "I_bat", "-2.5"},
        {558, {0x0000, 0x411C}, text(&TW_Device::get_gps_longitude_text), "9.750000", "GPS_longitude", "9.750000", "GPSlongitude", "9.750000"},
        {560, {0x8000, 0x4240}, text(&TW_Device::get_gps_latitude_text), "48.125000", "GPS_latitude", "48.125000", "GPSlatitude", "48.125000"},
        {562, {0x2000, 0x4400}, text(&TW_Device::get_gps_altitude_text), "512.500000", "GPS_altitude", "512.500000", "GPSaltitude", "512.500000"},
        {564, {0x0000, 0x42F7}, text(&TW_Device::get_ah_counter_text), "123.5", "AH_counter", "123.5", "Ah_counter", "123.5"},
        {566, {0x0000, 0x437A}, text(&TW_Device::get_p_in_act_text), "250.0", "P_in_act", "250.0", "p_in_act", "250"},
        {568, {0x0000, 0x42F0}, text(&TW_Device::get_p_out_act_text), "120.0", "P_out_act", "120.0", "p_out_act", "120"},
        {570, {0x0000, 0x4475}, text(&TW_Device::get_p_in_last_day_text), "980.0", "P_in_last_day", "980.0", "p_in_last_day", "980"},
        {572, {0x0000, 0x43E1}, text(&TW_Device::get_p_out_last_day_text), "450.0", "P_out_last_day", "450.0", "p_out_last_day", "450"},
        {574, {0x2000, 0x47F1}, text(&TW_Device::get_p_in_total_text), "123456.0", "P_in_total", "123456.0", "p_in_total", "123456"},
        {576, {0x9800, 0x477F}, text(&TW_Device::get_p_out_total_text), "65432.0", "P_out_total", "65432.0", "p_out_total", "65432"},
        // Event slot 0: 2015-03-07 09:41:26, code 23 (year, month | day, hour | minute, second | code).
        {582, {0x030F, 0x0907, 0x1A29, 23}, {}, "", nullptr, nullptr, nullptr, nullptr},
    };
    // The sixteen cells, one in the third register of each 7-register block from 390.
    const char* cell_texts[] = {"3.00", "3.02", "3.04", "3.06", "3.08", "3.10", "3.12", "3.14",
                                "3.16", "3.18", "3.20", "3.22", "3.24", "3.26", "3.28", "3.30"};
    const char* cell_mv[] = {"3001", "3021", "3041", "3061", "3081", "3101", "3121", "3141",
                             "3161", "3181", "3201", "3221", "3241", "3261", "3281", "3301"};
    static const char* cell_names[] = {"U_cell1", "U_cell2", "U_cell3", "U_cell4", "U_cell5", "U_cell6",
                                       "U_cell7", "U_cell8", "U_cell9", "U_cell10", "U_cell11", "U_cell12",
                                       "U_cell13", "U_cell14", "U_cell15", "U_cell16"};
    const int cell_address[] = {392, 399, 406, 413, 420, 427, 434, 441, 448, 455, 462, 469, 476, 483, 490, 497};
    for (int k = 0; k < 16; ++k) {
        fields.push_back({cell_address[k], {static_cast<uint16_t>(std::stoi(cell_mv[k]))},
                          [k](TW_Device& d) { return std::string(d.get_cell_voltage_text(static_cast<unsigned char>(k)).utf8_str()); },
                          cell_texts[k], cell_names[k], cell_mv[k], cell_names[k], cell_mv[k]});
    }
    // Event slots 1 to 9 empty: code 0 in their fourth registers.
    for (int slot = 1; slot < 10; ++slot) {
        fields.push_back({582 + 4 * slot, {0, 0, 0, 0}, {}, "", nullptr, nullptr, nullptr, nullptr});
    }
    const std::vector<state> states = {
        {518, 0, 1, 0x05, "SL_bat_mode", "SL_low_batt_mode"},
        {519, 1, 2, 0x03, "HIV_input_err", "HIV_input_err"},
        {520, 0, 3, 0x02, "HVP_bat_error", "HVP_batt_err"},
        {520, 1, 4, 0x09, "Internal_temp_err", "Internal_temp_err"},
        {521, 0, 5, 0x04, "LVP_bat_error", "LVP_batt_err"},
        {521, 1, 6, 0x80, "CLVP_cell_err", "CLVP_cell_err"},
        {522, 0, 7, 0x01, "UVP_bat_error", "UVP_batt_err"},
        {522, 1, 8, 0x10, "COVP_cell_err", "COVP_cell_err"},
        {523, 0, 9, 0x20, "Temp_bat_err", "Temp_batt_err"},
        {523, 1, 10, 0x40, "I_limit_warn", "I_lim_warn"},
        {524, 1, 11, 0x06, "Temp_sensor_bat_err", "Temp_sensor_batt_err"},
    };
    // clang-format on
    const std::string header = tw_header_line;

    auto slave = std::make_shared<modbus_slave>(7, 626);
    quillet_sim::rtu_pty_bus bus({slave});
    TW_Device* serial = add(TW_Device::create(main, "Map", log.ctrl(), IF_COM, bus.slave_path(), "", 7, "",
                                              "127.0.0.1", 0, false));
    TW_Device* gsm = add(TW_Device::create(main, "MapGsm", log.ctrl(), IF_TCP_SERVER, "TCP SERVER", "", 7, "",
                                           "127.0.0.1", 0, false));
    attach_module({slave}, 5, gsm);
    const std::vector<std::string> columns = sql_columns(fields, states);
    // Pass 0 over the serial line, passes 1 to 3 over a GSM module.
    for (int pass = 0; pass < 4; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        serve(*slave, 626, fields, states, pass);
        TW_Device* dev = pass == 0 ? serial : gsm;
        const stored s = poll_and_read(dev, folder.file(pass == 0 ? "tw_Map.csv" : "tw_MapGsm.csv"), header,
                                       "tarnwell", columns);
        check_fields(*dev, fields, s.csv, s.sql);
        check_states(states, pass, s.csv, s.sql);
        // The event of slot 0 rides on the first line of each device only.
        EXPECT_EQ(s.events,
                  (pass < 2 ? std::vector<std::string>{"15-03-07 09:41:26,23"} : std::vector<std::string>{}));
    }
    EXPECT_EQ(
        db.query("SELECT `device_id`, `date`, `time`, `log_id` FROM `tarnwell_events`"),
        (std::vector<std::vector<std::string>>{{"1A2B3C4D5E6F708192A3B4", "2015-03-07", "09:41:26", "23"},
                                               {"1A2B3C4D5E6F708192A3B4", "2015-03-07", "09:41:26", "23"}}));
    EXPECT_FALSE(log_has("MODBUS ERROR")) << log_text();
    EXPECT_FALSE(log_has(" with: ")) << log_text();  // no refused statement
}

// Balancer. Voltages raw x 0.004 V, temperatures (raw - 300) / 5 degrees C.
TEST_F(RegisterMap, Balancer) {
    using F = field<Celvo>;
    auto text = [](wxString (Celvo::*getter)() const) {
        return [getter](Celvo& d) { return std::string((d.*getter)().utf8_str()); };
    };
    auto number = [](auto getter) { return [getter](Celvo& d) { return std::to_string((d.*getter)()); }; };
    // clang-format off
    const std::vector<F> fields = {
        {0, {6}, text(&Celvo::get_hardware_id_text), "6", nullptr, nullptr, nullptr, nullptr},
        {1, {4321}, [](Celvo& d) { return std::string(d.get_device_id().utf8_str()); }, "4321", nullptr, nullptr, "device_id", "4321"},
        {7, {825}, text(&Celvo::get_u_text), "3.30", "U", "3.300000", "voltage", "3.3"},
        {8, {425}, text(&Celvo::get_t_text), "25.0", "T", "25.000000", "temp", "25"},
        {11, {17}, text(&Celvo::get_delay_counter_text), "17", "DelayCnt", "17", "delay_counter", "17"},
        {12, {201}, text(&Celvo::get_pwm_text), "201", "PWM", "201", "pwm", "201"},
        {16, {850}, text(&Celvo::get_u_max_text), "3.40", "Umax", "3.400000", "voltage_max", "3.4"},
        {17, {800}, text(&Celvo::get_u_min_text), "3.20", "Umin", "3.200000", "voltage_min", "3.2"},
        {18, {450}, text(&Celvo::get_t_max_text), "30.0", "Tmax", "30.000000", "temp_max", "30"},
        {19, {400}, text(&Celvo::get_t_min_text), "20.0", "Tmin", "20.000000", "temp_min", "20"},
        {20, {2, 7}, text(&Celvo::get_firmware_text), "2.7", nullptr, nullptr, nullptr, nullptr},
        {24, {1, 49664}, number(&Celvo::get_baud_rate), "115200", nullptr, nullptr, nullptr, nullptr},
        {26, {'o'}, number(&Celvo::get_parity), "111", nullptr, nullptr, nullptr, nullptr},
        {27, {2}, number(&Celvo::get_stop_bits), "2", nullptr, nullptr, nullptr, nullptr},
        {28, {42}, text(&Celvo::get_slave_address_text), "42", nullptr, nullptr, nullptr, nullptr},
        {31, {851}, number(&Celvo::get_current_balancer_voltage), "851", nullptr, nullptr, nullptr, nullptr},
        {32, {902}, number(&Celvo::get_ovp_alarm), "902", nullptr, nullptr, nullptr, nullptr},
        {33, {703}, number(&Celvo::get_lvp_alarm), "703", nullptr, nullptr, nullptr, nullptr},
        {34, {884}, number(&Celvo::get_ovp_start), "884", nullptr, nullptr, nullptr, nullptr},
        {35, {865}, number(&Celvo::get_ovp_stop), "865", nullptr, nullptr, nullptr, nullptr},
        {36, {726}, number(&Celvo::get_lvp_start), "726", nullptr, nullptr, nullptr, nullptr},
        {37, {747}, number(&Celvo::get_lvp_stop), "747", nullptr, nullptr, nullptr, nullptr},
        {40, {608}, number(&Celvo::get_shutdown_start_temp), "608", nullptr, nullptr, nullptr, nullptr},
        {41, {559}, number(&Celvo::get_shutdown_stop_temp), "559", nullptr, nullptr, nullptr, nullptr},
        {42, {31}, number(&Celvo::get_lvp_delay), "31", nullptr, nullptr, nullptr, nullptr},
        {43, {846}, number(&Celvo::get_default_balancer_voltage), "846", nullptr, nullptr, nullptr, nullptr},
    };
    // The four states: "ACTIVE" on the page only for exactly 1, 1 in the logs for any value but 0.
    // Their codes differ from each other and from the registers around them (decoys and constant
    // values: 7, the mode: 6).
    const std::vector<state> states = {
        {9, -1, 1, 1, "Tshutdown", "temperature_shutdown"},
        {10, -1, 2, 1, "Ushutdown", "voltage_shutdown"},
        {14, -1, 3, 2, "LVP", "lvp"},
        {15, -1, 4, 1, "OVP", "ovp"},
    };
    struct page_state {
        std::function<std::string(Celvo&)> value_text;
        unsigned code;
        const char* on;
        const char* off;
    };
    const std::vector<page_state> page = {
        {text(&Celvo::get_t_shutdown_text), 1, "ACTIVE", "NOT ACTIVE"},
        {text(&Celvo::get_u_shutdown_text), 2, "ACTIVE", "NOT ACTIVE"},
        {text(&Celvo::get_lvp_text), 3, "NOT ACTIVE", "NOT ACTIVE"},  // 2, not 1
        {text(&Celvo::get_ovp_text), 4, "ACTIVE", "NOT ACTIVE"},
    };
    // clang-format on
    const std::string header =
        "Date_Time;U;Umin;Umax;T;Tmin;Tmax;PWM;Mode;OVP;LVP;Ushutdown;Tshutdown;DelayCnt";

    auto slave = std::make_shared<modbus_slave>(9, 48);
    quillet_sim::rtu_pty_bus bus({slave});
    Celvo* serial = add(
        Celvo::create(main, "Cell", log.ctrl(), IF_COM, bus.slave_path(), "", 9, "", "127.0.0.1", 0, false));
    Celvo* gsm = add(Celvo::create(main, "CellGsm", log.ctrl(), IF_TCP_SERVER, "TCP SERVER", "", 9, "",
                                   "127.0.0.1", 0, false));
    attach_module({slave}, 6, gsm);
    std::vector<std::string> columns = sql_columns(fields, states);
    columns.push_back("mode");
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        serve(*slave, 48, fields, states, pass);
        // Mode 13: automatic (0) in pass 0, external control (3) after.
        slave->set_register(13, pass == 0 ? 0 : 3);
        Celvo* dev = pass == 0 ? serial : gsm;
        const stored s = poll_and_read(dev, folder.file(pass == 0 ? "celvo_Cell.csv" : "celvo_CellGsm.csv"),
                                       header, "celvo", columns);
        const auto& csv = s.csv;
        const auto& sql = s.sql;
        check_fields(*dev, fields, csv, sql);
        check_states(states, pass, csv, sql);
        for (const auto& p : page) {
            EXPECT_EQ(p.value_text(*dev), ((p.code >> pass) & 1) ? p.on : p.off);
        }
        EXPECT_EQ(std::string(dev->get_mode_text().utf8_str()),
                  pass == 0 ? "AUTO MODE" : "EXTERNAL CONTROLL MODE");
        EXPECT_EQ(csv.at("Mode"), pass == 0 ? "0" : "3");
        EXPECT_EQ(sql.at("mode"), pass == 0 ? "0" : "3");
    }
    EXPECT_FALSE(log_has("MODBUS ERROR")) << log_text();
    EXPECT_FALSE(log_has(" with: ")) << log_text();
}
