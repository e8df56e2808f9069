/*
 * Tests the chart library, mostly through a fixture built like a battery chart: three single-serie
 * datasets, three coloured left axes and one shared time axis, wrapped in a Chart. Most tests
 * build the fixture and add points. They then call UpdateAxes or render into a memory bitmap, and
 * read axis bounds, labels and notice counts, or count pixels of each serie colour in regions
 * derived from the plot's data area. Rendering tests also save PNG screenshots under the build
 * folder.
 */
#include <gtest/gtest.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "mainwindow/timeaxis.h"
#include "mainwindow/xydynamictimedataset.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartpanel.h"
#include "platform/chart/numberaxis.h"
#include "platform/chart/renderer.h"
#include "support/wx_test.h"

namespace {

// The pixel counts below search for these exact values, so a change here moves both what is drawn
// and what is looked for.
const wxColour blue(0, 0, 255);
const wxColour red(255, 0, 0);
const wxColour green(0, 150, 0);

// Counts ChartChanged notices so tests can check how many a run of changes produces.
struct ChartChanges : ChartObserver {
    int count = 0;
    void ChartChanged(Chart*) override { ++count; }
};

// One dataset with one named serie, drawn in colour (or in the default colours when invalid).
XYDynamicTimeDataset* one_serie_dataset(const wxString& name, const wxColour& colour,
                                        XYDynamicTimeSerie** serie) {
    // A serie handed to AddSerie is deleted with its dataset; the pointer comes back through serie
    // so callers can add points.
    auto* dataset = new XYDynamicTimeDataset;
    *serie = new XYDynamicTimeSerie;
    dataset->AddSerie(*serie);
    auto* renderer = new XYLineRenderer(false, true, 1, wxPENSTYLE_SOLID);
    if (colour.IsOk()) {
        renderer->SetSerieColour(0, colour);
    }
    dataset->SetRenderer(renderer);
    dataset->SetSerieName(0, name);
    return dataset;
}

// Labels and axis line take the serie colour, which the axes-area pixel count in the rendering
// test relies on.
NumberAxis* left_axis(const wxColour& colour) {
    auto* axis = new NumberAxis(AXIS_LEFT);
    axis->SetLabelTextColour(colour);
    axis->SetLabelPen(wxPen(colour, 1, wxPENSTYLE_SOLID));
    return axis;
}

Legend* right_legend() {
    return new Legend(wxCENTER, wxRIGHT,
                      new FillAreaDraw(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID), *wxWHITE_BRUSH), 2, 2);
}

// Three series against three left axes and a shared time axis: voltage (blue, axis from the data),
// current (red, fixed -30 to 30) and solar voltage (green, fixed 0 to 100).
struct ThreeSerieChart {
    // Owned through their datasets by the chart; usable as long as that chart lives, wherever it
    // is held.
    XYDynamicTimeSerie* ubat = nullptr;
    XYDynamicTimeSerie* ibat = nullptr;
    XYDynamicTimeSerie* usolar = nullptr;
    XYDynamicTimeDataset* datasets[3] = {};
    std::unique_ptr<Chart> chart;

    // Axes are added in order, so vertical axis 0 is volts, 1 current and 2 solar, and the time
    // axis is horizontal axis 0; tests reach them by these indexes.
    ThreeSerieChart() {
        auto* plot = new XYPlot();
        datasets[0] = one_serie_dataset("Ubat", blue, &ubat);
        datasets[1] = one_serie_dataset("Ibat", red, &ibat);
        datasets[2] = one_serie_dataset("Usolar", green, &usolar);
        for (auto* d : datasets) {
            plot->AddDataset(d);
        }
        plot->AddAxis(left_axis(blue));
        NumberAxis* current = left_axis(red);
        current->SetFixedBounds(-30, 30);
        plot->AddAxis(current);
        NumberAxis* solar = left_axis(green);
        solar->SetFixedBounds(0, 100);
        plot->AddAxis(solar);
        auto* time = new TimeAxis(AXIS_BOTTOM);
        time->SetTickFormat("%H:%M");
        plot->AddAxis(time);
        for (size_t i = 0; i < 3; ++i) {
            plot->LinkDataVerticalAxis(i, i);
            plot->LinkDataHorizontalAxis(i, 0);
        }
        plot->SetLegend(right_legend());
        chart = std::make_unique<Chart>(plot, "Battery voltage and current");
    }

