// The model of one Celvo cell balancer: its two request chains, answer handling, values and texts,
// parameter writes, history, CSV log and MySQL row.
#pragma once

#include <deque>
#include <memory>

#include "devices/celvo_fields.h"
#include "devices/celvo_register_image.h"
#include "devices/celvo_texts.h"
#include "link/device.h"

class wxTextCtrl;
class wxWindow;

class Celvo : public device {
  public:
    Celvo(wxWindow* main_frame, const wxString& name, wxTextCtrl* log_ctrl, int interface_kind,
          const wxString& com_port, const wxString& gateway_name, int bus_id, const wxString& tcp_id,
          const wxString& dest_ip, int dest_port, bool send_to_server, const link_options& options = {});
    ~Celvo() override;

    // Creates a device for any name but the empty one (logged to `log_ctrl`, gives null). A name that
    // the add and edit dialogs would refuse (met in a settings file) keeps its device; its CSV file
    // takes the name with the characters that cannot stand in a file name replaced, and says so.
    static std::unique_ptr<Celvo> create(wxWindow* main_frame, const wxString& name, wxTextCtrl* log_ctrl,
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
    int get_device_type() override { return DEVICE_TYPE_CELVO; }

    // Renames the device; later stores go to "celvo_" + name + ".csv". A refused name is logged and
    // the device keeps its name (false).
    bool set_name(const wxString& new_name);

    // Writes (skipped silently while the device or its gateway is busy).
    void write_parameters(CelvoRegisterImage parameters);
    void write_serial_number(CelvoRegisterImage parameters);

    // Records, oldest first; the accessors read the newest one (an all-zero one while there is none).
    int get_record_count() const { return static_cast<int>(history.size()); }
    CelvoRegisterImage get_record(int i) const { return record(i); }
    const CelvoRegisterImage& record(int i) const;  // without copying
    const CelvoRegisterImage& newest_record() const;

    uint16_t get_parity() const { return newest(celvo_reg::parity); }
    uint16_t get_stop_bits() const { return newest(celvo_reg::stop_bits); }
    uint16_t get_current_balancer_voltage() const { return newest(celvo_reg::current_balancer_voltage); }
    uint16_t get_ovp_alarm() const { return newest(celvo_reg::ovp_alarm); }
    uint16_t get_lvp_alarm() const { return newest(celvo_reg::lvp_alarm); }
    uint16_t get_ovp_start() const { return newest(celvo_reg::ovp_start); }
    uint16_t get_ovp_stop() const { return newest(celvo_reg::ovp_stop); }
    uint16_t get_lvp_start() const { return newest(celvo_reg::lvp_start); }
    uint16_t get_lvp_stop() const { return newest(celvo_reg::lvp_stop); }
    uint16_t get_shutdown_start_temp() const { return newest(celvo_reg::shutdown_start_temp); }
    uint16_t get_shutdown_stop_temp() const { return newest(celvo_reg::shutdown_stop_temp); }
    uint16_t get_lvp_delay() const { return newest(celvo_reg::lvp_delay); }
    uint16_t get_default_balancer_voltage() const { return newest(celvo_reg::default_balancer_voltage); }
    uint32_t get_baud_rate() const;  // registers 24 (high word) and 25

    float get_u() const { return celvo_voltage(newest(celvo_reg::u)); }
    float get_u_max() const { return celvo_voltage(newest(celvo_reg::u_max)); }
    float get_u_min() const { return celvo_voltage(newest(celvo_reg::u_min)); }
    float get_t() const { return celvo_temperature(newest(celvo_reg::t)); }
    float get_t_max() const { return celvo_temperature(newest(celvo_reg::t_max)); }
    float get_t_min() const { return celvo_temperature(newest(celvo_reg::t_min)); }
    int get_pwm() const { return newest(celvo_reg::pwm); }

    wxString get_u_text() const { return value_text(celvo_value::u); }
    wxString get_u_max_text() const { return value_text(celvo_value::u_max); }
    wxString get_u_min_text() const { return value_text(celvo_value::u_min); }
    wxString get_t_text() const { return value_text(celvo_value::t); }
    wxString get_t_max_text() const { return value_text(celvo_value::t_max); }
    wxString get_t_min_text() const { return value_text(celvo_value::t_min); }
    wxString get_pwm_text() const { return value_text(celvo_value::pwm); }
    wxString get_delay_counter_text() const { return value_text(celvo_value::delay_counter); }
    wxString get_timestamp_text() const { return value_text(celvo_value::received); }
    wxString get_time_text() const { return value_text(celvo_value::received_time); }
    wxString get_u_shutdown_text() const { return value_text(celvo_value::u_shutdown); }
    wxString get_t_shutdown_text() const { return value_text(celvo_value::t_shutdown); }
    wxString get_ovp_text() const { return value_text(celvo_value::ovp); }
    wxString get_lvp_text() const { return value_text(celvo_value::lvp); }
    wxString get_mode_text() const { return value_text(celvo_value::mode); }
    wxString get_date_text() const;
    // The parameter dialog's texts.
    wxString get_hardware_id_text() const;
    wxString get_slave_address_text() const;
    wxString get_firmware_text() const;

    CelvoRegisterImage image;
    std::deque<CelvoRegisterImage> history;  // deque: the oldest record goes in O(1)
    void (Celvo::*next_step)() = nullptr;

  private:
    void drop_next_step() override { next_step = nullptr; }
    void run_next_step();
    void write_log_record();
    void load_csv_file();
    uint16_t newest(int reg) const { return newest_record().reg[reg]; }
    // A value text of the newest record, read through the field table.
    wxString value_text(celvo_value v) const;
};
