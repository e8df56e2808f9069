// Costs of the display of the selected device on the real main window: chart updates for a new
// record, the first fill of the charts, a repaint of the cell chart, the refresh after a store with
// 100 devices in the tree, and the station log rebuild.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <wx/dcmemory.h>
#include <wx/notebook.h>
#include <wx/textctrl.h>

#include <cmath>
#include <ctime>
#include <string>

#include "bench_support.h"
#include "devices/tw_device.h"
#include "mainwindow/tarnwell_frame.h"
#include "mainwindow/xydynamictimedataset.h"
#include "platform/chart/chartpanel.h"
#include "sim/tw_sim.h"
#include "support/files.h"
#include "support/ports.h"
#include "support/wx_test.h"

namespace {

constexpr std::time_t day_start = 1780000000;

PackedDateTime packed(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    return PackedDateTime{static_cast<uint8_t>(local.tm_year - 100), static_cast<uint8_t>(local.tm_mon + 1),
                          static_cast<uint8_t>(local.tm_mday),       static_cast<uint8_t>(local.tm_hour),
                          static_cast<uint8_t>(local.tm_min),        static_cast<uint8_t>(local.tm_sec)};
}

TwRegisterImage record_at(int i) {
    static const TwRegisterImage base = quillet_sim::tw_sample_image();
    TwRegisterImage r = base;
    r.set_real(tw_reg::u_bat, static_cast<float>(12.8 + std::sin(i / 900.0)));
    r.set_real(tw_reg::i_bat, static_cast<float>(8 * std::sin(i / 700.0)));
    for (int k = 0; k < 16; ++k) {
        r.reg[tw_reg::cell_first + tw_reg::cell_stride * k] =
            static_cast<uint16_t>(3300 + 10 * k + 100 * std::sin(i / 1000.0 + k));
    }
    r.set_reception_time(packed(day_start + 10 * i));
    return r;
}

// A record every 10 s into the history, which keeps 1000 as the device does.
void add_record(TW_Device* dev, int i) {
    dev->history.push_back(record_at(i));
    if (dev->history.size() > 1000) {
        dev->history.pop_front();
    }
}

// The main window, shown, with `tw_count` charge controllers and `celvo_count` balancers on serial
// ports that do not exist; the first controller has a full history and 100 events and is selected.
struct Window {
    tarnwellFrame* frame = nullptr;
    TW_Device* shown = nullptr;
    quillet_test::temp_folder folder{"bench"};
    int next_record = 0;

