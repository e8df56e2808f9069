/*
 * Draws a chart as a white background, an optional centred bold title and the plot beneath it, and
 * passes the plot's redraw notices on to the chart's observers. The chart registers with its plot
 * when it is built and unregisters in its destructor.
 */
#include "platform/chart/chart.h"

#include <wx/brush.h>
#include <wx/pen.h>
#include <wx/settings.h>

#include <algorithm>

namespace {

constexpr int chart_margin = 6;

}  // namespace

Chart::Chart(XYPlot* plot, const wxString& title)
    : m_plot(plot), m_title(title), m_titleFont(wxSystemSettings::GetFont(wxSYS_DEFAULT_GUI_FONT)) {
    m_titleFont.SetWeight(wxFONTWEIGHT_BOLD);
    // The title font is bold and two points larger than the default GUI font.
    m_titleFont.SetPointSize(m_titleFont.GetPointSize() + 2);
    if (m_plot) {
        m_plot->AddObserver(this);
    }
}

Chart::~Chart() {
    // The plot is still alive here, since the unique_ptr member deletes it only after the
    // destructor body has run.
    if (m_plot) {
        m_plot->RemoveObserver(this);
    }
}

void Chart::SetTitle(const wxString& title) {
    m_title = title;
    fire_chart_changed();
}

void Chart::AddObserver(ChartObserver* observer) {
    if (observer && std::find(m_observers.begin(), m_observers.end(), observer) == m_observers.end()) {
        m_observers.push_back(observer);
    }
}

void Chart::RemoveObserver(ChartObserver* observer) {
    m_observers.erase(std::remove(m_observers.begin(), m_observers.end(), observer), m_observers.end());
}

void Chart::Draw(wxDC& dc, const wxRect& rc) {
    dc.SetPen(*wxTRANSPARENT_PEN);
    dc.SetBrush(*wxWHITE_BRUSH);
    dc.DrawRectangle(rc);

    wxRect plotRect = rc;
    // The margin is taken off all four sides.
    plotRect.Deflate(chart_margin);
    if (!m_title.empty()) {
        dc.SetFont(m_titleFont);
        dc.SetTextForeground(*wxBLACK);
        dc.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
        const wxSize size = dc.GetTextExtent(m_title);
        // Centred across the full rc width, not the deflated one; a title wider than rc gets a
        // negative offset.
        dc.DrawText(m_title, rc.x + (rc.width - size.x) / 2, plotRect.y);
        // The plot moves down by the title height plus one margin.
        plotRect.y += size.y + chart_margin;
        plotRect.height -= size.y + chart_margin;
    }
    // A title taller than the space left gives a plot height of zero or less, and the plot is not
    // drawn.
    if (m_plot && plotRect.width > 0 && plotRect.height > 0) {
        m_plot->Draw(dc, plotRect);
    }
}

void Chart::PlotNeedRedraw(XYPlot*) {
    // Every redraw request from the plot becomes a chart change.
    fire_chart_changed();
}

void Chart::fire_chart_changed() {
    for (size_t i = 0; i < m_observers.size(); ++i) {
        m_observers[i]->ChartChanged(this);
    }
}
