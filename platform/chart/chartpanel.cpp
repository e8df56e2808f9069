#include "platform/chart/chartpanel.h"

#include <wx/dcbuffer.h>

// A static table, so handlers bound later with Bind() still see the panel's events first.
wxBEGIN_EVENT_TABLE(wxChartPanel, wxWindow) EVT_PAINT(wxChartPanel::OnPaint) EVT_SIZE(wxChartPanel::OnSize)
    wxEND_EVENT_TABLE()

        wxChartPanel::wxChartPanel(wxWindow* parent, wxWindowID id, Chart* chart, const wxPoint& pos,
                                   const wxSize& size) {
    // The whole client area is painted by OnPaint; no background erase, no flicker.
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Create(parent, id, pos, size, wxFULL_REPAINT_ON_RESIZE);
    SetChart(chart);
}

wxChartPanel::~wxChartPanel() {
    if (m_chart) {
        m_chart->RemoveObserver(this);
    }
}

void wxChartPanel::SetChart(Chart* chart) {
    if (m_chart) {
        m_chart->RemoveObserver(this);
    }
    m_chart.reset(chart);
    if (m_chart) {
        m_chart->AddObserver(this);
    }
    Refresh(false);
}

void wxChartPanel::ChartChanged(Chart*) {
    // Only invalidates: many notices before the next paint cost one repaint.
    Refresh(false);
}

void wxChartPanel::OnPaint(wxPaintEvent&) {
    wxAutoBufferedPaintDC dc(this);
    const wxRect rc(GetClientSize());
    if (m_chart) {
        m_chart->Draw(dc, rc);
    } else {
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
    }
}

void wxChartPanel::OnSize(wxSizeEvent& event) {
    Refresh(false);
    event.Skip();
}
