/*
 * Computes the bounds and the tick labels of a numeric axis. UpdateBounds gathers the range of the
 * linked datasets, unless SetFixedBounds has pinned it. update_steps then derives a label step,
 * first label, label count, decimal count and notation from the current bounds. The label methods
 * only read these fields, so they reflect whichever of those two calls ran last. Fixed bounds are
 * kept exactly as given; data bounds are moved out to whole steps.
 */
#include "platform/chart/numberaxis.h"

#include <algorithm>
#include <cmath>

#include "platform/chart/dataset.h"

wxIMPLEMENT_CLASS(NumberAxis, LabelAxis);

namespace {

// Register values can be anything a float holds; beyond this the span itself would overflow.
constexpr double value_limit = 1e300;
constexpr size_t max_labels = 100;

// 1, 2 or 5 times a power of ten near raw; 0 when raw gives no usable step.
double nice_step(double raw) {
    // Written as !(raw > 0.0) so that a NaN span also gives 0.
    if (!(raw > 0.0) || !std::isfinite(raw)) {
        return 0.0;
    }
    const double mag = std::pow(10.0, std::floor(std::log10(raw)));
    if (!(mag > 0.0) || !std::isfinite(mag)) {
        return 0.0;
    }
    const double frac = raw / mag;
    // Example: raw 8.8 has mag 1 and frac 8.8, so the step is 10; raw 0.3 has mag 0.1 and frac 3,
    // so the step is 0.5.
    const double mult = frac < 1.5 ? 1.0 : frac < 3.0 ? 2.0 : frac < 7.0 ? 5.0 : 10.0;
    return mult * mag;
}

}  // namespace

// Derives the labels for the default bounds 0 to 1 without moving them: step 0.2, six labels from
// 0.0 to 1.0.
NumberAxis::NumberAxis(AxisLocation location) : LabelAxis(location) {
    update_steps(false);
}

void NumberAxis::SetFixedBounds(double minValue, double maxValue) {
    wxCHECK_RET(std::isfinite(minValue) && std::isfinite(maxValue) && minValue < maxValue,
                "NumberAxis::SetFixedBounds needs finite bounds, the lower below the upper");
    m_minValue = minValue;
    m_maxValue = maxValue;
    m_fixedBounds = true;
    // No widening here, so the bounds stay exactly as set.
    update_steps(false);
    FireBoundsChanged();
}

void NumberAxis::GetDataBounds(double& minValue, double& maxValue) const {
    minValue = m_minValue;
    maxValue = m_maxValue;
}

void NumberAxis::UpdateBounds() {
    if (m_fixedBounds) {
        return;
    }
    bool found = false;
    double lo = 0.0;
    double hi = 0.0;
    for (Dataset* dataset : m_datasets) {
        size_t points = 0;
        // A dataset whose series hold no points is skipped, so its min and max are never read.
        for (size_t s = 0; s < dataset->GetSerieCount(); ++s) {
            points += dataset->GetCount(s);
        }
        if (points == 0) {
            continue;
        }
        const double dmin = std::clamp(dataset->GetMinValue(IsVertical()), -value_limit, value_limit);
        const double dmax = std::clamp(dataset->GetMaxValue(IsVertical()), -value_limit, value_limit);
        lo = found ? std::min(lo, dmin) : dmin;
        hi = found ? std::max(hi, dmax) : dmax;
        found = true;
    }
    if (!found) {
        lo = 0.0;
        hi = 1.0;
    } else if (hi <= lo) {
        // All-equal data of 5 becomes 4.5 to 5.5; all-equal data of 0 becomes -1 to 1.
        const double pad = lo != 0.0 ? std::abs(lo) * 0.1 : 1.0;
        lo -= pad;
        hi += pad;
    }
    m_minValue = lo;
    m_maxValue = hi;
    // Bounds follow the data: this runs while the plot draws, so observers are not told.
    update_steps(true);
}

void NumberAxis::update_steps(bool widen) {
    const double step = nice_step((m_maxValue - m_minValue) / 5.0);
    if (step == 0.0) {
        // No usable step (a span too wide or too narrow to divide): label the two bounds only.
        m_firstLabel = m_minValue;
        m_labelStep = m_maxValue - m_minValue;
        m_labelCount = std::isfinite(m_labelStep) ? 2 : 1;
        m_scientific = true;
        return;
    }
    if (widen) {
        // Example: data 3 to 47 gives raw 8.8, step 10, and bounds 0 to 50 with labels every 10.
        const double lo = std::floor(m_minValue / step) * step;
        const double hi = std::ceil(m_maxValue / step) * step;
        if (std::isfinite(lo) && std::isfinite(hi) && lo < hi) {
            m_minValue = lo;
            m_maxValue = hi;
        }
    }
    m_labelStep = step;
    // The small epsilon keeps a bound a rounding error above a whole step, such as 3.0000000001
    // steps, from moving the first label to step 4.
    m_firstLabel = std::ceil(m_minValue / step - 1e-9) * step;
    // The added epsilon likewise keeps a top bound at 5.9999999999 steps counting the label at
    // step 6.
    const double count = std::floor((m_maxValue - m_firstLabel) / step + 1e-9) + 1.0;
    // Capped at max_labels; zero when the count is not finite or not positive.
    m_labelCount = std::isfinite(count) && count > 0.0
                       ? static_cast<size_t>(std::min(count, static_cast<double>(max_labels)))
                       : 0;
    // Step 0.2 gives 1 decimal, step 10 gives 0, step 0.005 gives 3; the result is kept between 0
    // and 6.
    m_decimals = std::clamp(static_cast<int>(-std::floor(std::log10(step))), 0, 6);
    const double magnitude = std::max(std::abs(m_minValue), std::abs(m_maxValue));
    // Large magnitudes or tiny steps switch GetLabel from fixed decimals to %g.
    m_scientific = magnitude >= 1e7 || step < 1e-6;
}

double NumberAxis::GetLabelValue(size_t step) {
    return m_firstLabel + m_labelStep * static_cast<double>(step);
}

wxString NumberAxis::GetLabel(size_t step) {
    double value = GetLabelValue(step);
    // A label within a millionth of a step of zero is printed as zero.
    if (std::abs(value) < std::abs(m_labelStep) * 1e-6) {
        value = 0.0;  // no "-0.0" from rounding
    }
    return m_scientific ? wxString::Format("%g", value) : wxString::Format("%.*f", m_decimals, value);
}

bool NumberAxis::IsEnd(size_t step) {
    return step >= m_labelCount;
}

wxSize NumberAxis::GetLongestLabelExtent(wxDC& dc) {
    dc.SetFont(GetLabelTextFont());
    // Starting from the extent of "0" gives a nonzero size even when there are no labels.
    wxSize longest = dc.GetTextExtent("0");
    for (size_t step = 0; !IsEnd(step); ++step) {
        const wxSize size = dc.GetTextExtent(GetLabel(step));
        longest.x = std::max(longest.x, size.x);
        longest.y = std::max(longest.y, size.y);
    }
    return longest;
}

bool NumberAxis::HasLabels() {
    return m_labelCount > 0;
}

bool NumberAxis::AcceptDataset(Dataset* dataset) {
    return dynamic_cast<XYDataset*>(dataset) != nullptr;
}