    XYPlot* plot() const { return chart->GetPlot(); }

    // A day at 10 s steps ending at end: a 12 V system charging by day, a small load at night,
    // passing clouds in the afternoon.
    void fill_day(time_t end) {
        for (auto* d : datasets) {
            // The bracket makes each dataset send one notice at EndUpdate instead of one per
            // point.
            d->BeginUpdate();
        }
        const int points = 8640;
        // Fixed seed: each run draws the same day, so screenshots stay comparable.
        unsigned noise = 12345;
        auto jitter = [&noise]() {
            noise = noise * 1103515245u + 12345u;
            // (noise >> 16) % 1000 is 0 to 999, so the result runs from -0.5 to 0.499.
            return ((noise >> 16) % 1000) / 1000.0 - 0.5;
        };
        for (int i = 0; i < points; ++i) {
            // i = 0 gives end - 86390 and the last point end itself: 8640 steps of 10 s span one
            // day.
            const time_t t = end - (points - 1 - i) * 10;
            const wxDateTime when(t);
            // Hours come from local time, so where the day's curve falls depends on the time zone.
            const double hour = when.GetHour() + when.GetMinute() / 60.0;
            // Positive from 6:00 to 19:00 with a peak of 1 at 12:30, clipped to 0 at night.
            double sun = std::max(0.0, std::sin((hour - 6.0) / 13.0 * M_PI));
            if (hour > 13.0 && hour < 15.5) {
                sun *= 0.6 + 0.4 * std::abs(std::sin(hour * 9.0));
            }
            const double charging = std::min(1.0, sun * 3.0);
            // Worked values: night (charging 0) gives 12.35 V, full charging 14.35 V, plus at most
            // 0.01 jitter either way.
            ubat->AddTimePoint(when, 12.45 + 1.9 * charging - 0.1 * (1 - charging) + 0.02 * jitter());
            // At peak sun (sun 1, charging 1) the current is 24 × 0.8 − 1.5 = 17.7 A; at night it
            // is about −1.8 A; both lie inside the fixed −30 to 30 axis.
            ibat->AddTimePoint(when, sun > 0.02 ? 24.0 * sun * (1.2 - charging * 0.4) - 1.5 + jitter()
                                                : -1.8 + 0.2 * jitter());
            // About 38 to 68 V by day and 1.5 at night, inside the fixed 0 to 100 axis.
            usolar->AddTimePoint(when, sun > 0.02 ? 38.0 + 30.0 * sun + 2.0 * jitter() : 1.5 + jitter());
        }
        for (auto* d : datasets) {
            d->EndUpdate();
        }
    }
};

wxImage render(Chart& chart, int width, int height) {
    wxBitmap bitmap(width, height, 24);
    {
        // The DC sits in its own scope so it releases the bitmap before ConvertToImage reads it.
        wxMemoryDC dc(bitmap);
        chart.Draw(dc, wxRect(0, 0, width, height));
    }
    return bitmap.ConvertToImage();
}

