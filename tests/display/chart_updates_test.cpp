// The three charts follow the selected charge controller's last 24 hours: filled once per shown
// device, then the newest record added and old points dropped one per update.
#include <wx/filedlg.h>
#include <wx/testing.h>
#include <wx/textctrl.h>

#include <fstream>

#include "devices/tw_csv.h"
#include "display_fixture.h"
#include "mainwindow/xydynamictimedataset.h"
#include "sim/tw_sim.h"

namespace display_test {
namespace {

// Not a round second of any zone's midnight, and far from any change of daylight saving time in
// the zones the tests run in; every record time is this plus whole seconds.
constexpr std::time_t base_time = 1780000000;  // 2026-05-28

TwRegisterImage record_with(float u_bat, float i_bat, float u_in, float i_in, uint16_t cell_mv = 3300) {
    TwRegisterImage r = quillet_sim::tw_sample_image();
    r.set_real(tw_reg::u_bat, u_bat);
    r.set_real(tw_reg::i_bat, i_bat);
    r.set_real(tw_reg::u_in, u_in);
    r.set_real(tw_reg::i_in, i_in);
    for (int k = 0; k < 16; ++k) {
        r.reg[tw_reg::cell_first + tw_reg::cell_stride * k] = static_cast<uint16_t>(cell_mv + k);
    }
    return r;
}

TwRegisterImage plain() {
    return record_with(12.5f, 1.0f, 20.0f, 2.0f);
}

class ChartUpdateTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        write_ini({{"Roof"}, {"Shed"}, {"Cell", DEVICE_TYPE_CELVO}});
        start();
        roof = tw("Roof");
        shed = tw("Shed");
        ASSERT_TRUE(roof && shed);
    }

    std::vector<XYDynamicTimeSerie*> all_series() const {
        std::vector<XYDynamicTimeSerie*> series{frame->ubat_serie, frame->ibat_serie, frame->usolar_serie,
                                                frame->ibat_in_serie};
        series.insert(series.end(), frame->cell_series.begin(), frame->cell_series.end());
        return series;
    }
    // The point counts of all 20 series, when they agree; -1 otherwise.
    int count() const {
        const size_t n = frame->ubat_serie->GetCount();
        for (XYDynamicTimeSerie* s : all_series()) {
            if (s->GetCount() != n) {
                return -1;
            }
        }
        return static_cast<int>(n);
    }
    // A new record as a poll brings it: into the history, then the unforced refresh of the current device.
    void arrive(TW_Device* dev, const TwRegisterImage& r, std::time_t t) {
        add_record(dev, r, t);
        g_current_device = dev;
        frame->UpdateDisplay(false);
    }

    void update_charts() {
        frame->UpdateBatteryChart();
        frame->UpdateSolarChart();
        frame->UpdateCellChart();
    }

    TW_Device* roof = nullptr;
    TW_Device* shed = nullptr;
};

TEST_F(ChartUpdateTest, AFillTakesTheLastDayAndLeavesOutRecordsWithoutAValidTime) {
    const std::time_t newest = base_time + 86400;
    add_record(roof, plain(), newest - 86400);  // exactly a day older: left out
    add_record(roof, plain(), newest - 86399);
    TwRegisterImage bad = plain();
    bad.set_reception_time(PackedDateTime{26, 2, 30, 12, 0, 0});  // 30 February
    roof->history.push_back(bad);
    bad.set_reception_time(PackedDateTime{26, 13, 1, 12, 0, 0});
    roof->history.push_back(bad);
    bad.set_reception_time(PackedDateTime{26, 5, 1, 24, 0, 0});
    roof->history.push_back(bad);
    bad.set_reception_time(PackedDateTime{});  // a CSV line whose date did not parse
    roof->history.push_back(bad);
    bad.set_reception_time(PackedDateTime{60, 1, 1, 0, 0, 0});  // 2060: no point time holds it
    roof->history.push_back(bad);
    add_record(roof, plain(), newest - 10);
    add_record(roof, plain(), newest);
    select(roof);
    ASSERT_EQ(count(), 3);
    for (XYDynamicTimeSerie* s : all_series()) {
        EXPECT_EQ(s->GetX(0), newest - 86399);
        EXPECT_EQ(s->GetX(1), newest - 10);
        EXPECT_EQ(s->GetX(2), newest);
    }
}

TEST_F(ChartUpdateTest, ValuesAreClampedToTheirChartsButTheBatteryVoltageIsNot) {
    const struct {
        TwRegisterImage record;
        double u_bat, i_bat, u_solar, i_bat_in, cell1;
    } cases[] = {
        {record_with(15.75f, 45.3f, 120.0f, -0.5f, 1500), 15.75, 30, 100, 0, 2.0},
        {record_with(-1.0f, -31.0f, -1.0f, 31.0f, 4500), -1.0, -30, 0, 30, 4.0},
        {record_with(12.5f, 29.5f, 99.5f, 29.5f, 3999), 12.5, 29.5, 99.5, 29.5, 3.999},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        add_record(roof, cases[i].record, base_time + 10 * static_cast<std::time_t>(i));
    }
    select(roof);
    ASSERT_EQ(count(), 3);
    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_DOUBLE_EQ(frame->ubat_serie->GetY(i), cases[i].u_bat) << i;
        EXPECT_DOUBLE_EQ(frame->ibat_serie->GetY(i), cases[i].i_bat) << i;
        EXPECT_DOUBLE_EQ(frame->usolar_serie->GetY(i), cases[i].u_solar) << i;
        EXPECT_DOUBLE_EQ(frame->ibat_in_serie->GetY(i), cases[i].i_bat_in) << i;
        EXPECT_DOUBLE_EQ(frame->cell_series[0]->GetY(i), cases[i].cell1) << i;
    }
    // Each cell chart serie plots its own cell (cell k holds base + k millivolts).
    EXPECT_NEAR(frame->cell_series[13]->GetY(2), 4.0, 1e-9);  // 3999 + 13 mV, clamped
    EXPECT_NEAR(frame->cell_series[1]->GetY(1), 4.0, 1e-9);
    EXPECT_NEAR(frame->cell_series[7]->GetY(0), 2.0, 1e-9);
}

