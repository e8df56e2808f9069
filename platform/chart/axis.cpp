/*
 * Maps data values to pixel positions for chart axes and draws labelled axes. Axis keeps lists of
 * observers and linked datasets, ignoring duplicates, and converts between values and pixels using
 * the bounds the subclass reports through GetDataBounds. LabelAxis adds the label colour, pen and
 * font, whose setters notify observers through FireAxisChanged, and draws the axis line, ticks,
 * labels and grid lines. Both drawing methods walk the same visible label steps through
 * for_each_visible_step and place each one with ToGraphics, so a tick and its grid line come from
 * the same value-to-pixel mapping.
 */
#include "platform/chart/axis.h"

#include <wx/settings.h>

#include <algorithm>
#include <cmath>

#include "platform/chart/dataset.h"

wxIMPLEMENT_ABSTRACT_CLASS(Axis, wxObject);
wxIMPLEMENT_ABSTRACT_CLASS(LabelAxis, Axis);

namespace {

// Pixel coordinates stay within what the drawing back end handles exactly.
constexpr double pixel_limit = 100000.0;
// A subclass whose end test never holds must not hang the drawing.
constexpr size_t max_label_steps = 1000;
// Ticks stick out this many pixels from the axis line, and GetExtent reserves the same length;
// label_gap separates tick and text and is counted on both sides of the label; label_spacing is
// the least room kept between two drawn labels along the axis.
constexpr int tick_length = 4;
constexpr int label_gap = 3;
constexpr int label_spacing = 6;

// Calls fn(step, value) for the label steps that lie inside the bounds, with a little slack for
// rounding; at most max_label_steps of them.
template <typename Fn>
void for_each_visible_step(LabelAxis& axis, Fn&& fn) {
    if (!axis.HasLabels()) {
        return;
    }
    double lo = 0.0;
    double hi = 0.0;
    axis.GetDataBounds(lo, hi);
    // Slack scales with the span, so a label value computed with rounding error just past a bound
    // still counts; bounds 0 and 10 give a slack of 1e-8, so 10.000000001 passes. Equal bounds
    // give zero slack, and only the exact value passes.
    const double slack = std::abs(hi - lo) * 1e-9;
    // A step outside the bounds is skipped but does not stop the walk; only IsEnd or the step cap
    // ends it.
    for (size_t step = 0; step < max_label_steps && !axis.IsEnd(step); ++step) {
        const double value = axis.GetLabelValue(step);
        // min and max make reversed bounds (lo above hi) work; NaN and infinite label values are
        // dropped.
        if (std::isfinite(value) && value >= std::min(lo, hi) - slack && value <= std::max(lo, hi) + slack) {
            fn(step, value);
        }
    }
}

}  // namespace

Axis::Axis(AxisLocation location) : m_location(location) {}

Axis::~Axis() = default;

void Axis::AddObserver(AxisObserver* observer) {
    // Null and already registered observers are ignored, so each observer hears each notice once.
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
    }
}