// Pixels of about that colour; with tolerance -1, pixels in which the colour's strongest channel
// clearly leads (anti-aliased edges of steep lines blend with the white background).
int pixels_near(const wxImage& image, const wxRect& area, const wxColour& colour, int tolerance = 60) {
    const int want[3] = {colour.Red(), colour.Green(), colour.Blue()};
    // Index of the colour's strongest channel, e.g. 1 for green (0, 150, 0).
    const int lead = int(std::max_element(want, want + 3) - want);
    int n = 0;
    // Clipped to the image so regions built from plot geometry never read outside it.
    const wxRect r = area.Intersect(wxRect(0, 0, image.GetWidth(), image.GetHeight()));
    for (int y = r.y; y < r.GetBottom() + 1; ++y) {
        for (int x = r.x; x < r.GetRight() + 1; ++x) {
            const int got[3] = {image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y)};
            if (tolerance >= 0) {
                // Sum of channel distances: with tolerance 60, (10, 10, 240) is 35 from blue and
                // counts.
                n += std::abs(got[0] - want[0]) + std::abs(got[1] - want[1]) + std::abs(got[2] - want[2]) <
                     tolerance;
            } else {
                // The lead channel must beat both others by more than 60: (120, 120, 255) counts
                // for blue, (200, 200, 255) does not.
                n += got[lead] > got[(lead + 1) % 3] + 60 && got[lead] > got[(lead + 2) % 3] + 60;
            }
        }
    }
    return n;
}

wxString screenshot_path(const wxString& name) {
    if (!wxImage::FindHandler(wxBITMAP_TYPE_PNG)) {
        wxImage::AddHandler(new wxPNGHandler);
    }
    const wxString dir = wxString(QUILLET_BINARY_DIR) + "/screenshots";
    wxFileName::Mkdir(dir, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    return dir + "/" + name;
}

double lower_of(Axis* axis) {
    double lo = 0, hi = 0;
    axis->GetDataBounds(lo, hi);
    return lo;
}

double upper_of(Axis* axis) {
    double lo = 0, hi = 0;
    axis->GetDataBounds(lo, hi);
    return hi;
}

}  // namespace

TEST(NumberAxis, FixedBoundsHoldWhateverTheData) {
    ThreeSerieChart c;
    // Points are {value, time}; 45.3 and -80 lie outside the fixed -30 to 30 range.
    c.ibat->AddPoint({45.3, 1000});
    c.ibat->AddPoint({-80.0, 2000});
    c.plot()->UpdateAxes();
    auto* current = dynamic_cast<NumberAxis*>(c.plot()->GetVerticalAxis(1));
    ASSERT_NE(current, nullptr);
    EXPECT_EQ(lower_of(current), -30.0);
    EXPECT_EQ(upper_of(current), 30.0);
    std::vector<wxString> labels;
    for (size_t step = 0; !current->IsEnd(step); ++step) {
        labels.push_back(current->GetLabel(step));
    }
    EXPECT_EQ(labels, (std::vector<wxString>{"-30", "-20", "-10", "0", "10", "20", "30"}));

    quillet_test::ExpectToolkitAsserts asserts;
    // An empty range and a NaN bound each raise one toolkit assert and leave the bounds as they
    // were.
    current->SetFixedBounds(5, 5);
    current->SetFixedBounds(0, std::nan(""));
    EXPECT_EQ(asserts.count(), 2);
    EXPECT_EQ(upper_of(current), 30.0);
}

