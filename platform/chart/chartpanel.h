// A window that shows one chart. It owns the chart, repaints it (double-buffered) when the chart's
// data, axes or title change, and redraws it to fit whenever the window is resized.
#pragma once

#include <wx/window.h>

#include <memory>

#include "platform/chart/chart.h"

class wxChartPanel : public wxWindow, public ChartObserver {
  public:
    // Takes ownership of chart (which may be null: set one later with SetChart).
    wxChartPanel(wxWindow* parent, wxWindowID id = wxID_ANY, Chart* chart = nullptr,
                 const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize);
    ~wxChartPanel() override;

    // Replaces (and deletes) the chart shown so far.
    void SetChart(Chart* chart);
    Chart* GetChart() const { return m_chart.get(); }

    void ChartChanged(Chart* chart) override;

  private:
    void OnPaint(wxPaintEvent& event);
    void OnSize(wxSizeEvent& event);

    std::unique_ptr<Chart> m_chart;

    wxDECLARE_EVENT_TABLE();
};
