// Shared set-up of the link tests: a communication log, a main window that counts display
// refreshes, and a fresh port block for the per-device servers.
#pragma once

#include <gtest/gtest.h>
#include <wx/frame.h>
#include <wx/textctrl.h>

#include <functional>
#include <memory>
#include <string>

#include "link/device.h"
#include "sim/modbus_slave_sim.h"
#include "sim/sim_device.h"
#include "support/files.h"
#include "support/ports.h"
#include "support/wx_test.h"

namespace quillet_test {

// A log that lets a test act at the moment a text is written to it.
class hooked_log : public wxTextCtrl {
  public:
    explicit hooked_log(wxWindow* parent)
        : wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE) {}
    void AppendText(const wxString& text) override {
        wxTextCtrl::AppendText(text);
        if (on_append) {
            on_append(text);
        }
    }
    std::function<void(const wxString&)> on_append;
};

class LinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        main = new wxFrame(nullptr, wxID_ANY, "main");
        log = new wxTextCtrl(main, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, wxTE_MULTILINE);
        main->Bind(EVT_QUILLET_UPDATE_DISPLAY, [this](wxCommandEvent& e) {
            ++display_updates;
            if (e.GetInt() == 1) {
                ++forced_updates;
            }
        });
        base_port = take_device_ports(8);
        ASSERT_GT(base_port, 0);
    }
    void TearDown() override {
        devices.clear();
        main->Destroy();
        run_events_for(10);
    }

    quillet_sim::sim_device* make_device(const wxString& name, int kind, const wxString& port, int bus,
                                         int dest_port = 0, const link_options& options = {}) {
        devices.push_back(std::make_unique<quillet_sim::sim_device>(main, log, name, kind, port, bus,
                                                                    "127.0.0.1", dest_port, options));
        return devices.back().get();
    }

    // A slave whose registers 0 to 199 hold `first` plus their address.
    static std::shared_ptr<quillet_sim::modbus_slave> counting_slave(uint8_t unit, uint16_t first) {
        auto s = std::make_shared<quillet_sim::modbus_slave>(unit);
        for (uint16_t r = 0; r < 200; ++r) {
            s->set_register(r, static_cast<uint16_t>(first + r));
        }
        return s;
    }

    std::string log_text() const { return std::string(log->GetValue().utf8_str()); }
    bool log_has(const std::string& text) const { return log_text().find(text) != std::string::npos; }
    size_t log_count(const std::string& text) const { return count_of(log_text(), text); }

    wxFrame* main = nullptr;
    wxTextCtrl* log = nullptr;
    int display_updates = 0;
    int forced_updates = 0;
    int base_port = 0;
    std::vector<std::unique_ptr<quillet_sim::sim_device>> devices;
};

}  // namespace quillet_test