TEST(NumberAxis, BoundsFromTheDataCoverEveryFiniteValue) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        std::vector<double> values;
    } cases[] = {
        {"a charging day", {12.1, 13.7, 14.3}},
        {"no points", {}},
        {"one point", {13.2}},
        {"all equal", {13.2, 13.2, 13.2}},
        {"all zero", {0, 0}},
        {"negative", {-5.5, -1.25}},
        {"not finite values left out", {nan, 12.0, inf, 12.5, -inf}},
        {"nothing finite", {nan, inf}},
        {"the widest floats", {-1.7e308, 1.7e308}},
        {"a tiny span far from zero", {1e15, 1e15 + 0.125}},
        {"tiny values", {1e-300, 3e-300}},
    };
    for (const Case& c : cases) {
        auto* dataset = new XYDynamicTimeDataset;
        m_data_t_array points;
        // Reference range of the finite values; stays inf, -inf when there are none.
        double lo = inf, hi = -inf;
        for (double v : c.values) {
            points.push_back({v, 0});
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
        }
        dataset->AddSerie(points);
        // The test's own reference, dropped by Release at the end of the case.
        dataset->AddRef();
        NumberAxis axis(AXIS_LEFT);
        axis.AddDataset(dataset);
        axis.UpdateBounds();
        const double lower = lower_of(&axis), upper = upper_of(&axis);
        EXPECT_TRUE(std::isfinite(lower) && std::isfinite(upper) && lower < upper) << c.what;
        // Containment is checked only for cases with finite values below 1e300 in size; the
        // others, including "the widest floats", need only finite, ordered bounds.
        if (lo <= hi && std::abs(lo) < 1e300) {
            EXPECT_LE(lower, lo) << c.what;
            EXPECT_GE(upper, hi) << c.what;
        }
        EXPECT_TRUE(axis.HasLabels()) << c.what;
        size_t labels = 0;
        // The 1000 cap ends the loop if IsEnd never turns true, so the 100 limit below fails
        // instead of hanging.
        while (!axis.IsEnd(labels) && labels < 1000) {
            EXPECT_FALSE(axis.GetLabel(labels).empty()) << c.what;
            ++labels;
        }
        EXPECT_LE(labels, 100u) << c.what;
        dataset->Release();
    }
}

TEST(XYPlot, ChangesReachTheChartOncePerNoticeAndTheAxesAtTheNextDraw) {
    ThreeSerieChart c;
    ChartChanges changes;
    c.chart->AddObserver(&changes);

    c.ubat->AddTimePoint(wxDateTime(time_t(1700000000)), 13.0);
    EXPECT_EQ(changes.count, 1);
    c.datasets[0]->BeginUpdate();
    for (int i = 1; i <= 50; ++i) {
        const wxDateTime t(time_t(1700000000 + 10 * i));
        c.ubat->AddTimePoint(t, 13.0 + i * 0.01);
        c.ibat->AddTimePoint(t, 1.0);
        c.usolar->AddTimePoint(t, 20.0);
    }
    // Drops the 13.0 at 1700000000, so the data start at 13.01 and time 1700000010.
    c.ubat->RemovePoints(0, 1);
    EXPECT_EQ(changes.count, 101);  // ibat and usolar were outside the bracket
    c.datasets[0]->EndUpdate();
    // EndUpdate adds the held ubat changes as one notice: 101 + 1.
    EXPECT_EQ(changes.count, 102);

    // Axis bounds follow the data only once the chart is drawn.
    render(*c.chart, 600, 400);
    Axis* volts = c.plot()->GetVerticalAxis(0);
    EXPECT_LE(lower_of(volts), 13.01);
    EXPECT_GE(upper_of(volts), 13.5);
    Axis* time = c.plot()->GetHorizontalAxis(0);
    // The time axis ends exactly at the first and last remaining times, with no margin.
    EXPECT_EQ(lower_of(time), 1700000010);
    EXPECT_EQ(upper_of(time), 1700000500);

    // The voltage axis rescales to new data; the fixed current axis does not.
    c.ubat->AddTimePoint(wxDateTime(time_t(1700000510)), 28.0);
    c.ibat->AddTimePoint(wxDateTime(time_t(1700000510)), 30.0);
    render(*c.chart, 600, 400);
    EXPECT_GE(upper_of(volts), 28.0);
    EXPECT_EQ(upper_of(c.plot()->GetVerticalAxis(1)), 30.0);
    // changes is destroyed before c, so it leaves the chart's observers first.
    c.chart->RemoveObserver(&changes);
}

