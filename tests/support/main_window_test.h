// The real main window under test: a data folder of its own (XDG_DATA_HOME), a "default.ini" written
// before start-up, free ports for the GSM server and the devices' own servers, and helpers to drive
// menus and read the log. The fixtures of the window's test folders build on it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "mainwindow/tarnwell_frame.h"
#include "support/files.h"

namespace quillet_test {

// One device group of a settings file. Every member has an initializer, so a group may name only
// its first fields.
struct ini_device {
    std::string name{};
    int type = DEVICE_TYPE_TW;
    int interface_kind = IF_COM;
    std::string com_port{};
    int bus_id = 100;
    std::string tcp_id{};
    std::string dest_ip{};
    std::string gateway{};
    int dest_port = 0;
    bool send_to_server = false;
};

struct ini_file {
    std::string server_port;  // empty: the test's own free port (the default one is shared by all)
    std::string interval = "10";
    std::vector<ini_device> devices;
    std::string device_count;  // empty: the number of devices
    std::string mysql;         // the whole MYSQL group's lines, empty: none
    std::string more_groups;   // further groups as they stand in the file, after MYSQL
    std::string text() const;
};

class MainWindowTest : public ::testing::Test {
  protected:
    // `name` tells the data folders of the test folders apart; `device_ports` ports from base_port
    // on are kept free for the devices' own servers.
    MainWindowTest(std::string name, int device_ports);

    void SetUp() override;
    void TearDown() override;

    std::string data_path() const { return data_root + "/quillet/"; }
    std::string ini_path() const { return data_path() + "default.ini"; }
    void write_ini(const ini_file& ini);
    // Builds and shows the frame; its start-up step runs later, from its timer.
    void open_frame();
    // Deletes the frame (its destructor is the shut-down).
    void stop();

    std::string log() const;
    bool log_has(const std::string& text) const { return log().find(text) != std::string::npos; }
    size_t log_count(const std::string& text) const { return count_of(log(), text); }
    // A menu command, as the menu or its accelerator sends it.
    void menu(long id);
    device* find_device(const std::string& name) const;
    // Selects the device's node in the tree.
    void select(device* dev);

    std::string data_root;
    int gsm_port = 0;
    int base_port = 0;  // the devices' own server ports start here
    // What open_frame builds the frame with: the program's values, but the devices' own server ports
    // from base_port on. A test may change them before it opens the frame.
    frame_options options;
    tarnwellFrame* frame = nullptr;

  private:
    const std::string name_;
    const int device_ports_;
    std::unique_ptr<temp_folder> folder_;
};

}  // namespace quillet_test
