// Costs of the charts: one new record per update, the first fill, and repaints of full charts.
#include <benchmark/benchmark.h>
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include <cmath>
#include <memory>
#include <vector>

#include "bench_support.h"
#include "mainwindow/timeaxis.h"
#include "mainwindow/xydynamictimedataset.h"
#include "platform/chart/chart.h"
#include "platform/chart/chartpanel.h"
#include "platform/chart/numberaxis.h"
#include "platform/chart/renderer.h"
#include "support/wx_test.h"

namespace {

constexpr time_t day_start = 1700000000;
constexpr int day_points = 8640;  // 24 h at 10 s

Legend* right_legend() {
    return new Legend(wxCENTER, wxRIGHT,
                      new FillAreaDraw(wxPen(*wxBLACK, 1, wxPENSTYLE_SOLID), *wxWHITE_BRUSH), 2, 2);
}

// The cell chart: 16 series in one dataset, a fixed 2..4 V axis and a time axis.
struct CellChart {
    XYDynamicTimeDataset* dataset = new XYDynamicTimeDataset;
    std::vector<XYDynamicTimeSerie*> cells;
    Chart* chart = nullptr;

    CellChart() {
        auto* plot = new XYPlot();
        for (int k = 0; k < 16; ++k) {
            cells.push_back(new XYDynamicTimeSerie);
            dataset->AddSerie(cells.back());
        }
        dataset->SetRenderer(new XYLineRenderer(false, true, 1, wxPENSTYLE_SOLID));
        plot->AddDataset(dataset);
        auto* time = new TimeAxis(AXIS_BOTTOM);
        time->SetTickFormat("%H:%M");
        plot->AddAxis(time);
        auto* volts = new NumberAxis(AXIS_LEFT);
        volts->SetFixedBounds(2, 4);
        plot->AddAxis(volts);
        plot->LinkDataVerticalAxis(0, 0);
        plot->LinkDataHorizontalAxis(0, 0);
        for (int k = 0; k < 16; ++k) {
            dataset->SetSerieName(k, wxString::Format("Cell %d", k + 1));
        }
        plot->SetLegend(right_legend());
        chart = new Chart(plot, "Cell voltages");
    }

    static double cell_value(int i, int k) { return 3.1 + 0.04 * k + 0.3 * std::sin(i / 1400.0 + k * 0.2); }

    void fill(int points) {
        dataset->BeginUpdate();
        for (int k = 0; k < 16; ++k) {
            cells[k]->ClearPoints();
            for (int i = 0; i < points; ++i) {
                cells[k]->AddTimePoint(wxDateTime(day_start + 10 * i), cell_value(i, k));
            }
        }
        dataset->EndUpdate();
    }

    // The record of step i, as the chart update adds it: inside the bracket, each serie gets the new
    // point and loses its oldest one.
    void shift_in(int i) {
        dataset->BeginUpdate();
        for (int k = 0; k < 16; ++k) {
            cells[k]->AddTimePoint(wxDateTime(day_start + 10 * i), cell_value(i, k));
            cells[k]->RemovePoints(0, 1);
        }
        dataset->EndUpdate();
    }
};

// A chart shown in a real window, so every notice goes all the way to the panel.
struct ShownCellChart {
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(900, 520));
    CellChart cells;
    wxChartPanel* panel = nullptr;
    ShownCellChart() {
        panel = new wxChartPanel(frame, wxID_ANY, cells.chart);
        frame->Show();
        quillet_test::run_events_for(200);
    }
    ~ShownCellChart() {
        frame->Destroy();
        quillet_test::run_events_for(50);
    }
};

void draw(Chart& chart, wxMemoryDC& dc) {
    chart.Draw(dc, wxRect(0, 0, 900, 520));
}

// One new record on the cell chart as the chart update does it: inside the bracket, each serie gets
// the new point and loses its oldest one. The cost must not depend on how many points there are.
void BM_CellChartNewRecord(benchmark::State& state) {
    ShownCellChart shown;
    const int points = static_cast<int>(state.range(0));
    shown.cells.fill(points);
    quillet_test::run_events_for(100);
    int i = points;
    for (auto _ : state) {
        shown.cells.shift_in(i);
        ++i;
    }
    state.SetLabel("16 series, points each: " + std::to_string(points));
}
BENCHMARK(BM_CellChartNewRecord)->Arg(1000)->Arg(day_points)->Arg(100000)->Unit(benchmark::kMicrosecond);