void Axis::RemoveObserver(AxisObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

bool Axis::AddDataset(Dataset* dataset) {
    // A refused or null dataset returns false; a dataset already linked returns true without a
    // second entry.
    if (!dataset || !AcceptDataset(dataset)) {
        return false;
    }
    if (std::find(m_datasets.begin(), m_datasets.end(), dataset) == m_datasets.end()) {
        m_datasets.push_back(dataset);
    }
    return true;
}

void Axis::RemoveDataset(Dataset* dataset) {
    m_datasets.erase(std::remove(m_datasets.begin(), m_datasets.end(), dataset), m_datasets.end());
}

Dataset* Axis::GetDataset(size_t index) const {
    // An out-of-range index asserts and yields nullptr.
    wxCHECK_MSG(index < m_datasets.size(), nullptr, "bad dataset index of an axis");
    return m_datasets[index];
}

bool Axis::IsVisible(double value) {
    double lo = 0.0;
    double hi = 0.0;
    GetDataBounds(lo, hi);
    // Inclusive test that works whichever bound is larger.
    return value >= std::min(lo, hi) && value <= std::max(lo, hi);
}

double Axis::BoundValue(double value) {
    double lo = 0.0;
    double hi = 0.0;
    GetDataBounds(lo, hi);
    // std::clamp needs its low argument not above its high one, hence min and max of the bounds.
    return std::clamp(value, std::min(lo, hi), std::max(lo, hi));
}

wxCoord Axis::ToGraphics(int minCoord, int gRange, double value) {
    double lo = 0.0;
    double hi = 0.0;
    GetDataBounds(lo, hi);
    // The span is negative when hi is below lo, which flips the direction of the mapping.
    const double span = hi - lo;
    double pos = 0.0;
    if (std::isfinite(value) && std::isfinite(span) && span != 0.0) {
        // Bounds 0 to 10, gRange 200, value 2.5 give pos 50; with minCoord 30 a horizontal axis
        // returns 80 and a vertical one 30 + 200 - 50 = 180, so larger values sit higher on
        // screen.
        pos = (value - lo) / span * gRange;
    } else if (std::isfinite(value) && span == 0.0) {
        // Zero span: a value at or below the single bound goes to the start of the range, one
        // above it to the end.
        pos = value > lo ? gRange : 0.0;
    } else if (std::isinf(value)) {
        // An infinite value goes to the far end whose direction matches its sign relative to the
        // span. A NaN value, or a finite value with a non-finite span, matches no branch and stays
        // at pos 0, the start of the range.
        pos = (value > 0) == (span >= 0) ? pixel_limit : -pixel_limit;
    }
    // A finite value divided by a tiny span can still overflow to infinity; it is pushed to the
    // matching limit.
    if (!std::isfinite(pos)) {
        pos = pos > 0 ? pixel_limit : -pixel_limit;
    }
    // Keeping pos within plus or minus 100000 keeps lround and the wxCoord cast in range.
    pos = std::clamp(pos, -pixel_limit, pixel_limit);
    const double g = IsVertical() ? minCoord + gRange - pos : minCoord + pos;
    return static_cast<wxCoord>(std::lround(g));
}

double Axis::ToData(int minCoord, int gRange, wxCoord g) {
    double lo = 0.0;
    double hi = 0.0;
    GetDataBounds(lo, hi);
    // A zero range has no pixel to divide by, so the lower bound is returned.
    if (gRange == 0) {
        return lo;
    }
    // Inverse of ToGraphics without its rounding or clamping: bounds 0 to 10, minCoord 30, gRange
    // 200 and a vertical g of 180 give pos 50 and value 2.5.
    const double pos = IsVertical() ? minCoord + gRange - g : g - minCoord;
    return lo + pos / gRange * (hi - lo);
}

void Axis::FireAxisChanged() {
    // Walked by index rather than by iterator, so an observer added during the notice does not
    // invalidate the loop.
    for (size_t i = 0; i < m_observers.size(); ++i) {
        m_observers[i]->AxisChanged(this);
    }
}

void Axis::FireBoundsChanged() {
    for (size_t i = 0; i < m_observers.size(); ++i) {
        m_observers[i]->BoundsChanged(this);
    }
}

LabelAxis::LabelAxis(AxisLocation location)
    : Axis(location),
      m_labelTextColour(*wxBLACK),
      m_labelPen(*wxBLACK, 1, wxPENSTYLE_SOLID),
      m_labelTextFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {}

void LabelAxis::SetLabelTextColour(const wxColour& colour) {
    m_labelTextColour = colour;
    FireAxisChanged();
}

void LabelAxis::SetLabelPen(const wxPen& pen) {
    m_labelPen = pen;
    FireAxisChanged();
}

void LabelAxis::SetLabelTextFont(const wxFont& font) {
    m_labelTextFont = font;
    FireAxisChanged();
}

wxCoord LabelAxis::GetExtent(wxDC& dc) {
    const wxSize longest = GetLongestLabelExtent(dc);
    // Keep the strip's height when there is no label text to measure.
    const wxCoord label =
        IsVertical() ? longest.GetWidth() : std::max(longest.GetHeight(), dc.GetCharHeight());
    // A vertical axis whose longest label is 40 pixels wide asks for 40 + 4 + 2 * 3 = 50 pixels.
    return label + tick_length + 2 * label_gap;
}

void LabelAxis::Draw(wxDC& dc, const wxRect& rc) {
    // An empty strip draws nothing, not even the axis line.
    if (rc.width <= 0 || rc.height <= 0) {
        return;
    }
    dc.SetPen(m_labelPen);
    dc.SetFont(m_labelTextFont);
    dc.SetTextForeground(m_labelTextColour);
    dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);

    // The axis line runs along the side that touches the data area.
    const AxisLocation loc = GetLocation();
    const bool vertical = IsVertical();
    const int minCoord = vertical ? rc.y : rc.x;
    // One less than the size, so the bounds land on the first and last pixels inside rc: height
    // 201 at y 30 maps the upper bound to 30 and the lower one to 230.
    const int gRange = (vertical ? rc.height : rc.width) - 1;
    int line = 0;
    switch (loc) {
        case AXIS_LEFT:
            line = rc.GetRight();
            break;
        case AXIS_RIGHT:
            line = rc.x;
            break;
        case AXIS_TOP:
            line = rc.GetBottom();
            break;
        case AXIS_BOTTOM:
            line = rc.y;
            break;
    }
    if (vertical) {
        // The +1 is there because wxDC::DrawLine leaves out the end point.
        dc.DrawLine(line, rc.y, line, rc.GetBottom() + 1);
    } else {
        dc.DrawLine(rc.x, line, rc.GetRight() + 1, line);
    }

    // A label that would touch the last one drawn is left out (its tick stays): a narrow window
    // shows fewer labels instead of a smear.
    bool drawn_any = false;
    wxCoord last_from = 0, last_to = 0;
    for_each_visible_step(*this, [&](size_t step, double value) {
        const wxCoord g = ToGraphics(minCoord, gRange, value);
        wxString text = GetLabel(step);
        wxCoord tw = 0;
        wxCoord th = 0;
        dc.GetTextExtent(text, &tw, &th);
        const wxCoord along = vertical ? th : tw;
        // Each label is centred on its tick along the axis.
        const wxCoord from = g - along / 2;
        const wxCoord to = from + along;
        // Only the last drawn label is compared: one spanning 100 to 130 blocks a new one at 133
        // to 163, since 133 is below 130 + 6, while one starting at 136 fits.
        const bool fits = !drawn_any || to + label_spacing <= last_from || from >= last_to + label_spacing;
        if (fits) {
            drawn_any = true;
            last_from = from;
            last_to = to;
        } else {
            text.clear();
        }
        // Ticks point away from the data area and the text sits past the tick and label_gap; left
        // labels end at the gap by subtracting their width, side labels are centred vertically on
        // g, and top and bottom labels horizontally.
        switch (loc) {
            case AXIS_LEFT:
                dc.DrawLine(line - tick_length, g, line, g);
                dc.DrawText(text, line - tick_length - label_gap - tw, g - th / 2);
                break;
            case AXIS_RIGHT:
                dc.DrawLine(line, g, line + tick_length, g);
                dc.DrawText(text, line + tick_length + label_gap, g - th / 2);
                break;
            case AXIS_TOP:
                dc.DrawLine(g, line - tick_length, g, line);
                dc.DrawText(text, g - tw / 2, line - tick_length - label_gap - th);
                break;
            case AXIS_BOTTOM:
                dc.DrawLine(g, line, g, line + tick_length);
                dc.DrawText(text, g - tw / 2, line + tick_length + label_gap);
                break;
        }
    });
}

void LabelAxis::DrawGridLines(wxDC& dc, const wxRect& rcData) {
    if (rcData.width <= 0 || rcData.height <= 0) {
        return;
    }
    // Grid lines use a fixed light grey pen, not the label pen.
    dc.SetPen(wxPen(wxColour(225, 225, 225), 1, wxPENSTYLE_SOLID));
    const bool vertical = IsVertical();
    const int minCoord = vertical ? rcData.y : rcData.x;
    // Set up from rcData just as Draw does from its strip, so a value lands on the same pixel
    // whenever both rects cover the same range along the axis.
    const int gRange = (vertical ? rcData.height : rcData.width) - 1;
    for_each_visible_step(*this, [&](size_t, double value) {
        const wxCoord g = ToGraphics(minCoord, gRange, value);
        if (vertical) {
            // Lines cross the whole data area; the +1 again covers DrawLine leaving out its end
            // point.
            dc.DrawLine(rcData.x, g, rcData.GetRight() + 1, g);
        } else {
            dc.DrawLine(g, rcData.y, g, rcData.GetBottom() + 1);
        }
    });
}
