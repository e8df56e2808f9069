#include "display_fixture.h"

#include <dlfcn.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "support/ports.h"

namespace display_test {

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

bool save_window_png(wxWindow* window, const std::string& path) {
    using surface_create_fn = void* (*)(int, int, int);
    using create_fn = void* (*)(void*);
    using draw_fn = void (*)(void*, void*);
    using destroy_fn = void (*)(void*);
    using write_png_fn = int (*)(void*, const char*);
    const auto surface_create =
        reinterpret_cast<surface_create_fn>(dlsym(RTLD_DEFAULT, "cairo_image_surface_create"));
    const auto create = reinterpret_cast<create_fn>(dlsym(RTLD_DEFAULT, "cairo_create"));
    const auto draw = reinterpret_cast<draw_fn>(dlsym(RTLD_DEFAULT, "gtk_widget_draw"));
    const auto destroy = reinterpret_cast<destroy_fn>(dlsym(RTLD_DEFAULT, "cairo_destroy"));
    const auto surface_destroy = reinterpret_cast<destroy_fn>(dlsym(RTLD_DEFAULT, "cairo_surface_destroy"));
    const auto write_png = reinterpret_cast<write_png_fn>(dlsym(RTLD_DEFAULT, "cairo_surface_write_to_png"));
    if (!surface_create || !create || !draw || !destroy || !surface_destroy || !write_png) {
        return false;
    }
    const wxSize size = window->GetSize();
    void* surface = surface_create(0, size.x, size.y);  // CAIRO_FORMAT_ARGB32
    void* cr = create(surface);
    draw(window->GetHandle(), cr);
    destroy(cr);
    const bool ok = write_png(surface, path.c_str()) == 0;
    surface_destroy(surface);
    return ok;
}

void DisplayTest::SetUp() {
    char templ[] = "/tmp/quillet-display.XXXXXX";
    const char* made = ::mkdtemp(templ);
    ASSERT_NE(made, nullptr);
    data_root = made;
    ::setenv("XDG_DATA_HOME", data_root.c_str(), 1);
    gsm_port = quillet_test::free_port_block(1);
    base_port = quillet_test::free_port_block(40);
    ASSERT_GT(gsm_port, 0);
    ASSERT_GT(base_port, 0);
    ::setenv("QUILLET_TEST_FIRST_DEVICE_PORT", std::to_string(base_port).c_str(), 1);
}

void DisplayTest::TearDown() {
    stop();
    std::error_code ignored;
    std::filesystem::remove_all(data_root, ignored);
}

void DisplayTest::write_ini(const std::vector<ini_device>& devices, int interval_s) {
    std::ostringstream out;
    out << "[SERVER]\nPORT=" << gsm_port << "\n[COMMUNICATION]\nINTERVALL=" << interval_s
        << "\n[DEVICES]\nDEVICE_COUNT=" << devices.size() << "\n";
    for (size_t n = 0; n < devices.size(); ++n) {
        const ini_device& d = devices[n];
        out << "[DEVICE" << n << "]\nNAME=" << d.name << "\nTYPE=" << d.type
            << "\nINTERFACE=" << d.interface_kind << "\nCOM=" << d.com_port << "\nBUS_ID=" << d.bus_id
            << "\nTCP_ID=\nDEST_IP_ADRESS=" << d.dest_ip << "\nGATEWAY=\nDEST_PORT=" << d.dest_port
            << "\nSEND_DATA_TO_ORVEX_SERVER=0\n";
    }
    std::filesystem::create_directories(data_path());
    std::ofstream(data_path() + "default.ini", std::ios::trunc) << out.str();
}

void DisplayTest::start(bool quiet) {
    frame = new tarnwellFrame(nullptr, -1);
    g_next_remote_port = base_port;
    frame->Show();
    ASSERT_TRUE(quillet_test::wait_until([&] { return frame->startup_done; }, 30000));
    if (quiet) {
        frame->poll_timer.Stop();
    }
}

void DisplayTest::stop() {
    if (!frame) {
        return;
    }
    delete frame;
    frame = nullptr;
    quillet_test::run_events_for(20);
}

TW_Device* DisplayTest::tw(const std::string& name) const {
    for (const auto& dev : g_device_list) {
        if (dev->get_name() == wxString::FromUTF8(name.c_str())) {
            return dynamic_cast<TW_Device*>(dev.get());
        }
    }
    return nullptr;
}

Celvo* DisplayTest::celvo(const std::string& name) const {
    for (const auto& dev : g_device_list) {
        if (dev->get_name() == wxString::FromUTF8(name.c_str())) {
            return dynamic_cast<Celvo*>(dev.get());
        }
    }
    return nullptr;
}

void DisplayTest::select(device* dev) {
    frame->device_tree->SelectItem(dev->get_tree_item());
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

void DisplayTest::add_record(TW_Device* dev, TwRegisterImage image, std::time_t t) {
    image.set_reception_time(packed_time(t));
    dev->history.push_back(image);
    while (dev->history.size() > 1000) {
        dev->history.pop_front();
    }
}

std::string DisplayTest::screenshot_folder() const {
    const std::string folder = std::string(QUILLET_BINARY_DIR) + "/screenshots";
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace display_test
