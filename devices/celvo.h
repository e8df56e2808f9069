// The model of one Celvo cell balancer: its two request chains, answer handling, values and texts,
// parameter writes, history, CSV log and MySQL row.
#pragma once

#include <deque>
#include <memory>

#include "devices/celvo_register_image.h"
#include "link/device.h"

class wxTextCtrl;
class wxWindow;

class Celvo : public device {
  public:
    Celvo(wxWindow* main_frame, const wxString& name, wxTextCtrl* log_ctrl, int interface_kind,
          const wxString& com_port, const wxString& gateway_name, int bus_id, const wxString& tcp_id,
          const wxString& dest_ip, int dest_port, bool send_to_server);
    ~Celvo() override;

    // Creates a device for any name but the empty one (logged to `log_ctrl`, gives null). A name that
    // the add and edit dialogs would refuse (met in a settings file) keeps its device; its CSV file
    // takes the name with the characters that cannot stand in a file name replaced, and says so.
    static std::unique_ptr<Celvo> create(wxWindow* main_frame, const wxString& name, wxTextCtrl* log_ctrl,
                                         int interface_kind, const wxString& com_port,
                                         const wxString& gateway_name, int bus_id, const wxString& tcp_id,
                                         const wxString& dest_ip, int dest_port, bool send_to_server);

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

    uint32_t get_baud_rate() const;
    uint16_t get_parity() const;
    uint16_t get_stop_bits() const;
    uint16_t get_current_balancer_voltage() const;
    uint16_t get_ovp_alarm() const;
    uint16_t get_lvp_alarm() const;
    uint16_t get_ovp_start() const;
    uint16_t get_ovp_stop() const;
    uint16_t get_lvp_start() const;
    uint16_t get_lvp_stop() const;
    uint16_t get_shutdown_start_temp() const;
    uint16_t get_shutdown_stop_temp() const;
    uint16_t get_lvp_delay() const;
    uint16_t get_default_balancer_voltage() const;

    float get_u() const;
    float get_u_max() const;
    float get_u_min() const;
    float get_t() const;
    float get_t_max() const;
    float get_t_min() const;
    int get_pwm() const;

    wxString get_u_text() const;
    wxString get_u_max_text() const;
    wxString get_u_min_text() const;
    wxString get_t_text() const;
    wxString get_t_max_text() const;
    wxString get_t_min_text() const;
    wxString get_pwm_text() const;
    wxString get_delay_counter_text() const;
    wxString get_hardware_id_text() const;
    wxString get_slave_address_text() const;
    wxString get_firmware_text() const;
    wxString get_timestamp_text() const;
    wxString get_date_text() const;
    wxString get_time_text() const;
    wxString get_u_shutdown_text() const;
    wxString get_t_shutdown_text() const;
    wxString get_ovp_text() const;
    wxString get_lvp_text() const;
    wxString get_mode_text() const;

    CelvoRegisterImage image;
    std::deque<CelvoRegisterImage> history;  // deque: the oldest record goes in O(1)
    void (Celvo::*next_step)() = nullptr;

  private:
    void run_next_step();
    void write_log_record();
    void load_csv_file();
    uint16_t newest(int reg) const { return newest_record().reg[reg]; }
};
