// The main window with simulated devices, for driving its menu commands: the shared main-window
// fixture with the devices of a settings file written before start-up.
#pragma once

#include <gtest/gtest.h>
#include <wx/msgdlg.h>

#include <string>
#include <vector>

#include "sim/modbus_slave_sim.h"
#include "support/expect_modal.h"
#include "support/main_window_test.h"
#include "support/wx_test.h"

namespace commands_test {

using quillet_test::ExpectModalDo;
using quillet_test::ini_device;

// Sends a "Message" box's text to `seen` and answers it with OK.
ExpectModalDo<wxMessageDialog> expect_message(wxString& seen);

class CommandsTest : public quillet_test::MainWindowTest {
  protected:
    CommandsTest() : MainWindowTest("commands", 10) {}

    // Writes the settings file and starts the window; returns once the start-up step has run.
    void start(const std::vector<ini_device>& devices, int interval_s = 10);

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
};

}  // namespace commands_test
