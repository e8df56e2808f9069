// The notebooks as built: pages in order, the labels exactly as the user reads them, the state the
// pages start in, and the three charts' datasets, axes and legends.
#include <wx/gauge.h>
#include <wx/notebook.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "display_fixture.h"
#include "mainwindow/timeaxis.h"
#include "mainwindow/xydynamictimedataset.h"
#include "platform/chart/chartpanel.h"
#include "platform/chart/numberaxis.h"
#include "platform/chart/renderer.h"

namespace display_test {
namespace {

// Collects the tab labels in page order, converted to UTF-8 so they compare byte for byte with the
// std::string literals below, including the non-ASCII ones.
std::vector<std::string> page_texts(wxNotebook* notebook) {
    std::vector<std::string> texts;
    for (size_t i = 0; i < notebook->GetPageCount(); ++i) {
        texts.push_back(std::string(notebook->GetPageText(i).utf8_str()));
    }
    return texts;
}

// Writes an empty device list before start(), so every page is checked as the frame builds it,
// with no device data written into it yet.
class PagesTest : public DisplayTest {
  protected:
    void SetUp() override {
        DisplayTest::SetUp();
        write_ini({});
        start();
    }
};

TEST_F(PagesTest, PagesInOrderWithTheirLabelsAsWritten) {
    // The order matters beyond this test: the three plot pages must stay at indices 10 to 12,
    // which the chart test reads through GetPage(10 + c).
    EXPECT_EQ(
        page_texts(frame->tarnwell_notebook),
        (std::vector<std::string>{"Main", "Setpoints", "Counters", "GPS", "Advanced", "Errors/Warnings",
                                  "BMS", "Diversion", "Lighting", "Log", "Plot 1", "Plot 2", "Plot 3"}));
    EXPECT_EQ(page_texts(frame->celvo_notebook), (std::vector<std::string>{"Main", "Advanced"}));
    // Each label is compared byte for byte, with its spelling, doubled spaces and brackets. A
    // change to any label's wording must change this table as well.
    const struct {
        wxStaticText* label;
        const char* text;
    } labels[] = {
        {frame->lbl_ubat, "Batterie Voltage [V]"},
        {frame->statictext1, "Absorption Exit  Voltage [V]"},
        {frame->lbl_power_in_today, "Power In Today  [Wh]"},
        {frame->lbl_gps_longtitude, "Longtitude"},
        {frame->statictext23, "C-OVP (Cell Over Voltage Protection"},
        {frame->lbl_temperature_batterie,
         "Batterie Temperature [\xC2\xB0"
         "C]"},
        {frame->cell_labels[11], "Cell 12 [V]"},
        {frame->statictext52, "Low Power Mode"},
        {frame->statictext9,
         "Cell Temperature [\xC2\xB0"
         "C]"},
        {frame->statictext4, "Bypass [0-255]"},
    };
    for (const auto& l : labels) {
        EXPECT_EQ(std::string(l.label->GetLabel().utf8_str()), l.text);
    }
    // Window names are the control ids' names.
    EXPECT_EQ(frame->cell_gauges[13]->GetName(), "ID_GAUGE_CELL14");
    EXPECT_EQ(frame->textctrl_communication_error->GetName(), "ID_TEXTCTRL_COMMUNICATION_ERROR");
    EXPECT_EQ(frame->station_log->GetId(), tarnwellFrame::ID_TEXT_STATION_LOG);
}

TEST_F(PagesTest, StartingState) {
    // The charge controller's values start disabled and empty, the balancer's enabled with half-full
    // gauges until the display first touches them.
    EXPECT_FALSE(frame->txt_ubat->IsEnabled());
    EXPECT_EQ(frame->gauge_ubat->GetValue(), 0);
    // These seven balancer gauges start at 50 of a range of 100, whereas the charge controller's
    // gauge_ubat above starts at 0.
    for (wxGauge* gauge : {frame->gauge1, frame->gauge2, frame->gauge3, frame->gauge4, frame->gauge5,
                           frame->gauge6, frame->gauge7}) {
        EXPECT_EQ(gauge->GetValue(), 50) << gauge->GetName();
        EXPECT_EQ(gauge->GetRange(), 100);
    }
    EXPECT_TRUE(frame->textctrl_cell_voltage->IsEnabled());
    EXPECT_TRUE(frame->textctrl_cell_voltage->IsEmpty());
    // Only these two refuse typing.
    EXPECT_FALSE(frame->textctrl_device_temp_protect->IsEditable());
    EXPECT_FALSE(frame->station_log->IsEditable());
    EXPECT_TRUE(frame->textctrl_lvp->IsEditable());
    // The value colour is pure RGB green at half intensity: red 0, green 128, blue 0.
    EXPECT_EQ(frame->txt_ubat->GetForegroundColour(), wxColour(0, 128, 0));
}

// Each entry describes one plot page. An empty serie_names skips the per-dataset check, which is
// the case for the cell chart, whose single dataset holds 16 series and is checked on its own
// after the loop.
struct chart_expectation {
    const char* title;
    size_t datasets;
    std::vector<std::string> serie_names;  // of the one-serie datasets, which take their axis' colour
    std::vector<wxColour> axis_colours;    // per vertical axis
};

TEST_F(PagesTest, ChartPagesHaveTheirTitlesLegendsAndAxes) {
    const chart_expectation expected[] = {
        {"Battery voltage and current", 2, {"Ubat", "Ibat"}, {wxColour(0, 0, 255), wxColour(255, 0, 0)}},
        {"Solar voltage and battery current",
         2,
         {"Usolar", "Ibat_in"},
         {wxColour(0, 0, 255), wxColour(255, 0, 0)}},
        {"Cell voltages", 1, {}, {wxColour(0, 0, 255)}},
    };
    for (size_t c = 0; c < 3; ++c) {
        // Index c 0, 1 and 2 maps to pages 10, 11 and 12, the last three tabs ("Plot 1" to "Plot
        // 3"). An ASSERT here fails if one of those pages is not a chart panel.
        auto* panel = dynamic_cast<wxChartPanel*>(frame->tarnwell_notebook->GetPage(10 + c));
        ASSERT_TRUE(panel && panel->GetChart());
        EXPECT_EQ(panel->GetChart()->GetTitle(), expected[c].title);
        XYPlot* plot = panel->GetChart()->GetPlot();
        ASSERT_EQ(plot->GetDatasetCount(), expected[c].datasets);
        ASSERT_EQ(plot->GetVerticalAxisCount(), expected[c].axis_colours.size());
        // On each vertical axis, both the label text and the label pen must carry that axis'
        // colour.
        for (size_t a = 0; a < plot->GetVerticalAxisCount(); ++a) {
            auto* axis = dynamic_cast<NumberAxis*>(plot->GetVerticalAxis(a));
            ASSERT_TRUE(axis);
            EXPECT_EQ(axis->GetLabelTextColour(), expected[c].axis_colours[a]);
            EXPECT_EQ(axis->GetLabelPen().GetColour(), expected[c].axis_colours[a]);
        }
        ASSERT_EQ(plot->GetHorizontalAxisCount(), 1u);
        auto* time = dynamic_cast<TimeAxis*>(plot->GetHorizontalAxis(0));
        ASSERT_TRUE(time);
        EXPECT_EQ(time->GetTickFormat(), "%H:%M");
        ASSERT_TRUE(plot->GetLegend());
        EXPECT_EQ(plot->GetLegend()->GetHorizPosition(), wxRIGHT);
        EXPECT_EQ(plot->GetLegend()->GetVertPosition(), wxCENTER);
        // The index d is used both for the dataset and for the axis colour. For example, chart 1's
        // dataset 1 ("Ibat") must be drawn in red, the colour of vertical axis 1.
        for (size_t d = 0; d < expected[c].serie_names.size(); ++d) {
            XYDataset* dataset = plot->GetDataset(d);
            ASSERT_EQ(dataset->GetSerieCount(), 1u);
            EXPECT_EQ(dataset->GetSerieName(0), expected[c].serie_names[d]);
            EXPECT_EQ(dataset->GetRenderer()->GetSerieColour(0), expected[c].axis_colours[d]);
        }
    }
    // The series names are 1-based. The pointer checks confirm that the frame's own series members
    // are the very objects the datasets draw.
    EXPECT_EQ(frame->cell_dataset->GetSerieCount(), 16u);
    EXPECT_EQ(frame->cell_dataset->GetSerieName(0), "Cell 1");
    EXPECT_EQ(frame->cell_dataset->GetSerie(15), frame->cell_series[15]);
    EXPECT_EQ(frame->cell_dataset->GetSerieName(15), "Cell 16");
    EXPECT_EQ(frame->ubat_dataset->GetSerie(0), frame->ubat_serie);
    EXPECT_EQ(frame->ibat_in_dataset->GetSerie(0), frame->ibat_in_serie);
    // Fixed bounds where the chart gives them; the battery voltage follows its data.
    auto bounds = [](Axis* axis) {
        double lo = 0, hi = 0;
        axis->GetDataBounds(lo, hi);
        return std::make_pair(lo, hi);
    };
    XYPlot* plot1 = dynamic_cast<wxChartPanel*>(frame->tarnwell_notebook->GetPage(10))->GetChart()->GetPlot();
    XYPlot* plot2 = dynamic_cast<wxChartPanel*>(frame->tarnwell_notebook->GetPage(11))->GetChart()->GetPlot();
    XYPlot* plot3 = dynamic_cast<wxChartPanel*>(frame->tarnwell_notebook->GetPage(12))->GetChart()->GetPlot();
    // The battery voltage axis has no fixed bounds and follows its data. Every other axis is
    // fixed, for example the current axis of chart 1 at -30 to 30 and the cell voltages at 2 to 4.
    EXPECT_FALSE(dynamic_cast<NumberAxis*>(plot1->GetVerticalAxis(0))->HasFixedBounds());
    EXPECT_EQ(bounds(plot1->GetVerticalAxis(1)), std::make_pair(-30.0, 30.0));
    EXPECT_EQ(bounds(plot2->GetVerticalAxis(0)), std::make_pair(0.0, 100.0));
    EXPECT_EQ(bounds(plot2->GetVerticalAxis(1)), std::make_pair(0.0, 30.0));
    EXPECT_EQ(bounds(plot3->GetVerticalAxis(0)), std::make_pair(2.0, 4.0));
}

}  // namespace
}  // namespace display_test
