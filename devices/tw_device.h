// The model of one Tarnwell charge controller: poll chains, answer handling, value texts, writes,
// history, events, CSV log and MySQL rows.
#pragma once

#include <deque>
#include <memory>

#include "devices/tw_fields.h"
#include "devices/tw_register_image.h"
#include "link/device.h"

class wxTextCtrl;
class wxWindow;

class TW_Device : public device {
  public:
    TW_Device(wxWindow* main_frame, const wxString& name, wxTextCtrl* log_ctrl, int interface_kind,
              const wxString& com_port, const wxString& gateway_name, int bus_id, const wxString& tcp_id,
              const wxString& dest_ip, int dest_port, bool send_to_server, const link_options& options = {});
    ~TW_Device() override;

    // Creates a device for any name but the empty one (logged to `log_ctrl`, gives null). A name that
    // the add and edit dialogs would refuse (met in a settings file) keeps its device; its CSV file
    // takes the name with the characters that cannot stand in a file name replaced, and says so.
    static std::unique_ptr<TW_Device> create(wxWindow* main_frame, const wxString& name, wxTextCtrl* log_ctrl,
                                             int interface_kind, const wxString& com_port,
                                             const wxString& gateway_name, int bus_id, const wxString& tcp_id,
                                             const wxString& dest_ip, int dest_port, bool send_to_server,
                                             const link_options& options = {});

    void parse_rtu_frame(const unsigned char* frame, unsigned char length) override;
    void parse_tcp_frame(const unsigned char* frame, int length) override;
    void request_autopoll() override;
    void request_parameters() override;
    void save_data() override;
    wxString get_device_id() override;
    int get_device_type() override { return DEVICE_TYPE_TW; }

    // Renames the device; later stores go to "tw_" + name + ".csv". A refused name is logged and the
    // device keeps its name (false).
    bool set_name(const wxString& new_name);

    // Writes (each skipped silently while the device or its gateway is busy). The command codes are in
    // tw_commands.h, the blocks in tw_reg::parameter_blocks.
    void write_command(int code);
    void write_battery_type(int type);
    void write_parameter_block1(TwRegisterImage parameters);
    void write_parameter_block2();
    void write_parameter_block3();
    void write_parameter_block4();

    // Records, oldest first. The accessors below all read the newest record; with no record they read
    // an all-zero one.
    int get_record_count() const { return static_cast<int>(history.size()); }
    TwRegisterImage get_record(int i) const { return record(i); }
    // Without copying, for the display and the charts.
    const TwRegisterImage& record(int i) const;
    const TwRegisterImage& newest_record() const;
    int get_event_count() const { return static_cast<int>(events.size()); }
    TwEventEntry get_event(int i) const;  // an empty entry for an index out of range

    float get_u_bat() const { return real_value(tw_value::u_bat); }
    float get_u_in() const { return real_value(tw_value::u_in); }
    float get_i_in() const { return real_value(tw_value::i_in); }
    float get_i_out() const { return real_value(tw_value::i_out); }
    float get_u_float() const { return real_value(tw_value::u_float); }
    float get_u_cutoff() const { return real_value(tw_value::u_cutoff); }
    float get_input1() const { return real_value(tw_value::input, 0); }
    float get_input2() const { return real_value(tw_value::input, 1); }
    float get_input3() const { return real_value(tw_value::input, 2); }
    float get_input4() const { return real_value(tw_value::input, 3); }
    double get_cell_voltage(unsigned char cell) const;  // 0 for a cell index above 15
    int get_battery_type() const;

    wxString get_input1_text() const { return value_text(tw_value::input, 0); }
    wxString get_input2_text() const { return value_text(tw_value::input, 1); }
    wxString get_input3_text() const { return value_text(tw_value::input, 2); }
    wxString get_input4_text() const { return value_text(tw_value::input, 3); }
    wxString get_i_limit_bat_text() const { return value_text(tw_value::i_limit_bat); }
    wxString get_u_absorption_text() const { return value_text(tw_value::u_absorption); }
    wxString get_u_absorption_exit_text() const { return value_text(tw_value::u_absorption_exit); }
    wxString get_u_float_text() const { return value_text(tw_value::u_float); }
    wxString get_u_float_exit_text() const { return value_text(tw_value::u_float_exit); }
    wxString get_u_equalize_text() const { return value_text(tw_value::u_equalize); }
    wxString get_u_cutoff_text() const { return value_text(tw_value::u_cutoff); }
    wxString get_u_cutoff_recovery_text() const { return value_text(tw_value::u_cutoff_recovery); }
    wxString get_mpp_pwm_text() const { return value_text(tw_value::mpp_pwm); }
    wxString get_pwm_text() const { return value_text(tw_value::pwm); }
    wxString get_bat_temp_text() const { return value_text(tw_value::bat_temp); }
    wxString get_u_bat_text() const { return value_text(tw_value::u_bat); }
    wxString get_u_in_text() const { return value_text(tw_value::u_in); }
    wxString get_i_in_text() const { return value_text(tw_value::i_in); }
    wxString get_i_out_text() const { return value_text(tw_value::i_out); }
    wxString get_i_bat_text() const { return value_text(tw_value::i_bat); }
    wxString get_gps_longitude_text() const { return value_text(tw_value::gps_longitude); }
    wxString get_gps_latitude_text() const { return value_text(tw_value::gps_latitude); }
    wxString get_gps_altitude_text() const { return value_text(tw_value::gps_altitude); }
    wxString get_ah_counter_text() const { return value_text(tw_value::ah_counter); }
    wxString get_p_in_act_text() const { return value_text(tw_value::p_in_act); }
    wxString get_p_out_act_text() const { return value_text(tw_value::p_out_act); }
    wxString get_p_in_last_day_text() const { return value_text(tw_value::p_in_last_day); }
    wxString get_p_out_last_day_text() const { return value_text(tw_value::p_out_last_day); }
    wxString get_p_in_total_text() const { return value_text(tw_value::p_in_total); }
    wxString get_p_out_total_text() const { return value_text(tw_value::p_out_total); }
    wxString get_charger_mode_text() const { return value_text(tw_value::charger_mode); }
    wxString get_output_state_text() const { return value_text(tw_value::output_state); }
    wxString get_timestamp_text() const;
    wxString get_date_text() const { return value_text(tw_value::date); }
    wxString get_time_text() const { return value_text(tw_value::time); }
    wxString get_cell_voltage_text(unsigned char cell) const;
    wxString get_station_id_text() const { return value_text(tw_value::station_id); }

    TwRegisterImage image;
    TwRegisterImage write_image;
    std::deque<TwRegisterImage> history;  // deque: the oldest record goes in O(1)
    std::deque<TwEventEntry> events;
    int last_logged_event = -1;
    void (TW_Device::*next_step)() = nullptr;

    // The chain steps behind the two heads.
    void request_autopoll_part2();
    void request_parameters_part2();
    void request_parameters_part3();

  private:
    void read_step(const char* text, uint16_t first, uint16_t count, void (TW_Device::*then)());
    void run_next_step();
    void take_new_events();
    void write_log_record();
    void load_csv_file();
    void drop_next_step() override { next_step = nullptr; }
    // Parameter block `index` (0-3) of `write_image`.
    void write_block(int index);
    // A value of the newest record, read through the field table.
    wxString value_text(tw_value v, int index = 0) const;
    float real_value(tw_value v, int index = 0) const;
};
