/*
 * Sets up and tears down the main-window fixture. SetUp gives each test its own data folder and
 * ports, and write_ini renders an ini_file into default.ini there. open_frame builds the frame
 * with options. The helpers drive the frame's menus and tree and read its log through frame, so
 * they need open_frame first.
 */
#include "support/main_window_test.h"

#include <wx/textctrl.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/ports.h"
#include "support/wx_test.h"

namespace quillet_test {

std::string ini_file::text() const {
    std::ostringstream out;
    // An explicit device_count may differ from the number of device groups written.
    out << "[SERVER]\nPORT=" << server_port << "\n[COMMUNICATION]\nINTERVALL=" << interval
        << "\n[DEVICES]\nDEVICE_COUNT="
        << (device_count.empty() ? std::to_string(devices.size()) : device_count) << "\n";
    if (!mysql.empty()) {
        out << "[MYSQL]\n" << mysql;
    }
    out << more_groups;
    for (size_t n = 0; n < devices.size(); ++n) {
        const ini_device& d = devices[n];
        // Groups are numbered from DEVICE0 in the order of devices.
        out << "[DEVICE" << n << "]\nNAME=" << d.name << "\nTYPE=" << d.type
            << "\nINTERFACE=" << d.interface_kind << "\nCOM=" << d.com_port << "\nBUS_ID=" << d.bus_id
            << "\nTCP_ID=" << d.tcp_id << "\nDEST_IP_ADRESS=" << d.dest_ip << "\nGATEWAY=" << d.gateway
            << "\nDEST_PORT=" << d.dest_port << "\nSEND_DATA_TO_ORVEX_SERVER=" << (d.send_to_server ? 1 : 0)
            << "\n";
    }
    return out.str();
}

MainWindowTest::MainWindowTest(std::string name, int device_ports)
    : name_(std::move(name)), device_ports_(device_ports) {}

void MainWindowTest::SetUp() {
    folder_ = std::make_unique<temp_folder>(name_);
    ASSERT_FALSE(folder_->path().empty());
    // XDG_DATA_HOME is pointed at this folder, and data_path() lies inside it, so the window's
    // files stay in the test's own folder.
    data_root = folder_->path();
    ::setenv("XDG_DATA_HOME", data_root.c_str(), 1);
    gsm_port = free_port_block(1);
    base_port = free_port_block(device_ports_);
    ASSERT_GT(gsm_port, 0);
    ASSERT_GT(base_port, 0);
    options.first_device_port = base_port;
}

void MainWindowTest::TearDown() {
    stop();
    // The frame is deleted before its data folder is removed.
    folder_.reset();
}

void MainWindowTest::write_ini(const ini_file& ini) {
    std::filesystem::create_directories(data_path());
    ini_file own = ini;
    // The server port is filled in only in the copy, so the caller's ini_file stays unchanged.
    if (own.server_port.empty()) {
        own.server_port = std::to_string(gsm_port);
    }
    write_file(ini_path(), own.text());
}

void MainWindowTest::open_frame() {
    frame = new tarnwellFrame(nullptr, -1, options);
    frame->Show();
}

void MainWindowTest::stop() {
    if (!frame) {
        return;
    }
    delete frame;
    frame = nullptr;
    // Lets events still queued after the deletion run before the test goes on.
    run_events_for(20);
}

std::string MainWindowTest::log() const {
    return std::string(frame->communication_log->GetValue().utf8_str());
}

void MainWindowTest::menu(long id) {
    wxCommandEvent event(wxEVT_MENU, id);
    event.SetEventObject(frame);
    frame->ProcessWindowEvent(event);
}

device* MainWindowTest::find_device(const std::string& name) const {
    for (const auto& dev : g_device_list) {
        // The first device whose name matches wins; nullptr is returned when none does.
        if (dev->get_name() == wxString::FromUTF8(name.c_str())) {
            return dev.get();
        }
    }
    return nullptr;
}

void MainWindowTest::select(device* dev) {
    frame->device_tree->SelectItem(dev->get_tree_item());
}

}  // namespace quillet_test