TEST(XYPlot, ReleasesItsDatasetsAndReportsBadLinks) {
    struct FlagDataset : XYDynamicTimeDataset {
        bool* dead;
        explicit FlagDataset(bool* flag) : dead(flag) {}
        ~FlagDataset() override { *dead = true; }
    };
    bool dead = false;
    {
        XYPlot plot;
        auto* dataset = new FlagDataset(&dead);
        dataset->SetRenderer(new XYLineRenderer());
        plot.AddDataset(dataset);
        plot.AddAxis(new NumberAxis(AXIS_LEFT));
        quillet_test::ExpectToolkitAsserts asserts;
        // Bad links: vertical axis 1 and horizontal axis 0 do not exist (the only axis is
        // vertical), nor does dataset 3.
        plot.LinkDataVerticalAxis(0, 1);
        plot.LinkDataHorizontalAxis(0, 0);
        plot.LinkDataVerticalAxis(3, 0);
        EXPECT_EQ(asserts.count(), 3);
        // None of the bad links attached the dataset to the axis.
        EXPECT_EQ(plot.GetVerticalAxis(0)->GetDatasetCount(), 0u);
        plot.LinkDataVerticalAxis(0, 0);
        EXPECT_EQ(plot.GetVerticalAxis(0)->GetDatasetCount(), 1u);
        EXPECT_FALSE(dead);
    }
    EXPECT_TRUE(dead);
}

TEST(ChartRendering, DrawsEachSerieInItsColourWithAxesAndLegend) {
    ThreeSerieChart c;
    c.fill_day(1700000000);
    const wxImage image = render(*c.chart, 900, 500);
    const wxRect data = c.plot()->GetDataArea();
    ASSERT_GT(data.width, 400);
    ASSERT_GT(data.height, 250);
    // Everything right of the data area holds the legend; the strip left of it, over the data
    // area's height, holds the vertical axes.
    const wxRect legend(data.GetRight() + 1, 0, 900 - data.GetRight() - 1, 500);
    const wxRect axes(0, data.y, data.x, data.height);
    for (const wxColour& colour : {blue, red, green}) {
        EXPECT_GT(pixels_near(image, data, colour), 300) << colour.GetAsString().utf8_str();
        EXPECT_GT(pixels_near(image, legend, colour), 20)
            << "legend symbol " << colour.GetAsString().utf8_str();
        EXPECT_GT(pixels_near(image, axes, colour), 50) << "axis labels " << colour.GetAsString().utf8_str();
    }
    EXPECT_TRUE(image.SaveFile(screenshot_path("chart_example.png"), wxBITMAP_TYPE_PNG));
}

TEST(ChartRendering, SixteenSeriesInTheDefaultColours) {
    auto* plot = new XYPlot();
    auto* dataset = new XYDynamicTimeDataset;
    std::vector<XYDynamicTimeSerie*> cells;
    // No colours are set, so serie k is drawn in Renderer::GetDefaultColour(k), which the check
    // below looks for.
    for (int k = 1; k <= 16; ++k) {
        cells.push_back(new XYDynamicTimeSerie);
        dataset->AddSerie(cells.back());
    }
    dataset->SetRenderer(new XYLineRenderer(false, true, 1, wxPENSTYLE_SOLID));
    plot->AddDataset(dataset);
    auto* time = new TimeAxis(AXIS_BOTTOM);
    time->SetTickFormat("%H:%M");
    plot->AddAxis(time);
    NumberAxis* volts = left_axis(blue);
    volts->SetFixedBounds(2, 4);
    plot->AddAxis(volts);
    plot->LinkDataVerticalAxis(0, 0);
    plot->LinkDataHorizontalAxis(0, 0);
    for (int k = 1; k <= 16; ++k) {
        dataset->SetSerieName(k - 1, wxString::Format("Cell %d", k));
    }
    plot->SetLegend(right_legend());
    Chart chart(plot, "Cell voltages");

    dataset->BeginUpdate();
    for (int i = 0; i < 8640; ++i) {
        for (int k = 0; k < 16; ++k) {
            // Cell k centres on 3.05 + 0.05k and swings 0.3 either way; cell 16 (k = 15) would
            // reach 4.1 and is clamped to the fixed 2 to 4 axis.
            const double v = 3.05 + 0.05 * k + 0.3 * std::sin(i / 1400.0 + k * 0.2);
            cells[k]->AddTimePoint(wxDateTime(time_t(1700000000 + 10 * i)), std::clamp(v, 2.0, 4.0));
        }
    }
    dataset->EndUpdate();
    const wxImage image = render(chart, 900, 520);
    const wxRect data = plot->GetDataArea();
    for (size_t k = 0; k < 16; ++k) {
        EXPECT_GT(pixels_near(image, data, Renderer::GetDefaultColour(k)), 100) << "Cell " << k + 1;
    }
    EXPECT_TRUE(image.SaveFile(screenshot_path("chart_cells.png"), wxBITMAP_TYPE_PNG));
}

