// The main window with simulated devices, for driving its menu commands: a data folder of its own
// (XDG_DATA_HOME), a "default.ini" written before start-up, free ports for the GSM server and the
// devices' own servers.
#pragma once

#include <gtest/gtest.h>
#include <wx/testing.h>

#include <functional>
#include <string>
#include <vector>

#include "mainwindow/tarnwell_frame.h"
#include "sim/modbus_slave_sim.h"
#include "support/wx_test.h"

namespace commands_test {

struct ini_device {
    std::string name;
    int type = DEVICE_TYPE_TW;
    int interface_kind = IF_COM;
    std::string com_port;
    int bus_id = 100;
    std::string tcp_id;
};

// Answers the modal run of a dialog of type T by running `action` on it.
template <class T>
class ExpectModalDo : public wxExpectModalBase<T, ExpectModalDo<T>> {
  public:
    explicit ExpectModalDo(std::function<int(T*)> action) : action_(std::move(action)) {}

  protected:
    int OnInvoked(T* dialog) const override { return action_(dialog); }

  private:
    std::function<int(T*)> action_;
};

// Sends a "Message" box's text to `seen` and answers it with OK.
ExpectModalDo<wxMessageDialog> expect_message(wxString& seen);

class CommandsTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::string ini_path() const { return data_root + "/quillet/default.ini"; }
    // Writes the settings file and starts the window; returns once the start-up step has run.
    void start(const std::vector<ini_device>& devices, int interval_s = 10);
    void stop();

    std::string log() const;
    bool log_has(const std::string& text) const { return log().find(text) != std::string::npos; }
    size_t log_count(const std::string& text) const;
    // A menu command, as the menu or its accelerator sends it.
    void menu(long id);
    device* find_device(const std::string& name) const;
    void select(device* dev);

    // Records, while it lives, whether the poll timer ever ran during a wait for idle devices and
    // whether a wait happened at all.
    class poll_watch {
      public:
        explicit poll_watch(tarnwellFrame* frame);
        ~poll_watch();
        bool waited = false;
        bool ran_during_wait = false;

      private:
        tarnwellFrame* frame_;
        wxTimer probe_;
    };

    std::string data_root;
    int gsm_port = 0;
    int base_port = 0;
    tarnwellFrame* frame = nullptr;
};

}  // namespace commands_test