    Window(int tw_count, int celvo_count) {
        ::setenv("XDG_DATA_HOME", folder.path().c_str(), 1);
        frame_options options;
        options.first_device_port = quillet_test::free_port_block(tw_count + celvo_count + 1);
        frame = new tarnwellFrame(nullptr, -1, options);
        frame->startup_timer.Stop();  // no settings file: the devices come from here
        frame->Show();
        for (int n = 0; n < tw_count; ++n) {
            frame->AddTarnwellDevice(wxString::Format("TW%d", n), IF_COM, "/dev/quillet-bench-none", "", 1,
                                     "", "", 0, false);
        }
        for (int n = 0; n < celvo_count; ++n) {
            frame->AddCelvoDevice(wxString::Format("Cell%d", n), IF_COM, "/dev/quillet-bench-none", "", 2, "",
                                  "", 0, false);
        }
        frame->poll_timer.Stop();
        shown = dynamic_cast<TW_Device*>(g_device_list.front().get());
        for (; next_record < 1000; ++next_record) {
            add_record(shown, next_record);
        }
        for (int e = 0; e < 100; ++e) {
            TwEventEntry entry;
            entry.time = packed(day_start + 600 * e);
            entry.code = static_cast<uint16_t>(1 + e % 57);
            shown->events.push_back(entry);
        }
        shown->online = true;
        frame->device_tree->SelectItem(shown->get_tree_item());
        frame->UpdateDisplay(true);  // also when it was selected already: pages and charts filled
        quillet_test::run_events_for(300);
    }
    ~Window() {
        delete frame;
        quillet_test::run_events_for(50);
    }
    void update_charts() {
        frame->UpdateBatteryChart();
        frame->UpdateSolarChart();
        frame->UpdateCellChart();
    }
    // Grows the charts to a full day of points (8640 at 10 s), as days of polling would.
    void grow_to_a_day() {
        while (frame->cell_series[0]->GetCount() < 8640) {
            add_record(shown, next_record++);
            update_charts();
        }
    }
};

// One new record: the three chart updates as the refresh after a store runs them. Arg: points per
// serie before the record (1000 right after the fill, 8640 for a full day).
void BM_ChartUpdateNewRecord(benchmark::State& state) {
    Window w(1, 0);
    if (state.range(0) > 1000) {
        w.grow_to_a_day();
    }
    state.counters["points_at_start"] = static_cast<double>(w.frame->cell_series[0]->GetCount());
    for (auto _ : state) {
        add_record(w.shown, w.next_record++);
        w.update_charts();
    }
    // Never more than a day of points, however many records came.
    state.counters["points_at_end"] = static_cast<double>(w.frame->cell_series[0]->GetCount());
}
BENCHMARK(BM_ChartUpdateNewRecord)->Arg(1000)->Arg(8640)->Unit(benchmark::kMicrosecond);

// The first fill of all three charts from 1000 records (the shown device changed).
void BM_ChartFirstFill1000(benchmark::State& state) {
    Window w(1, 0);
    for (auto _ : state) {
        w.frame->ForgetShownDevice(w.shown);
        w.update_charts();
    }
    state.counters["points_per_serie"] = static_cast<double>(w.frame->cell_series[0]->GetCount());
}
BENCHMARK(BM_ChartFirstFill1000)->Unit(benchmark::kMillisecond);

// A repaint of "Plot 3" with 16 series of 8640 points, through the panel's own paint handler.
void BM_Plot3Repaint(benchmark::State& state) {
    Window w(1, 0);
    w.grow_to_a_day();
    w.frame->tarnwell_notebook->SetSelection(12);
    quillet_test::run_events_for(200);
    auto* panel = dynamic_cast<wxChartPanel*>(w.frame->tarnwell_notebook->GetPage(12));
    int paints = 0;
    panel->Bind(wxEVT_PAINT, [&paints](wxPaintEvent& event) {
        ++paints;
        event.Skip();
    });
    for (auto _ : state) {
        panel->Refresh();
        panel->Update();
    }
    state.counters["paints_per_iteration"] = static_cast<double>(paints) / state.iterations();
    state.counters["points_per_serie"] = static_cast<double>(w.frame->cell_series[0]->GetCount());
    const wxSize size = panel->GetClientSize();
    state.SetLabel(std::to_string(size.x) + " x " + std::to_string(size.y) + " pixels");
}
BENCHMARK(BM_Plot3Repaint)->Unit(benchmark::kMillisecond);

// The same drawing into a memory bitmap, so the figure does not depend on the display server.
void BM_Plot3Draw(benchmark::State& state) {
    Window w(1, 0);
    w.grow_to_a_day();
    auto* panel = dynamic_cast<wxChartPanel*>(w.frame->tarnwell_notebook->GetPage(12));
    wxBitmap bitmap(900, 520, 24);
    wxMemoryDC dc(bitmap);
    for (auto _ : state) {
        panel->GetChart()->Draw(dc, wxRect(0, 0, 900, 520));
    }
    state.SetLabel("900 x 520 pixels");
}
BENCHMARK(BM_Plot3Draw)->Unit(benchmark::kMillisecond);

// The refresh after a store with 100 devices in the tree. Arg 1: the store was the selected
// charge controller's (tree colours, every value widget, the charts, the station log); arg 0:
// another device's (tree colours only).
void BM_DisplayRefreshAfterStore(benchmark::State& state) {
    Window w(90, 10);
    const bool selected = state.range(0) != 0;
    g_current_device = selected ? static_cast<device*>(w.shown) : g_device_list.back().get();
    for (auto _ : state) {
        add_record(w.shown, w.next_record++);
        w.frame->UpdateDisplay(false);
    }
    g_current_device = nullptr;
    state.SetLabel(selected ? "selected device stored" : "another device stored");
}
BENCHMARK(BM_DisplayRefreshAfterStore)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// The station log of 100 events rebuilt. Arg 1: a new event each time (the text is set);
// arg 0: the same list (built, found unchanged, the control left alone).
void BM_EventLogRebuild(benchmark::State& state) {
    Window w(1, 0);
    const bool changing = state.range(0) != 0;
    int e = 0;
    for (auto _ : state) {
        if (changing) {
            TwEventEntry entry;
            entry.time = packed(day_start + 600 * (100 + e));
            entry.code = static_cast<uint16_t>(1 + e++ % 57);
            w.shown->events.push_back(entry);
            w.shown->events.pop_front();
        }
        w.frame->UpdateEventLog();
    }
    state.SetLabel(changing ? "new event each time" : "unchanged list");
}
BENCHMARK(BM_EventLogRebuild)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return quillet_bench::run_with_toolkit(argc, argv);
}