TEST(ChartRendering, CopesWithEmptyOddAndBrokenData) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* what;
        m_data_t_array ubat;
        bool visible;
    } cases[] = {
        {"no points", {}, false},
        {"one point", {{13.0, 1700000000}}, true},
        {"all equal", {{13.0, 1700000000}, {13.0, 1700000010}, {13.0, 1700000020}}, true},
        {"one second only", {{12.0, 1700000000}, {14.0, 1700000000}}, true},
        {"not finite values",
         {{nan, 1700000000},
          {inf, 1700000010},
          {13.0, 1700000020},
          {-inf, 1700000030},
          {13.5, 1700000040},
          {13.2, 1700000050}},
         true},
        {"the widest floats", {{-1.7e308, 1700000000}, {1.7e308, 1700000010}}, true},
        {"no valid time", {{13.0, -1}, {13.1, -1}}, true},
    };
    for (const Case& c : cases) {
        ThreeSerieChart chart;
        // ubat gets the case's points while ibat holds only NaN and infinity in every case.
        chart.ubat->AddPoints(c.ubat);
        chart.ibat->AddPoints({{nan, 1700000000}, {inf, 1700000010}});
        // The small sizes only have to render; blue pixels are checked at 900 by 500 alone.
        for (const wxSize& size : {wxSize(900, 500), wxSize(120, 60), wxSize(3, 3)}) {
            const wxImage image = render(*chart.chart, size.x, size.y);
            if (size.x == 900) {
                // Tolerance -1 counts blue-dominated pixels, since a lone point or steep line may
                // show only anti-aliased blue; "no points" must show none.
                EXPECT_EQ(pixels_near(image, chart.plot()->GetDataArea(), blue, -1) > 0, c.visible) << c.what;
            }
        }
    }
}

TEST(wxChartPanel, RepaintsAfterAChangeNotice) {
    auto* frame = new wxFrame(nullptr, wxID_ANY, "chart", wxDefaultPosition, wxSize(700, 450));
    ThreeSerieChart c;
    XYDynamicTimeSerie* ubat = c.ubat;
    // The panel now owns the chart and c.chart is empty, so c.plot() must not be used from here;
    // ubat stays valid with the panel's chart.
    auto* panel = new wxChartPanel(frame, wxID_ANY, c.chart.release());
    int paints = 0;
    panel->Bind(wxEVT_PAINT, [&](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    frame->Show();
    ASSERT_TRUE(quillet_test::wait_until([&] { return paints > 0; }, 10000));

    // Lets pending paints settle so before is not raised by the first show.
    quillet_test::run_events_for(100);
    const int before = paints;
    ubat->AddTimePoint(wxDateTime(time_t(1700000000)), 13.0);
    EXPECT_TRUE(quillet_test::wait_until([&] { return paints > before; }, 10000));
    double lo = 0, hi = 0;
    panel->GetChart()->GetPlot()->GetHorizontalAxis(0)->GetDataBounds(lo, hi);
    // The only point's time is the time axis's upper bound.
    EXPECT_EQ(hi, 1700000000);

    // A new chart replaces the old one, which goes with its datasets.
    panel->SetChart(new Chart(new XYPlot(), "empty"));
    EXPECT_EQ(panel->GetChart()->GetTitle(), "empty");
    // Destroy is deferred; running events lets frame and panel go before the test ends.
    frame->Destroy();
    quillet_test::run_events_for(50);
}
