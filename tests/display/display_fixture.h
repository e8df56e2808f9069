// The real main window with devices from a settings file in a data folder of its own, and helpers to
// give devices records (stored as a poll stores them, or placed in the history at a chosen time),
// select them and save pictures of the window.
#pragma once

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "devices/celvo.h"
#include "devices/tw_device.h"
#include "support/main_window_test.h"
#include "support/screenshot.h"
#include "support/wx_test.h"

namespace display_test {

struct ini_device {
    std::string name;
    int type = DEVICE_TYPE_TW;
    int interface_kind = IF_COM;
    std::string com_port = "/dev/quillet-no-such-port";
    int bus_id = 1;
    std::string dest_ip{};
    int dest_port = 0;
};

// The local date and time of `t`, as a record carries it.
PackedDateTime packed_time(std::time_t t);

using quillet_test::save_window_png;

class DisplayTest : public quillet_test::MainWindowTest {
  protected:
    DisplayTest() : MainWindowTest("display", 40) {}

    void write_ini(const std::vector<ini_device>& devices, int interval_s = 10);
    // Builds the frame and waits for its start-up; with `quiet` the poll timer is stopped afterwards,
    // so only the test gives the devices records.
    void start(bool quiet = true);

    TW_Device* tw(const std::string& name) const;
    Celvo* celvo(const std::string& name) const;
    void select_root();
    // A record stored the way a poll stores it: time-stamped now, CSV line, online, display update.
    void store(TW_Device* dev, const TwRegisterImage& image);
    void store(Celvo* dev, const CelvoRegisterImage& image);
    // A record placed in the history with reception time `t` (nothing else happens).
    static void add_record(TW_Device* dev, TwRegisterImage image, std::time_t t);
    static std::string screenshot_folder() { return quillet_test::screenshot_folder(); }
};

}  // namespace display_test
