// A small concrete device for link tests and benchmarks: it handles answers the way the device
// models do (forward for remote requesters, skip after a user command, store function 3 answers,
// pass answers on to the device behind a gateway) and records what it parsed.
#pragma once

#include <functional>
#include <vector>

#include "link/device.h"

namespace quillet_sim {

class sim_device : public device {
  public:
    // `port` is the serial device path for IF_COM; the converter's address is dest_ip:dest_port.
    sim_device(wxWindow* main, wxTextCtrl* log, const wxString& device_name, int kind, const wxString& port,
               int bus, const wxString& dest_ip = "127.0.0.1", int dest_port = 0,
               const link_options& options = {});
    ~sim_device() override;

    void parse_rtu_frame(const unsigned char* frame, unsigned char length) override;
    void parse_tcp_frame(const unsigned char* frame, int length) override;
    void request_autopoll() override;
    void request_parameters() override;
    void save_data() override;
    wxString get_device_id() override { return "01 02 03 04 05 06 07 08 09 0A 0B"; }
    int get_device_type() override { return type; }

    int type = DEVICE_TYPE_CELVO;  // a balancer never opens the Orvex Server link
    std::vector<uint16_t> image = std::vector<uint16_t>(1024, 0);
    std::function<void()> next_step;  // run after every parsed answer, as the models' chains do
    std::vector<std::vector<unsigned char>> parsed;  // every answer handed to the parsers
    int saved = 0;                                   // records saved by save_data
    int poll_count = 4;                              // registers read by request_autopoll

  private:
    void drop_next_step() override { next_step = nullptr; }
    void dispatch(const unsigned char* pdu, int length);
    void run_next_step();
};

}  // namespace quillet_sim
