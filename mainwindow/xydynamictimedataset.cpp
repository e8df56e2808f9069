/*
 * Keeps chart time series as deques of value and time points and tells a linked dataset about
 * every change. Each serie mutator edits m_data first and then calls notify, which calls the
 * dataset's DatasetChanged only while SetDataset has linked one. The dataset owns its series
 * through unique_ptr: AddSerie links each one, and RemoveAllSeries unlinks them and gives up
 * ownership. A bad index goes through REPORT_BAD_INDEX or wxCHECK_MSG, leaves the points as they
 * are and yields a neutral value. The dataset's accessors check the serie index and then hand the
 * point index on to that serie, which checks it again.
 */
#include "mainwindow/xydynamictimedataset.h"

#include <wx/debug.h>

#include <cmath>
#include <cstdint>

wxIMPLEMENT_CLASS(XYDynamicTimeSerie, wxObject);
wxIMPLEMENT_CLASS(XYDynamicTimeDataset, XYDataset);

// Reports a bad index with the condition text the checks have always shown, then returns rc.
#if wxDEBUG_LEVEL
#define REPORT_BAD_INDEX(cond_text, msg)                                                   \
    do {                                                                                   \
        if (wxTheAssertHandler) {                                                          \
            wxOnAssert(__FILE__, __LINE__, __WXFUNCTION__, cond_text, (const char*)(msg)); \
        }                                                                                  \
    } while (0)
#else
// Without debug support a report compiles to nothing, and the callers still skip the bad operation
// and give their neutral result.
#define REPORT_BAD_INDEX(cond_text, msg) \
    do {                                 \
    } while (0)
#endif

XYDynamicTimeSerie::XYDynamicTimeSerie() = default;

XYDynamicTimeSerie::XYDynamicTimeSerie(const m_data_t_array& data) : m_data(data) {}

XYDynamicTimeSerie::~XYDynamicTimeSerie() = default;

void XYDynamicTimeSerie::notify() {
    // A serie that was never added to a dataset, or was detached by RemoveAllSeries, changes
    // without telling anyone.
    if (m_dataset) {
        m_dataset->DatasetChanged();
    }
}

void XYDynamicTimeSerie::AddTimePoint(const wxDateTime& time, double value) {
    // GetTicks asserts on an invalid date and gives -1 for it and for dates outside 1970..2038.
    const time_t ticks = time.GetTicks();
    // A tick value in the 32-bit range passes through the cast unchanged, including the -1 that
    // marks an invalid date.
    m_data.push_back(m_data_t{value, static_cast<int32_t>(ticks)});
    notify();
}

void XYDynamicTimeSerie::AddPoint(const m_data_t& point) {
    m_data.push_back(point);
    notify();
}

void XYDynamicTimeSerie::AddPoints(const m_data_t_array& points) {
    m_data.insert(m_data.end(), points.begin(), points.end());
    notify();
}

void XYDynamicTimeSerie::InsertPoint(size_t index, const m_data_t& point) {
    // An index equal to size() is allowed and appends. A larger index is reported and inserts
    // nothing, and the notice below still goes out.
    if (index <= m_data.size()) {
        m_data.insert(m_data.begin() + static_cast<std::ptrdiff_t>(index), point);
    } else {
        REPORT_BAD_INDEX("uiIndex <= size()", "bad index in m_data_t_array::Insert()");
    }
    notify();
}

void XYDynamicTimeSerie::InsertPoint(size_t index, double time, double value) {
    // Converting a double outside the int range is undefined; such a time is no valid time.
    const double whole = std::trunc(time);
    // For example, 1700000000.9 becomes 1700000000 and -0.5 becomes 0. NaN, an infinity and 3e9
    // all become -1, and the range check runs before the cast, so the cast is never reached with a
    // value out of range.
    const int32_t t =
        std::isfinite(whole) && whole >= INT32_MIN && whole <= INT32_MAX ? static_cast<int32_t>(whole) : -1;
    InsertPoint(index, m_data_t{value, t});
}

void XYDynamicTimeSerie::InsertPoints(size_t index, const m_data_t_array& points) {
    if (index <= m_data.size()) {
        m_data.insert(m_data.begin() + static_cast<std::ptrdiff_t>(index), points.begin(), points.end());
    } else {
        REPORT_BAD_INDEX("uiIndex <= size()", "bad index in m_data_t_array::Insert()");
    }
    notify();
}

