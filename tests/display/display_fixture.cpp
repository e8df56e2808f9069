/*
 * Support code for the display tests. write_ini turns a short device list into the settings-file
 * description, and start opens the real frame and waits for its start-up. Records reach a device
 * in one of two ways: store hands the image to the device's own save_data, while add_record pushes
 * it straight into the history with a reception time from packed_time.
 */
#include "display_fixture.h"

#include <stdlib.h>

namespace display_test {

// Uses local fields, not UTC, and keeps the year as years since 2000. For 2026, tm_year is 126,
// which becomes 126 + 1900 - 2000 = 26.
PackedDateTime packed_time(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    PackedDateTime p;
    p.year = static_cast<uint8_t>(local.tm_year + 1900 - 2000);
    p.month = static_cast<uint8_t>(local.tm_mon + 1);
    p.day = static_cast<uint8_t>(local.tm_mday);
    p.hour = static_cast<uint8_t>(local.tm_hour);
    p.minute = static_cast<uint8_t>(local.tm_min);
    p.second = static_cast<uint8_t>(local.tm_sec);
    return p;
}

void DisplayTest::write_ini(const std::vector<ini_device>& devices, int interval_s) {
    quillet_test::ini_file ini;
    ini.server_port = std::to_string(gsm_port);
    ini.interval = std::to_string(interval_s);
    for (const ini_device& d : devices) {
        quillet_test::ini_device group;
        group.name = d.name;
        group.type = d.type;
        group.interface_kind = d.interface_kind;
        group.com_port = d.com_port;
        group.bus_id = d.bus_id;
        group.dest_ip = d.dest_ip;
        group.dest_port = d.dest_port;
        ini.devices.push_back(group);
    }
    MainWindowTest::write_ini(ini);
}

void DisplayTest::start(bool quiet) {
    open_frame();
    // ASSERT in a void function returns early, so a start-up that does not finish within the wait
    // fails the test and leaves the poll timer running.
    ASSERT_TRUE(quillet_test::wait_until([&] { return frame->startup_done; }, 30000));
    if (quiet) {
        frame->poll_timer.Stop();
    }
}

TW_Device* DisplayTest::tw(const std::string& name) const {
    return dynamic_cast<TW_Device*>(find_device(name));
}

Celvo* DisplayTest::celvo(const std::string& name) const {
    return dynamic_cast<Celvo*>(find_device(name));
}

void DisplayTest::select_root() {
    frame->device_tree->SelectItem(g_root_item);
}

void DisplayTest::store(TW_Device* dev, const TwRegisterImage& image) {
    dev->image = image;
    dev->answer_ok = true;
    dev->save_data();
}

void DisplayTest::store(Celvo* dev, const CelvoRegisterImage& image) {
    dev->image = image;
    dev->answer_ok = true;
    dev->save_data();
}

// Sets only the reception time. Trimming from the front keeps at most 1000 entries, so a 1001st
// record drops the oldest one.
void DisplayTest::add_record(TW_Device* dev, TwRegisterImage image, std::time_t t) {
    image.set_reception_time(packed_time(t));
    dev->history.push_back(image);
    while (dev->history.size() > 1000) {
        dev->history.pop_front();
    }
}

}  // namespace display_test
