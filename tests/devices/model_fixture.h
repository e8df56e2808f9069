// Device models against the simulators: a main window that counts display refreshes, a log, a data
// folder of its own, free server ports, and a GSM listening server for devices on GSM links.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "device_fixture.h"
#include "devices/device_globals.h"
#include "link/device.h"
#include "sim/gsm_listener.h"
#include "sim/modbus_slave_sim.h"
#include "support/files.h"
#include "support/ports.h"
#include "support/wx_test.h"

namespace device_test {

// Each test gets a frame that counts display refreshes, a range of ports of its own and, on
// demand, a GSM listener; devices and modules added through it are owned here and torn down in a
// fixed order.
class ModelTest : public ::testing::Test {
  protected:
    // Every display refresh event sent to the main frame is counted; those whose integer is 1 are
    // also counted as forced.
    void SetUp() override {
        main = new wxFrame(nullptr, wxID_ANY, "main");
        main->Bind(EVT_QUILLET_UPDATE_DISPLAY, [this](wxCommandEvent& e) {
            ++display_updates;
            forced_updates += e.GetInt() == 1;
        });
        // Ten consecutive ports are reserved from base_port; the GSM listener takes the last,
        // base_port + 9.
        base_port = quillet_test::take_device_ports(10);
        ASSERT_GT(base_port, 0);
    }
    // Each device is forgotten by the listener before the devices are destroyed, then the modules
    // and the listener go; the frame is destroyed last, and events run for 10 ms so that its
    // deferred destruction happens.
    void TearDown() override {
        for (auto& d : devices) {
            if (listener) {
                listener->forget(d.get());
            }
        }
        devices.clear();
        modules.clear();
        listener.reset();
        g_current_device = nullptr;
        main->Destroy();
        quillet_test::run_events_for(10);
    }

    // The fixture owns the device until TearDown; the returned pointer stays valid until then.
    template <class Model>
    Model* add(std::unique_ptr<Model> dev) {
        Model* raw = dev.get();
        devices.push_back(std::move(dev));
        return raw;
    }

    // Starts a GSM module with `slaves` and gives its socket to `owner`.
    void attach_module(quillet_sim::slave_list slaves, uint8_t seed, device* owner) {
        // The listener is made on the first call only and shared by every module of the test.
        if (!listener) {
            listener = std::make_unique<quillet_sim::gsm_listener>(base_port + 9);
            ASSERT_TRUE(listener->ok());
        }
        const quillet_sim::bytes id = quillet_sim::gsm_id(seed);
        modules.push_back(std::make_unique<quillet_sim::gsm_module>(slaves, base_port + 9, id));
        const std::string text = quillet_sim::gsm_id_text(id);
        // The module connects on its own; this waits up to 5 s for its socket under the id text.
        // An ASSERT here leaves only this helper, so callers check HasFailure afterwards.
        ASSERT_TRUE(quillet_test::wait_until([&] { return listener->module_socket(text) != nullptr; }, 5000));
        ASSERT_TRUE(listener->attach(text, owner));
    }

    std::string log_text() const { return std::string(log.text().utf8_str()); }
    bool log_has(const std::string& text) const { return log_text().find(text) != std::string::npos; }
    size_t log_count(const std::string& text) const { return quillet_test::count_of(log_text(), text); }

    data_folder folder;
    log_window log;
    wxFrame* main = nullptr;
    int display_updates = 0;
    int forced_updates = 0;
    int base_port = 0;
    std::vector<std::unique_ptr<device>> devices;
    std::unique_ptr<quillet_sim::gsm_listener> listener;
    std::vector<std::unique_ptr<quillet_sim::gsm_module>> modules;
};

}  // namespace device_test
