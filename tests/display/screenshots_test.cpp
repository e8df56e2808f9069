// Pictures of every notebook page of both device kinds, filled with simulator data and a day of
// history, saved under <build>/screenshots for a person to look at. Each picture must show its page:
// every label and filled field drawn, and each page unlike the one before it.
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

class ScreenshotTest : public DisplayTest {
  protected:
    // Saves a picture of every page of `notebook` (file names from `prefix`, the page number and its
    // text); each must show its controls and differ from the page before it where the pages stand.
    void picture_pages(wxNotebook* notebook, const std::string& prefix) {
        pictures.clear();
        for (size_t page = 0; page < notebook->GetPageCount(); ++page) {
            notebook->SetSelection(page);
            quillet_test::run_events_for(200);
            std::string text(notebook->GetPageText(page).utf8_str());
            for (char& c : text) {
                c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
            }
            const std::string path = prefix + std::to_string(page + 1) + "_" + text + ".png";
            EXPECT_TRUE(quillet_test::saved_showing_its_controls(frame, path)) << text;
            pictures.push_back(quillet_test::load_picture(path));
            if (page > 0) {
                EXPECT_GT(quillet_test::share_differing(pictures[page - 1], pictures[page],
                                                        quillet_test::area_in(notebook, frame)),
                          0.01)
                    << text;
            }
        }
    }
    std::vector<wxImage> pictures;
};

TEST_F(ScreenshotTest, ScreenshotsOfEveryPageOfBothDeviceKinds) {
    TwRegisterImage served = day_record(quillet_sim::tw_sample_image(), std::time(nullptr));
    served.set_real(tw_reg::u_bat, 13.25f);
    quillet_sim::rtu_tcp_converter converter(
        {quillet_sim::make_tw_slave(10, served), quillet_sim::make_celvo_slave(20)});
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
    EXPECT_EQ(frame->txt_ubat->GetValue(), "13.25");
    EXPECT_EQ(frame->textctrl_communication_error->GetValue(), "ACTIVE (ERROR: 3)");
    EXPECT_GT(frame->cell_series[0]->GetCount(), 900u);
    EXPECT_EQ(frame->cell_series[0]->GetCount(), frame->ubat_serie->GetCount());
    EXPECT_EQ(frame->station_log->GetNumberOfLines(), 15);  // 14 events and the empty last line
    picture_pages(frame->tarnwell_notebook, folder + "/charge_controller_");
    // The chart pages draw their lines: many colours where a chart stands.
    for (size_t page = frame->tarnwell_notebook->GetPageCount() - 3;
         page < frame->tarnwell_notebook->GetPageCount(); ++page) {
        EXPECT_GE(quillet_test::colours_in(pictures[page],
                                           quillet_test::area_in(frame->tarnwell_notebook, frame), 24),
                  24u)
            << frame->tarnwell_notebook->GetPageText(page);
    }

    select(cell);
    quillet_test::run_events_for(200);
    EXPECT_EQ(frame->textctrl_cell_voltage->GetValue(), "3.30");
    picture_pages(frame->celvo_notebook, folder + "/balancer_");
}

}  // namespace
}  // namespace display_test
