#include "mainwindow/timeaxis.h"

#include <wx/datetime.h>

#include <algorithm>
#include <cmath>
#include <ctime>

#include "platform/chart/dataset.h"

wxIMPLEMENT_CLASS(TimeAxis, Axis);

namespace {

// The shortest time step the tick format shows: two times closer than that may read the same.
// 1 for formats that show seconds or no time at all (nothing to gain there).
double format_resolution(const wxString& format) {
    double finest = 86400 * 2;
    for (size_t i = 0; i + 1 < format.length(); ++i) {
        if (format[i] != '%') {
            continue;
        }
        size_t j = i + 1;
        // Flags, widths and the E and O modifiers of strftime.
        while (j < format.length() && wxString("-_0^#EO123456789").Find(format[j]) != wxNOT_FOUND) {
            ++j;
        }
        if (j >= format.length()) {
            break;
        }
        const wxUniChar c = format[j];
        double step = 0;
        if (wxString("STXcrsl").Find(c) != wxNOT_FOUND) {
            step = 1;
        } else if (c == 'M' || c == 'R') {
            step = 60;
        } else if (wxString("HIk").Find(c) != wxNOT_FOUND) {
            step = 3600;
        } else if (wxString("deajAuwDFx").Find(c) != wxNOT_FOUND) {
            step = 86400;
        }
        if (step > 0) {
            finest = std::min(finest, step);
        }
        i = j;
    }
    return finest > 86400 ? 1 : finest;
}

// The first time at or after `t` that starts a whole unit (minute, hour, day) of local time.
double first_whole_unit(double t, double unit) {
    const std::time_t start = static_cast<std::time_t>(std::ceil(t));
    if (unit < 60) {
        return static_cast<double>(start);
    }
    std::tm local{};
    if (!localtime_r(&start, &local)) {
        return t;
    }
    local.tm_sec = 0;
    if (unit >= 3600) {
        local.tm_min = 0;
    }
    if (unit >= 86400) {
        local.tm_hour = 0;
    }
    local.tm_isdst = -1;
    double whole = static_cast<double>(std::mktime(&local));
    while (whole < t) {
        whole += unit;
    }
    return whole;
}

}  // namespace

TimeAxis::TimeAxis(AxisLocation location) : LabelAxis(location) {}

void TimeAxis::SetTickFormat(const wxString& format) {
    m_tickFormat = format;
    update_label_steps(false);
    FireAxisChanged();
}

void TimeAxis::SetFixedBounds(int lower, int upper) {
    m_minValue = lower;
    m_maxValue = upper;
    m_fixedBounds = true;
    update_label_steps(true);
    FireBoundsChanged();
}

void TimeAxis::GetDataBounds(double& minValue, double& maxValue) const {
    minValue = m_minValue;
    maxValue = m_maxValue;
}

void TimeAxis::UpdateBounds() {
    if (m_fixedBounds) {
        return;
    }
    m_hasLabels = false;
    bool first = true;
    for (Dataset* dataset : m_datasets) {
        const double lo = std::trunc(dataset->GetMinValue(IsVertical()));
        const double hi = std::trunc(dataset->GetMaxValue(IsVertical()));
        if (first) {
            m_minValue = lo;
            m_maxValue = hi;
            first = false;
        } else {
            if (lo < m_minValue) {
                m_minValue = lo;
            }
            if (hi > m_maxValue) {
                m_maxValue = hi;
            }
        }
    }
    if (m_minValue == m_maxValue) {
        if (m_maxValue > 0) {
            m_minValue = 0;
        } else {
            m_maxValue = 0;
        }
    }
    update_label_steps(false);
}

void TimeAxis::update_label_steps(bool notify) {
    m_hasLabels = false;
    m_stepCount = m_labelCount;
    // A count of 1 (or 0) leaves no interval to divide the span into.
    const int divisor = static_cast<int>(m_labelCount) - 1;
    const double interval = divisor != 0 ? (m_maxValue - m_minValue) / divisor : NAN;
    if (!std::isfinite(interval)) {
        m_minValue = 0;
        m_maxValue = 0;
        m_labelInterval = 0;
        m_firstLabel = 0;
    } else {
        m_labelInterval = interval;
        m_firstLabel = m_minValue;
        const double span = m_maxValue - m_minValue;
        m_hasLabels = span < 0 || span > 1e-9;
        const double unit = format_resolution(m_tickFormat);
        if (span > 0 && interval < unit) {
            // Evenly spread labels would repeat the same text ("20:01 20:01 20:01"): fewer labels
            // then, on whole units of the format, at most the label count.
            m_labelInterval = unit * std::ceil(span / (divisor * unit));
            m_firstLabel = first_whole_unit(m_minValue, unit);
            if (m_firstLabel > m_maxValue) {
                m_firstLabel = m_minValue;
                m_stepCount = 1;
            } else {
                m_stepCount =
                    static_cast<unsigned>(std::floor((m_maxValue - m_firstLabel) / m_labelInterval)) + 1;
            }
        }
    }
    if (notify) {
        FireAxisChanged();
    }
}

double TimeAxis::GetLabelValue(size_t step) {
    return m_firstLabel + static_cast<double>(step) * m_labelInterval;
}

wxString TimeAxis::label_of(double value) const {
    const double t = std::trunc(value);
    // -1 is no valid time; the toolkit would take it for an invalid date and complain.
    if (!std::isfinite(t) || t == -1 || std::abs(t) > 1e11) {
        return wxString();
    }
    return wxDateTime(static_cast<time_t>(t)).Format(m_tickFormat);
}

wxString TimeAxis::GetLabel(size_t step) {
    return label_of(GetLabelValue(step));
}

bool TimeAxis::IsEnd(size_t step) {
    return step >= m_stepCount;
}

wxSize TimeAxis::GetLongestLabelExtent(wxDC& dc) {
    dc.SetFont(GetLabelTextFont());
    const wxSize lower = dc.GetTextExtent(label_of(m_minValue));
    const wxSize upper = dc.GetTextExtent(label_of(m_maxValue));
    return lower.GetWidth() > upper.GetWidth() ? lower : upper;
}
