#include "mainwindow/timeaxis.h"

#include <wx/datetime.h>

#include <cmath>

#include "platform/chart/dataset.h"

wxIMPLEMENT_CLASS(TimeAxis, Axis);

TimeAxis::TimeAxis(AxisLocation location) : LabelAxis(location) {}

void TimeAxis::SetTickFormat(const wxString& format) {
    m_tickFormat = format;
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
    // A count of 1 (or 0) leaves no interval to divide the span into.
    const int divisor = static_cast<int>(m_labelCount) - 1;
    const double interval = divisor != 0 ? (m_maxValue - m_minValue) / divisor : NAN;
    if (!std::isfinite(interval)) {
        m_minValue = 0;
        m_maxValue = 0;
        m_labelInterval = 0;
    } else {
        m_labelInterval = interval;
        const double span = m_maxValue - m_minValue;
        m_hasLabels = span < 0 || span > 1e-9;
    }
    if (notify) {
        FireAxisChanged();
    }
}

double TimeAxis::GetLabelValue(size_t step) {
    return m_minValue + static_cast<double>(step) * m_labelInterval;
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
    return step >= m_labelCount;
}

wxSize TimeAxis::GetLongestLabelExtent(wxDC& dc) {
    dc.SetFont(GetLabelTextFont());
    const wxSize lower = dc.GetTextExtent(label_of(m_minValue));
    const wxSize upper = dc.GetTextExtent(label_of(m_maxValue));
    return lower.GetWidth() > upper.GetWidth() ? lower : upper;
}
