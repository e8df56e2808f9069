// Pictures of every notebook page of both device kinds, filled with simulator data and a day of
// history, saved under <build>/screenshots for a person to look at (not compared).
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <cmath>
#include <fstream>

#include "devices/tw_csv.h"
#include "display_fixture.h"
#include "mainwindow/xydynamictimedataset.h"
#include "sim/celvo_sim.h"
#include "sim/modbus_slave_sim.h"
#include "sim/tw_sim.h"

namespace display_test {
namespace {

// A day of a solar site every 90 s: the sun from 6 to 20 o'clock, the battery charging by day and
// feeding the load at night, cells drifting apart a little.
TwRegisterImage day_record(const TwRegisterImage& base, std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    const double hour = local.tm_hour + local.tm_min / 60.0;
    const double sun = hour > 6 && hour < 20 ? std::sin((hour - 6) / 14 * M_PI) : 0.0;
    TwRegisterImage r = base;
    r.set_real(tw_reg::u_in, static_cast<float>(sun > 0 ? 17 + 19 * sun : 0.4));
    r.set_real(tw_reg::i_in, static_cast<float>(14 * sun));
    r.set_real(tw_reg::i_bat, static_cast<float>(14 * sun - 3.2));
    r.set_real(tw_reg::u_bat, static_cast<float>(12.2 + 1.6 * sun + 0.05 * std::sin(hour)));
    for (int k = 0; k < 16; ++k) {
        r.reg[tw_reg::cell_first + tw_reg::cell_stride * k] =
            static_cast<uint16_t>(3200 + 180 * sun + 6 * k + 10 * std::sin(hour + k));
    }
    return r;
}

void write_history_csv(const std::string& path, std::time_t now) {
    std::ofstream out(path, std::ios::trunc);
    out << tw_csv_header() << "\n";
    const TwRegisterImage base = quillet_sim::tw_sample_image();
    const uint16_t event_codes[] = {16, 29, 26, 5, 6, 8, 4, 1, 2, 48, 11, 37};
    for (int i = 0; i < 960; ++i) {
        const std::time_t t = now - 86400 + 90 * i;
        TwRegisterImage r = day_record(base, t);
        r.set_reception_time(packed_time(t));
        std::string line = tw_csv_record_line(r);
        if (i % 80 == 5) {
            TwEventEntry e;
            e.time = packed_time(t - 30);
            e.code = event_codes[(i / 80) % std::size(event_codes)];
            line += ";" + tw_csv_event_field(e);
        }
        out << line << "\n";
    }
}

TEST_F(DisplayTest, ScreenshotsOfEveryPageOfBothDeviceKinds) {
    quillet_sim::rtu_tcp_converter converter(
        {quillet_sim::make_tw_slave(10, day_record(quillet_sim::tw_sample_image(), std::time(nullptr))),
         quillet_sim::make_celvo_slave(20)});
    write_ini(
        {{"Roof", DEVICE_TYPE_TW, IF_TCP_CLIENT, "TCP CLIENT", 10, "127.0.0.1", converter.port()},
         {"Cell A", DEVICE_TYPE_CELVO, IF_TCP_CLIENT, "TCP CLIENT", 20, "127.0.0.1", converter.port()}});
    write_history_csv(data_path() + "tw_Roof.csv", std::time(nullptr) - 60);
    start();
    TW_Device* roof = tw("Roof");
    Celvo* cell = celvo("Cell A");
    ASSERT_TRUE(roof && cell);
    ASSERT_TRUE(quillet_test::wait_until([&] { return roof->is_online() && cell->is_online(); }, 20000));

    const std::string folder = screenshot_folder();
    select(roof);
    quillet_test::run_events_for(200);
    // The polled record on the pages, the day from the CSV file in the charts, its events in the log.
    EXPECT_EQ(frame->status_label->GetLabel(), "DEVICE ONLINE");
    EXPECT_TRUE(frame->last_update_label->GetLabel().EndsWith(" records: 961"));
    EXPECT_EQ(frame->txt_ubat->GetValue(), roof->get_u_bat_text());
    EXPECT_EQ(frame->textctrl_communication_error->GetValue(), "ACTIVE (ERROR: 3)");
    EXPECT_GT(frame->cell_series[0]->GetCount(), 900u);
    EXPECT_EQ(frame->cell_series[0]->GetCount(), frame->ubat_serie->GetCount());
    EXPECT_EQ(frame->station_log->GetNumberOfLines(), 15);  // 14 events and the empty last line
    for (size_t page = 0; page < frame->tarnwell_notebook->GetPageCount(); ++page) {
        frame->tarnwell_notebook->SetSelection(page);
        quillet_test::run_events_for(200);
        std::string text(frame->tarnwell_notebook->GetPageText(page).utf8_str());
        for (char& c : text) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        EXPECT_TRUE(save_window_png(
            frame, folder + "/charge_controller_" + std::to_string(page + 1) + "_" + text + ".png"));
    }

    select(cell);
    quillet_test::run_events_for(200);
    EXPECT_EQ(frame->textctrl_cell_voltage->GetValue(), "3.30");
    for (size_t page = 0; page < frame->celvo_notebook->GetPageCount(); ++page) {
        frame->celvo_notebook->SetSelection(page);
        quillet_test::run_events_for(200);
        std::string text(frame->celvo_notebook->GetPageText(page).utf8_str());
        EXPECT_TRUE(
            save_window_png(frame, folder + "/balancer_" + std::to_string(page + 1) + "_" + text + ".png"));
    }
}

}  // namespace
}  // namespace display_test