// One point added to one serie outside any bracket: the notice reaches the shown panel at once.
void BM_AddPointWithNotice(benchmark::State& state) {
    ShownCellChart shown;
    const int points = static_cast<int>(state.range(0));
    shown.cells.fill(points);
    quillet_test::run_events_for(100);
    int i = points;
    XYDynamicTimeSerie* serie = shown.cells.cells[0];
    for (auto _ : state) {
        serie->AddTimePoint(wxDateTime(day_start + 10 * i), 3.3);
        serie->RemovePoints(0, 1);
        ++i;
    }
    state.SetLabel("points: " + std::to_string(points));
}
BENCHMARK(BM_AddPointWithNotice)->Arg(1000)->Arg(day_points)->Arg(100000)->Unit(benchmark::kMicrosecond);

// Local time of a history record as the chart update reads it: taken apart and put together again.
wxDateTime record_time(int i) {
    const wxDateTime::Tm tm = wxDateTime(day_start + 10 * i).GetTm();
    return wxDateTime(tm.mday, tm.mon, tm.year, tm.hour, tm.min, tm.sec, 0);
}

// The first fill of the cell chart from 1000 history records. Arg 0: each record's time is read once
// and shared by the 16 series; arg 1: the same plus the first paint; arg 2: the time is read again
// for every serie (the local-time conversion then dominates).
void BM_CellChartFirstFill1000(benchmark::State& state) {
    CellChart cells;
    wxBitmap bitmap(900, 520, 24);
    wxMemoryDC dc(bitmap);
    const int mode = static_cast<int>(state.range(0));
    std::vector<wxDateTime> times(1000);
    for (auto _ : state) {
        cells.dataset->BeginUpdate();
        if (mode != 2) {
            for (int i = 0; i < 1000; ++i) {
                times[i] = record_time(i);
            }
        }
        for (int k = 0; k < 16; ++k) {
            cells.cells[k]->ClearPoints();
            for (int i = 0; i < 1000; ++i) {
                cells.cells[k]->AddTimePoint(mode == 2 ? record_time(i) : times[i],
                                             CellChart::cell_value(i, k));
            }
        }
        cells.dataset->EndUpdate();
        if (mode == 1) {
            draw(*cells.chart, dc);
        }
    }
    delete cells.chart;
    const char* labels[] = {"fill, time read once per record", "fill and first paint",
                            "fill, time read per serie and record"};
    state.SetLabel(labels[mode]);
}
BENCHMARK(BM_CellChartFirstFill1000)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// A repaint of the full cell chart (16 x 8640 points) after a new record, at 900 x 520 pixels.
void BM_CellChartRepaint(benchmark::State& state) {
    CellChart cells;
    cells.fill(day_points);
    wxBitmap bitmap(900, 520, 24);
    wxMemoryDC dc(bitmap);
    int i = day_points;
    for (auto _ : state) {
        cells.dataset->BeginUpdate();
        for (int k = 0; k < 16; ++k) {
            cells.cells[k]->AddTimePoint(wxDateTime(day_start + 10 * i), CellChart::cell_value(i, k));
            cells.cells[k]->RemovePoints(0, 1);
        }
        cells.dataset->EndUpdate();
        ++i;
        draw(*cells.chart, dc);
    }
    delete cells.chart;
    state.SetLabel("16 x 8640 points");
}
BENCHMARK(BM_CellChartRepaint)->Unit(benchmark::kMillisecond);

// The same through the real window: a new record, then the panel's own paint handler on the display.
void BM_CellChartPanelRepaint(benchmark::State& state) {
    ShownCellChart shown;
    shown.cells.fill(day_points);
    int paints = 0;
    shown.panel->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    quillet_test::run_events_for(200);
    paints = 0;
    int i = day_points;
    for (auto _ : state) {
        shown.cells.shift_in(i);
        ++i;
        shown.panel->Update();
    }
    state.counters["paints_per_iteration"] = double(paints) / state.iterations();
    state.SetLabel("16 x 8640 points, 900 x 520 window");
}
BENCHMARK(BM_CellChartPanelRepaint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return quillet_bench::run_with_toolkit(argc, argv);
}