TEST_F(ChartUpdateTest, AfterTheFillOnlyTheNewestRecordIsAdded) {
    for (int i = 0; i < 5; ++i) {
        add_record(roof, plain(), base_time + 10 * i);
    }
    add_record(shed, record_with(13.0f, 0, 0, 0), base_time + 3);
    select(roof);
    ASSERT_EQ(count(), 5);
    arrive(roof, record_with(14.0f, 2, 3, 4), base_time + 50);
    ASSERT_EQ(count(), 6);
    EXPECT_EQ(frame->ubat_serie->GetX(5), base_time + 50);
    EXPECT_DOUBLE_EQ(frame->ubat_serie->GetY(5), 14.0);
    // Refreshes without a new record change nothing.
    frame->UpdateDisplay(true);
    select(roof);
    frame->UpdateDisplay(false);
    EXPECT_EQ(count(), 6);
    // A record of the device that is not shown does not reach the charts.
    arrive(shed, plain(), base_time + 60);
    EXPECT_EQ(count(), 6);
    // Another charge controller is filled from its own history.
    select(shed);
    ASSERT_EQ(count(), 2);
    EXPECT_DOUBLE_EQ(frame->ubat_serie->GetY(0), 13.0);
    // With a balancer or a node without a device selected, an update empties its chart, once.
    select(celvo("Cell"));
    update_charts();
    EXPECT_EQ(count(), 0);
    frame->ubat_serie->AddTimePoint(wxDateTime(static_cast<time_t>(base_time)), 1.0);
    frame->UpdateBatteryChart();
    EXPECT_EQ(frame->ubat_serie->GetCount(), 1u);
    select(roof);
    EXPECT_EQ(count(), 6);
    select_root();
    update_charts();
    EXPECT_EQ(count(), 0);
}

TEST_F(ChartUpdateTest, AControllerWithoutRecordsIsFilledWithItsFirstOne) {
    add_record(roof, plain(), base_time);
    select(roof);
    ASSERT_EQ(count(), 1);
    select(shed);
    EXPECT_EQ(count(), 0);
    store(shed, plain());  // time-stamped now, as a poll does
    ASSERT_EQ(count(), 1);
    EXPECT_NEAR(frame->ubat_serie->GetX(0), static_cast<double>(std::time(nullptr)), 5);
}

TEST_F(ChartUpdateTest, AfterAGapOldPointsLeaveOnePerUpdate) {
    for (int i = 0; i < 4; ++i) {
        add_record(roof, plain(), base_time + 10 * i);
    }
    select(roof);
    ASSERT_EQ(count(), 4);
    // A day and more offline, then records again: each one pushes out a single old point.
    const std::time_t back = base_time + 2 * 86400;
    for (int i = 0; i < 4; ++i) {
        arrive(roof, plain(), back + 10 * i);
        EXPECT_EQ(count(), 4) << i;
        EXPECT_EQ(frame->ubat_serie->GetX(0), i < 3 ? base_time + 10 * (i + 1) : back) << i;
    }
    arrive(roof, plain(), back + 40);
    EXPECT_EQ(count(), 5);  // nothing old is left to drop
}

TEST_F(ChartUpdateTest, SeriesStayWithinADayWhileADeviceStaysSelectedForDays) {
    add_record(roof, plain(), base_time);
    select(roof);
    // Three days of a record a minute.
    for (int i = 1; i <= 3 * 1440; ++i) {
        add_record(roof, plain(), base_time + 60 * i);
        update_charts();
    }
    // The last day, and the point exactly a day old until the next update drops it.
    EXPECT_EQ(count(), 1441);
    EXPECT_EQ(frame->cell_series[15]->GetX(0), base_time + 2 * 86400);
}

TEST_F(ChartUpdateTest, ADeviceCreatedAfterLoadSettingsIsFilledAnew) {
    // The history the new "Roof" will read back from its CSV file: two records.
    {
        std::ofstream csv(data_path() + "tw_Roof.csv", std::ios::trunc);
        csv << tw_csv_header() << "\n";
        for (int i = 0; i < 2; ++i) {
            TwRegisterImage r = record_with(11.0f, 0, 0, 0);
            r.set_reception_time(packed_time(base_time + 10 * i));
            csv << tw_csv_record_line(r) << "\n";
        }
    }
    // The running "Roof" shows three records of its own that no file holds.
    for (int i = 0; i < 3; ++i) {
        add_record(roof, plain(), base_time + 100 + 10 * i);
    }
    select(roof);
    ASSERT_EQ(frame->ubat_serie->GetCount(), 3u);
    const std::string ini = data_path() + "default.ini";
    wxCommandEvent load(wxEVT_MENU, tarnwellFrame::ID_MENU_LOAD_SETTINGS);
    wxTEST_DIALOG(frame->ProcessWindowEvent(load),
                  wxExpectModal<wxFileDialog>(wxString::FromUTF8(ini.c_str())));
    TW_Device* fresh = tw("Roof");
    ASSERT_TRUE(fresh);
    select(fresh);
    ASSERT_EQ(fresh->get_record_count(), 2);
    ASSERT_EQ(frame->ubat_serie->GetCount(), 2u);
    EXPECT_DOUBLE_EQ(frame->ubat_serie->GetY(1), 11.0);
}

}  // namespace
}  // namespace display_test
