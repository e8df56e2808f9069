// The three charts follow the selected charge controller's last 24 hours. A chart is filled from the
// whole history when the device it shows changes; after that each update adds only the newest record
// and drops at most one point older than 24 hours, so an update costs the same however long the
// series are.
#include <wx/datetime.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <initializer_list>
#include <vector>

#include "devices/tw_device.h"
#include "mainwindow/tarnwell_frame.h"
#include "mainwindow/xydynamictimedataset.h"

namespace {

constexpr int32_t day_seconds = 86400;

// Whole seconds since 1970 of a record's reception time, read as local time. False for a time that
// is no calendar date (a record read back from a damaged CSV line) or that a chart point cannot
// hold; such records stay out of the charts.
bool record_seconds(const TwRegisterImage& record, int32_t& seconds) {
    const PackedDateTime t = record.reception_time();
    const int year = 2000 + static_cast<int8_t>(t.year);
    if (t.month < 1 || t.month > 12 || t.day < 1 ||
        t.day > wxDateTime::GetNumberOfDays(static_cast<wxDateTime::Month>(t.month - 1), year) ||
        t.hour > 23 || t.minute > 59 || t.second > 60) {
        return false;
    }
    std::tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = t.month - 1;
    local.tm_mday = t.day;
    local.tm_hour = t.hour;
    local.tm_min = t.minute;
    local.tm_sec = t.second;
    local.tm_isdst = -1;
    const std::time_t ticks = std::mktime(&local);
    // The limits of a point's time (AddTimePoint stores -1 beyond them).
    if (ticks < 0 || ticks > 2147483646) {
        return false;
    }
    seconds = static_cast<int32_t>(ticks);
    return true;
}

double clamp(double value, double low, double high) {
    if (value > high) {
        return high;
    }
    if (value < low) {
        return low;
    }
    return value;  // NaN stays NaN: the line breaks there
}

using value_fn = double (*)(const TwRegisterImage&, size_t serie);

struct chart_def {
    tarnwellFrame::chart_state& state;
    std::vector<XYDynamicTimeDataset*> datasets;
    std::vector<XYDynamicTimeSerie*> series;  // series[0] is the reference serie
    value_fn value;
    bool trim_each_serie;  // each serie loses its own old point, not all after the reference
};

void add_point(XYDynamicTimeSerie* serie, int32_t seconds, double value) {
    serie->AddTimePoint(wxDateTime(static_cast<time_t>(seconds)), value);
}

void fill(const chart_def& chart, const TW_Device& dev, int32_t start) {
    const int n = dev.get_record_count();
    // Each record's time is read once, not once per serie.
    std::vector<int32_t> times(static_cast<size_t>(n));
    std::vector<bool> plotted(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        plotted[i] = record_seconds(dev.record(i), times[i]) && times[i] > start;
    }
    for (size_t s = 0; s < chart.series.size(); ++s) {
        chart.series[s]->ClearPoints();
        for (int i = 0; i < n; ++i) {
            if (plotted[i]) {
                add_point(chart.series[s], times[i], chart.value(dev.record(i), s));
            }
        }
    }
}

void add_newest(const chart_def& chart, const TwRegisterImage& newest_record, int32_t newest, int32_t start) {
    XYDynamicTimeSerie* reference = chart.series[0];
    if (reference->GetCount() > 0 && reference->GetX(reference->GetCount() - 1) == newest) {
        return;  // plotted already
    }
    for (size_t s = 0; s < chart.series.size(); ++s) {
        add_point(chart.series[s], newest, chart.value(newest_record, s));
    }
    // One old point per update: after a gap the old points leave one at a time.
    if (chart.trim_each_serie) {
        for (XYDynamicTimeSerie* serie : chart.series) {
            if (serie->GetX(0) < start) {
                serie->RemovePoints(0, 1);
            }
        }
    } else if (reference->GetX(0) < start) {
        for (XYDynamicTimeSerie* serie : chart.series) {
            if (serie->GetCount() > 0) {
                serie->RemovePoints(0, 1);
            }
        }
    }
}

void update_chart(tarnwellFrame& frame, const chart_def& chart) {
    MyITemData* data = frame.SelectedItemData();
    TW_Device* dev = data && data->kind == DEVICE_TYPE_TW ? data->tw_device : nullptr;
    // By serial number: a new device may take the address of a deleted one.
    const unsigned long shown = dev ? dev->serial_number : 0;
    if (shown != chart.state.shown_device) {
        for (XYDynamicTimeSerie* serie : chart.series) {
            serie->ClearPoints();
        }
        chart.state.filled = false;
    }
    chart.state.shown_device = shown;
    if (!dev) {
        return;
    }
    const int n = dev->get_record_count();
    if (n <= 0) {
        return;
    }
    for (XYDynamicTimeDataset* dataset : chart.datasets) {
        dataset->BeginUpdate();
    }
    int32_t newest = 0;
    const bool newest_valid = record_seconds(dev->record(n - 1), newest);
    if (!chart.state.filled) {
        // The window ends at the newest record that has a usable time.
        int32_t window_end = newest;
        bool found = newest_valid;
        for (int i = n - 2; !found && i >= 0; --i) {
            found = record_seconds(dev->record(i), window_end);
        }
        if (found) {
            fill(chart, *dev, window_end - day_seconds);
        } else {
            for (XYDynamicTimeSerie* serie : chart.series) {
                serie->ClearPoints();
            }
        }
        chart.state.filled = true;
    }
    if (newest_valid) {
        add_newest(chart, dev->record(n - 1), newest, newest - day_seconds);
    }
    for (XYDynamicTimeDataset* dataset : chart.datasets) {
        dataset->EndUpdate();
    }
}

double battery_value(const TwRegisterImage& r, size_t serie) {
    return serie == 0 ? static_cast<double>(r.real(tw_reg::u_bat)) : clamp(r.real(tw_reg::i_bat), -30, 30);
}

double solar_value(const TwRegisterImage& r, size_t serie) {
    return serie == 0 ? clamp(r.real(tw_reg::u_in), 0, 100) : clamp(r.real(tw_reg::i_in), 0, 30);
}

double cell_value(const TwRegisterImage& r, size_t serie) {
    return clamp(r.cell_mv(static_cast<int>(serie)) * 0.001, 2, 4);
}

chart_def battery_chart_def(tarnwellFrame& f) {
    return {f.battery_chart,
            {f.ubat_dataset, f.ibat_dataset},
            {f.ubat_serie, f.ibat_serie},
            battery_value,
            false};
}

chart_def solar_chart_def(tarnwellFrame& f) {
    return {f.solar_chart,
            {f.usolar_dataset, f.ibat_in_dataset},
            {f.usolar_serie, f.ibat_in_serie},
            solar_value,
            false};
}

chart_def cell_chart_def(tarnwellFrame& f) {
    return {f.cell_chart, {f.cell_dataset}, {f.cell_series.begin(), f.cell_series.end()}, cell_value, true};
}

}  // namespace

void tarnwellFrame::UpdateBatteryChart() {
    update_chart(*this, battery_chart_def(*this));
}

void tarnwellFrame::UpdateSolarChart() {
    update_chart(*this, solar_chart_def(*this));
}

void tarnwellFrame::UpdateCellChart() {
    update_chart(*this, cell_chart_def(*this));
}

void tarnwellFrame::ForgetShownDevice(device* dev) {
    if (!dev) {
        return;
    }
    for (const chart_def& chart : {battery_chart_def(*this), solar_chart_def(*this), cell_chart_def(*this)}) {
        if (chart.state.shown_device == dev->serial_number) {
            for (XYDynamicTimeSerie* serie : chart.series) {
                serie->ClearPoints();
            }
            chart.state = chart_state();
        }
    }
}