void XYDynamicTimeSerie::RemovePoints(size_t index, size_t count) {
    if (index >= m_data.size()) {
        REPORT_BAD_INDEX("uiIndex < size()", "bad index in m_data_t_array::RemoveAt()");
    } else {
        // Never past the end, whatever count says.
        const size_t n = count < m_data.size() - index ? count : m_data.size() - index;
        const auto first = m_data.begin() + static_cast<std::ptrdiff_t>(index);
        m_data.erase(first, first + static_cast<std::ptrdiff_t>(n));
    }
    notify();
}

void XYDynamicTimeSerie::ClearPoints() {
    m_data.clear();
    notify();
}

int XYDynamicTimeSerie::GetX(size_t index) const {
    // A bad index gives 0, which a time axis reads as the start of 1970.
    wxCHECK_MSG(index < m_data.size(), 0, "XYDynamicTimeSerie::GetX");
    return m_data[index].time;
}

double XYDynamicTimeSerie::GetY(size_t index) const {
    wxCHECK_MSG(index < m_data.size(), 0.0, "XYDynamicTimeSerie::GetY");
    return m_data[index].value;
}

m_data_t XYDynamicTimeSerie::GetPoint(size_t index) const {
    // The fallback point has value 0 and time -1, the marker for a point without a valid time.
    wxCHECK_MSG(index < m_data.size(), (m_data_t{0.0, -1}), "bad index in m_data_t_array");
    return m_data[index];
}

XYDynamicTimeDataset::XYDynamicTimeDataset() = default;

XYDynamicTimeDataset::~XYDynamicTimeDataset() {
    // Each serie is deleted here through its unique_ptr. A serie's destructor sends no notice, so
    // nothing calls back into this dataset while it is being torn down.
    for (auto& serie : m_series) {
        serie.reset();
    }
}

void XYDynamicTimeDataset::AddSerie(XYDynamicTimeSerie* serie) {
    wxCHECK_RET(serie, "XYDynamicTimeDataset::AddSerie without a serie");
    // The serie is linked before it is stored, so every later change to its points reaches this
    // dataset.
    serie->SetDataset(this);
    m_series.emplace_back(serie);
    DatasetChanged();
}

void XYDynamicTimeDataset::AddSerie(const m_data_t_array& data) {
    AddSerie(new XYDynamicTimeSerie(data));
    // The call above has already notified once, so adding from data sends two notices.
    DatasetChanged();
}

void XYDynamicTimeDataset::SetSerieName(size_t serie, const wxString& name) {
    wxCHECK_RET(serie < m_series.size(), "bad index in XYDynamicTimeSerieArray");
    m_series[serie]->SetName(name);
    DatasetChanged();
}

bool XYDynamicTimeDataset::HasSerie(const wxString& name) const {
    for (const auto& serie : m_series) {
        if (serie->GetName() == name) {
            return true;
        }
    }
    return false;
}

XYDynamicTimeSerie* XYDynamicTimeDataset::GetSerie(size_t serie) const {
    wxCHECK_MSG(serie < m_series.size(), nullptr, "bad index in XYDynamicTimeSerieArray");
    return m_series[serie].get();
}

void XYDynamicTimeDataset::RemoveAllSeries() {
    // Detached as well: a serie that outlives this dataset must not notify it.
    for (auto& serie : m_series) {
        serie->SetDataset(nullptr);
        // release gives up ownership without deleting, so clear() below only destroys empty
        // pointers.
        serie.release();
    }
    m_series.clear();
}

size_t XYDynamicTimeDataset::GetCount(size_t serie) {
    wxCHECK_MSG(serie < m_series.size(), 0, "bad index in XYDynamicTimeSerieArray");
    return m_series[serie]->GetCount();
}

wxString XYDynamicTimeDataset::GetSerieName(size_t serie) {
    if (serie >= m_series.size()) {
        REPORT_BAD_INDEX("serie < m_series.Count()", nullptr);
        return wxString();
    }
    return m_series[serie]->GetName();
}

double XYDynamicTimeDataset::GetX(size_t index, size_t serie) {
    if (serie >= m_series.size()) {
        REPORT_BAD_INDEX("serie < m_series.Count()", nullptr);
        return 0.0;
    }
    // The serie stores whole seconds as int, and they are widened here for the chart.
    return m_series[serie]->GetX(index);
}

double XYDynamicTimeDataset::GetY(size_t index, size_t serie) {
    if (serie >= m_series.size()) {
        REPORT_BAD_INDEX("serie <m_series.Count()", nullptr);
        return 0.0;
    }
    return m_series[serie]->GetY(index);
}
